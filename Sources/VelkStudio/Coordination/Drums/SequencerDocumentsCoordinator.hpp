#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "VelkCore/Features/Music/SavedSounds/SequencerDocuments.hpp"
#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class MainQueueTimer;
class Preferences;
class SequencerDocumentsHost;
class SerialQueue;

// "drums.json" and "melody.json": each saved a moment after the last change
// on a writer queue of its own, flushed before a backup and at quit, read
// when the library opens and checked once a run against the library.
class SequencerDocumentsCoordinator {
public:
    static constexpr std::string_view drumSaveProblem =
        "The drum pattern could not be saved, so it will not be here next time. Check that the data folder can be "
        "written.";
    static constexpr std::string_view melodySaveProblem =
        "The melody pattern could not be saved, so it will not be here next time. Check that the data folder can be "
        "written.";
    // A burst of edits closer than this is written once.
    static constexpr std::chrono::milliseconds saveDelay{400};

    // A document as read at opening; saveFailed: an older settings copy could
    // not be moved into its file.
    template <class Document>
    struct Read {
        std::optional<Document> document;
        bool saveFailed = false;
    };

    // Writes a document's bytes in place of the file, atomically; throws.
    using FileWriter = std::function<void(const std::filesystem::path&, std::string_view)>;

    explicit SequencerDocumentsCoordinator(SequencerDocumentsHost& host);
    ~SequencerDocumentsCoordinator();
    SequencerDocumentsCoordinator(const SequencerDocumentsCoordinator&) = delete;
    SequencerDocumentsCoordinator& operator=(const SequencerDocumentsCoordinator&) = delete;

    VELK_OBSERVED_LIST()
    // The one line the views show about a failed drum or melody save; the
    // first problem of a run stays. Empty: none.
    VELK_OBSERVED_FIELD(std::string, patternSaveProblem, setPatternSaveProblem)

    // ---- Saving (main queue) ------------------------------------------------
    // Queues a write of the document as it is now.
    void storeDrumPattern();
    // Writes once `saveDelay` after the last call.
    void storeDrumPatternSoon();
    // Drops the waiting save, waits for the queued writes and writes now; true
    // when the document is on disk or nothing had to be written.
    bool flushDrumPattern();
    void storeMelodyPattern();
    void storeMelodyPatternSoon();
    // Leaves a waiting melody save waiting.
    bool flushMelodyPattern();
    // Blocks until both writers have written what they were given.
    void waitForWrites();

    // What is written: drive samples' tracks left out of the drums, their
    // sounds taken off the melody's tracks.
    DrumDocument drumDocumentForSaving() const;
    MelodyDocument melodyDocumentForSaving() const;

    // The atomic file write, its text written in parts as it is made, unless
    // replaced (tests put a failing one in); an empty writer restores it.
    void setFileWriter(FileWriter writer) { fileWriter_ = std::move(writer); }

    // ---- Reading (any thread) and applying (main queue) --------------------
    // `folder` none: the user's data folder.
    static Read<DrumDocument> readDrumDocument(Preferences& defaults, const std::optional<std::filesystem::path>& folder);
    static Read<MelodyDocument> readMelodyDocument(Preferences& defaults,
                                                   const std::optional<std::filesystem::path>& folder);
    void applyDrumPattern(std::optional<DrumDocument> document, bool saveFailed);
    void applyMelodyPattern(std::optional<MelodyDocument> document, bool saveFailed);

    // Once a run, with the first loaded table: tracks whose samples left the
    // library go; those merely offline stay.
    void restoreDrumSounds();
    void restoreMelodySounds();
    // Once a run: the library check failed, so every sound was kept.
    void reportSavedSoundProblem(const std::string& problem);

private:
    std::shared_ptr<const DrumDocument> drumDocumentToWrite() const;
    std::shared_ptr<const MelodyDocument> melodyDocumentToWrite() const;
    void reportSaveProblem(std::string_view problem);
    std::optional<std::filesystem::path> folder() const;
    SerialQueue& drumWriter();
    SerialQueue& melodyWriter();

    SequencerDocumentsHost& host_;
    std::unique_ptr<SerialQueue> drumWriter_;
    std::unique_ptr<SerialQueue> melodyWriter_;
    // The waiting delayed saves: every edit moves its document's one timer.
    std::unique_ptr<MainQueueTimer> drumSave_;
    std::unique_ptr<MainQueueTimer> melodySave_;
    FileWriter fileWriter_;
};

VELK_AREA(SequencerDocumentsCoordinator);

}  // namespace velk
