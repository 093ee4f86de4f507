// velkdev sequencer's melody edits, MIDI import and document flush, and the
// save problem and the documents as read back from the data folder on
// every line.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "JsonValues.hpp"
#include "SequencerOps.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Features/Music/SavedSounds/SequencerDocuments.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Melody/MelodyCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/MidiImportCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/SequencerDocumentsCoordinator.hpp"

namespace {

using velkdev::Json;
using velkdev::sequencer::Context;

// A melody track named by its position; empty for none.
std::string melodyTrackAt(Context& c, const Json& op) {
    const auto& tracks = velk::area<velk::MelodyState>(c.model).pattern().tracks;
    // A missing "track" becomes -1 and fails the range test below. With three tracks, 0 to 2 name
    // a track, while -1 and 3 give the empty string.
    const std::int64_t at = op.value("track", std::int64_t{-1});
    // The negative test comes first and the size is cast to signed, so -1 is never compared as a
    // huge unsigned number.
    if (at < 0 || at >= static_cast<std::int64_t>(tracks.size())) return "";
    return tracks[static_cast<std::size_t>(at)].id;
}

velk::MelodyCoordinator& melodyOf(Context& c) { return velk::area<velk::MelodyCoordinator>(c.model); }

// Waits for the file to be read, then lets its result land.
void importAndWait(Context& c, const Json& op) {
    // Missing keys mean an empty file name, no tempo change and the melody as target. Only the
    // exact word "drums" sends the notes to the drums; anything else counts as melody.
    auto& import = velk::area<velk::MidiImportCoordinator>(c.model);
    import.importMidi(op.value("file", std::string()), op.value("setTempo", false),
                      op.value("target", std::string("melody")) == "drums");
    // A steady clock keeps the 60 second limit independent of changes to the system time. Running
    // out of time is not reported: the op simply returns and the script goes on.
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (import.isImporting() && std::chrono::steady_clock::now() < give) {
        // This thread has to run the queue itself while it waits. Sleeping through the wait
        // instead would leave posted work, such as an import's result, undelivered.
        c.queue.runPending();
        std::this_thread::yield();
    }
}

template <class Document>
std::optional<Document> documentIn(const std::filesystem::path& folder) {
    // Reads the file alone, with no fallback to a settings copy, so a line shows what was really
    // written to the folder.
    const auto bytes = velk::FileBytes::read(folder / std::string(Document::fileName));
    if (!bytes) return std::nullopt;
    return Document::decodedJSON(*bytes);
}

// The lambda exists for its side effects: initialising this constant runs the registrations before
// main, so no other code has to call into this file.
const bool registered = [] {
    using velkdev::sequencer::addOp;
    addOp("addToMelody", [](Context& c, const Json& op) {
        melodyOf(c).addToMelody(op.value("ids", std::vector<std::int64_t>{}));
    });
    addOp("setMelodySample", [](Context& c, const Json& op) {
        melodyOf(c).setMelodySample(melodyTrackAt(c, op), op.value("id", std::int64_t{0}));
    });
    addOp("removeMelodyTrack", [](Context& c, const Json& op) { melodyOf(c).removeMelodyTrack(melodyTrackAt(c, op)); });
    addOp("showMelodyTrack", [](Context& c, const Json& op) {
        // Looked up before the session is changed, so the update itself only has to store the
        // result.
        const std::string id = melodyTrackAt(c, op);
        velk::area<velk::MelodyState>(c.model).updateSession([&](velk::MelodySession& s) {
            // A missing or out of range position clears the selection instead of keeping the old
            // one.
            s.selectedTrack = id.empty() ? std::nullopt : std::optional(id);
        });
    });
    addOp("transposeSelectedMelodyNotes", [](Context& c, const Json& op) {
        // Without "by" the shift is 0 semitone steps, so a script has to name the amount to move
        // anything.
        melodyOf(c).transposeSelectedMelodyNotes(op.value("by", std::int64_t{0}));
    });
    addOp("deleteSelectedMelodyNotes", [](Context& c, const Json&) { melodyOf(c).deleteSelectedMelodyNotes(); });
    addOp("removeMelodyNote", [](Context& c, const Json& op) {
        melodyOf(c).removeMelodyNote(op.value("note", std::string()));
    });
    addOp("addMelodyNoteAfterLast", [](Context& c, const Json&) { melodyOf(c).addMelodyNoteAfterLast(); });
    addOp("clearMelodyNotes", [](Context& c, const Json&) { melodyOf(c).clearMelodyNotes(); });
    addOp("setMelodyBars", [](Context& c, const Json& op) {
        melodyOf(c).setMelodyBars(op.value("bars", std::int64_t{1}));
    });
    addOp("toggleMelodyMute", [](Context& c, const Json& op) { melodyOf(c).toggleMelodyMute(melodyTrackAt(c, op)); });
    addOp("toggleMelodySolo", [](Context& c, const Json& op) { melodyOf(c).toggleMelodySolo(melodyTrackAt(c, op)); });
    addOp("setMelodyVolume", [](Context& c, const Json& op) {
        melodyOf(c).setMelodyVolume(melodyTrackAt(c, op), op.value("volume", 0.9f));
    });
    addOp("selectAllMelodyNotes", [](Context& c, const Json&) { melodyOf(c).selectAllMelodyNotes(); });
    addOp("toggleMelodyNoteSelection", [](Context& c, const Json& op) {
        melodyOf(c).toggleMelodyNoteSelection(op.value("note", std::string()));
    });
    addOp("auditionMelodyKey", [](Context& c, const Json& op) {
        melodyOf(c).auditionMelodyKey(op.value("pitch", std::int64_t{60}));
    });
    addOp("openMelody", [](Context& c, const Json&) { melodyOf(c).openMelody(); });
    addOp("setMelodyOpen", [](Context& c, const Json& op) { melodyOf(c).setMelodyOpen(op.value("open", true)); });
    // importAndWait already has the signature of an Op, so it is registered directly. The op
    // returns only after the import ends or the time limit passes, which lets the next op work on
    // the imported notes.
    addOp("importMidi", importAndWait);
    // Asks for both documents to be saved. The wait for the writers happens in the line fields
    // below, so the line printed after this op can already show the new files.
    addOp("flush", [](Context& c, const Json&) {
        auto& documents = velk::area<velk::SequencerDocumentsCoordinator>(c.model);
        documents.flushDrumPattern();
        documents.flushMelodyPattern();
    });
    velkdev::sequencer::addFields([](Context& c, Json& line) {
        auto& documents = velk::area<velk::SequencerDocumentsCoordinator>(c.model);
        // The files as the writers left them, and any failure they reported.
        documents.waitForWrites();
        // Run after the wait, so anything the finished writers posted has been handled before the
        // problem text is read. In the other order a failure could miss this line and show up on a
        // later one.
        c.queue.runPending();
        const std::string& problem = documents.patternSaveProblem();
        // An empty text means no problem and prints as null, so scripts can test the field without
        // comparing strings.
        line["saveProblem"] = problem.empty() ? Json(nullptr) : Json(problem);
        const auto drums = documentIn<velk::DrumDocument>(c.library);
        const auto melody = documentIn<velk::MelodyDocument>(c.library);
        // Each document prints as null when its file is missing or does not decode. A null
        // "presetID" inside "drums" is different: the file was read, but it names no preset.
        line["files"] = Json{
            {"drums", drums ? Json{{"tracks", drums->pattern.tracks.size()},
                                   {"presetID", velkdev::json::orNull(drums->presetID)}}
                            : Json(nullptr)},
            {"melody", melody ? Json{{"tracks", melody->pattern.tracks.size()}} : Json(nullptr)}};
    });
    return true;
}();

}  // namespace
