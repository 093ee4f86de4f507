#include "VelkStudio/Coordination/Drums/SequencerDocumentsCoordinator.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <utility>
#include <vector>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Drums/DrumPreset.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkCore/Storage/Documents/DocumentStore.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Concurrency/SerialQueue.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Drums/SequencerDocumentsHost.hpp"

namespace velk {

namespace {

// The file of a document: in `folder`, else in the user's data folder
// (found, and made, here). Throws FolderError.
template <class Document>
std::filesystem::path documentFile(const std::optional<std::filesystem::path>& folder) {
    return folder ? *folder / std::string(Document::fileName) : DocumentStore<Document>::defaultURL();
}

// A new file written in parts, as FileBytes::writeNew writes one whole.
class DocumentPartsFile {
public:
    explicit DocumentPartsFile(const std::filesystem::path& file)
        : fd_(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)) {
        if (fd_ < 0) throw PosixError("open", errno);
    }
    ~DocumentPartsFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    DocumentPartsFile(const DocumentPartsFile&) = delete;
    DocumentPartsFile& operator=(const DocumentPartsFile&) = delete;

    void write(std::string_view bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw PosixError("write", errno);
            }
            done += static_cast<std::size_t>(n);
        }
        // The disk starts on this part while the next is made, so the
        // replacement's fsync waits for little more than the last part. Only
        // a hint: a failure shows in that fsync.
        (void)::sync_file_range(fd_, static_cast<off_t>(written_), static_cast<off_t>(bytes.size()),
                                SYNC_FILE_RANGE_WRITE);
        written_ += bytes.size();
    }
    void close() {
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0 && errno != EINTR) throw PosixError("close", errno);
    }

private:
    int fd_;
    std::size_t written_ = 0;
};

// The atomic replacement FileBytes::writeAtomically makes, its text written
// as it is made: a long drum pattern's text is tens of megabytes, and
// holding it whole costs fresh pages worth more than the encoding.
template <class Document>
void writeDocumentInParts(const std::filesystem::path& file, const Document& document) {
    AtomicFileReplace::replace(file, [&](const std::filesystem::path& temporary) {
        DocumentPartsFile out(temporary);
        document.encodeJSONInParts([&out](std::string_view part) { out.write(part); });
        out.close();
    });
}

// The body every write shares, on a writer or the calling thread. The
// document may be the one on screen, shared: it is only read. No writer:
// the atomic file write.
template <class Document>
bool writeDocument(const Document& document, const std::optional<std::filesystem::path>& folder,
                   const SequencerDocumentsCoordinator::FileWriter& write) {
    try {
        if (!write)
            writeDocumentInParts(documentFile<Document>(folder), document);
        else
            write(documentFile<Document>(folder), document.encodedJSON());
        return true;
    } catch (const Error& error) {
        // The folder, the encoding or the file failed; the earlier file stays
        // and the caller reports it.
        Log::goingPast(Log::storage(), "A sequencer document could not be written", error);
        return false;
    }
}

template <class Document>
SequencerDocumentsCoordinator::Read<Document> readDocument(Preferences& defaults,
                                                           const std::optional<std::filesystem::path>& folder) {
    SequencerDocumentsCoordinator::Read<Document> read;
    read.saveFailed = !DocumentStore<Document>::migrateLegacy(defaults, folder);
    try {
        read.document = DocumentStore<Document>::load(documentFile<Document>(folder));
    } catch (const Error& error) {
        // No data folder: the settings copy below, if any.
        Log::goingPast(Log::storage(), "A sequencer document's folder could not be found", error);
    }
    if (!read.document) read.document = DocumentStore<Document>::decodedFromPreferences(defaults);
    return read;
}

// Writes on `writer`; a failure comes back on the main queue, to the model
// only while it lives.
template <class Document>
void queueWrite(SerialQueue& writer, MainQueue& queue, std::weak_ptr<void> lifetime,
                std::shared_ptr<const Document> document, std::optional<std::filesystem::path> folder,
                SequencerDocumentsCoordinator::FileWriter write, std::function<void()> failed) {
    writer.async([&queue, lifetime = std::move(lifetime), document = std::move(document), folder = std::move(folder),
                  write = std::move(write), failed = std::move(failed)]() mutable {
        if (writeDocument(*document, folder, write)) return;
        queue.post([lifetime, failed] {
            if (const auto alive = lifetime.lock()) failed();
        });
    });
}

}  // namespace

SequencerDocumentsCoordinator::SequencerDocumentsCoordinator(SequencerDocumentsHost& host) : host_(host) {}

// The writers finish what they were given before they go.
SequencerDocumentsCoordinator::~SequencerDocumentsCoordinator() = default;

SerialQueue& SequencerDocumentsCoordinator::drumWriter() {
    if (!drumWriter_) drumWriter_ = std::make_unique<SerialQueue>("velk.drums.save");
    return *drumWriter_;
}

SerialQueue& SequencerDocumentsCoordinator::melodyWriter() {
    if (!melodyWriter_) melodyWriter_ = std::make_unique<SerialQueue>("velk.melody.save");
    return *melodyWriter_;
}

std::optional<std::filesystem::path> SequencerDocumentsCoordinator::folder() const { return host_.documentFolder(); }

void SequencerDocumentsCoordinator::reportSaveProblem(std::string_view problem) {
    // The first problem of a run stays on screen.
    if (patternSaveProblem_.untracked().empty()) setPatternSaveProblem(std::string(problem));
}

// ---- Saving ---------------------------------------------------------------

DrumDocument SequencerDocumentsCoordinator::drumDocumentForSaving() const { return *drumDocumentToWrite(); }

MelodyDocument SequencerDocumentsCoordinator::melodyDocumentForSaving() const { return *melodyDocumentToWrite(); }

// The document on screen, shared, unless a track must be left out.
std::shared_ptr<const DrumDocument> SequencerDocumentsCoordinator::drumDocumentToWrite() const {
    std::shared_ptr<const DrumDocument> shown = host_.drums().sharedDocument();
    const auto onDrive = [this](const DrumTrack& track) { return host_.isDriveSample(track.sampleID); };
    if (std::none_of(shown->pattern.tracks.begin(), shown->pattern.tracks.end(), onDrive)) return shown;
    auto document = std::make_shared<DrumDocument>(*shown);
    std::erase_if(document->pattern.tracks, onDrive);
    return document;
}

std::shared_ptr<const MelodyDocument> SequencerDocumentsCoordinator::melodyDocumentToWrite() const {
    std::shared_ptr<const MelodyDocument> shown = host_.melodyState().sharedDocument();
    const auto kept = [this](std::int64_t id) { return !host_.isDriveSample(id); };
    const auto& tracks = shown->pattern.tracks;
    if (std::none_of(tracks.begin(), tracks.end(),
                     [&](const MelodyTrack& track) { return track.sampleID && !kept(*track.sampleID); }))
        return shown;
    return std::make_shared<MelodyDocument>(MelodyDocument{shown->pattern.keepingSounds(kept)});
}

void SequencerDocumentsCoordinator::storeDrumPattern() {
    if (host_.services().isRestoringLibrary || host_.isSnapshotRun()) return;
    SequencerDocumentsCoordinator* self = this;
    queueWrite(drumWriter(), host_.queue(), host_.lifetime(), drumDocumentToWrite(), folder(), fileWriter_,
               [self] { self->reportSaveProblem(drumSaveProblem); });
}

void SequencerDocumentsCoordinator::storeDrumPatternSoon() {
    // A screenshot run is asked when the delay ends, by storeDrumPattern():
    // every drum edit comes here, and the question reads the environment.
    if (host_.services().isRestoringLibrary) return;
    // Owned here, so it never runs once the model has gone.
    if (!drumSave_) drumSave_ = host_.queue().makeTimer([this] { storeDrumPattern(); });
    drumSave_->start(saveDelay);
}

bool SequencerDocumentsCoordinator::flushDrumPattern() {
    if (drumSave_) drumSave_->stop();
    if (drumWriter_) drumWriter_->barrier();
    if (host_.services().isRestoringLibrary) return true;
    if (writeDocument(*drumDocumentToWrite(), folder(), fileWriter_)) return true;
    reportSaveProblem(drumSaveProblem);
    return false;
}

void SequencerDocumentsCoordinator::storeMelodyPattern() {
    if (melodySave_) melodySave_->stop();
    if (host_.services().isRestoringLibrary || host_.isSnapshotRun()) return;
    SequencerDocumentsCoordinator* self = this;
    queueWrite(melodyWriter(), host_.queue(), host_.lifetime(), melodyDocumentToWrite(), folder(), fileWriter_,
               [self] { self->reportSaveProblem(melodySaveProblem); });
}

void SequencerDocumentsCoordinator::storeMelodyPatternSoon() {
    if (!melodySave_) melodySave_ = host_.queue().makeTimer([this] { storeMelodyPattern(); });
    melodySave_->start(saveDelay);
}

bool SequencerDocumentsCoordinator::flushMelodyPattern() {
    if (melodyWriter_) melodyWriter_->barrier();
    if (host_.services().isRestoringLibrary) return true;
    if (writeDocument(*melodyDocumentToWrite(), folder(), fileWriter_)) return true;
    reportSaveProblem(melodySaveProblem);
    return false;
}

void SequencerDocumentsCoordinator::waitForWrites() {
    if (drumWriter_) drumWriter_->barrier();
    if (melodyWriter_) melodyWriter_->barrier();
}

// ---- Reading and applying ---------------------------------------------------

SequencerDocumentsCoordinator::Read<DrumDocument> SequencerDocumentsCoordinator::readDrumDocument(
    Preferences& defaults, const std::optional<std::filesystem::path>& folder) {
    return readDocument<DrumDocument>(defaults, folder);
}

SequencerDocumentsCoordinator::Read<MelodyDocument> SequencerDocumentsCoordinator::readMelodyDocument(
    Preferences& defaults, const std::optional<std::filesystem::path>& folder) {
    return readDocument<MelodyDocument>(defaults, folder);
}

void SequencerDocumentsCoordinator::applyDrumPattern(std::optional<DrumDocument> document, bool saveFailed) {
    if (saveFailed) reportSaveProblem(drumSaveProblem);
    DrumState& drums = host_.drums();
    const bool wasOpen = host_.preferences().boolValue(DrumState::openKey).value_or(false);
    // Keys work while the library opens; a panel opened meanwhile stays.
    const bool openedMeanwhile = drums.isOpen();
    DrumSession session;
    if (document) session.document = std::move(*document);
    drums.setSession(std::move(session));
    const auto& groove = drums.session().document.presetID;
    if (groove && !DrumPreset::preset(groove, drums.userPresets())) {
        // A user groove deleted since: the pattern follows none, on disk too.
        drums.updateSession([](DrumSession& s) { s.document.presetID.reset(); });
        storeDrumPattern();
    }
    host_.setDrumsOpen(openedMeanwhile || (wasOpen && !drums.pattern().tracks.empty()));
}

void SequencerDocumentsCoordinator::applyMelodyPattern(std::optional<MelodyDocument> document, bool saveFailed) {
    if (saveFailed) reportSaveProblem(melodySaveProblem);
    MelodyState& melody = host_.melodyState();
    const bool wasOpen = host_.preferences().boolValue(MelodyState::openKey).value_or(false);
    const bool openedMeanwhile = melody.isOpen();
    MelodySession session;
    if (document) session.document = std::move(*document);
    melody.setSession(std::move(session));
    melody.updateSession([](MelodySession& s) {
        s.selectedTrack =
            s.document.pattern.tracks.empty() ? std::nullopt : std::optional(s.document.pattern.tracks.front().id);
    });
    host_.setMelodyOpen(openedMeanwhile || (wasOpen && !melody.pattern().tracks.empty()));
}

// ---- Checking against the library ---------------------------------------------

namespace {

// The library's answers to a reconciliation: a record in the table, else a
// row in the database (offline folders); no store: no rows. May throw DBError.
struct SavedSoundTests {
    InLibraryTest inLibrary;
    OfflineTest offline;
};

SavedSoundTests savedSoundTests(SequencerDocumentsHost& host) {
    const SampleTable& samples = host.samples();
    LibraryStore* store = host.store();
    return {[&samples](std::int64_t id) { return samples[id] != nullptr; },
            [store](const SampleIDSet& ids) {
                if (!store) return SampleIDSet{};
                return store->samples().existingSampleIDs(std::vector<std::int64_t>(ids.begin(), ids.end()));
            }};
}

}  // namespace

void SequencerDocumentsCoordinator::restoreDrumSounds() {
    DrumState& drums = host_.drums();
    if (drums.session().reconciled || host_.samples().records().empty()) return;
    if (drums.pattern().tracks.empty()) {
        drums.updateSession([](DrumSession& s) { s.markReconciled(); });
        return;
    }
    const SavedSoundTests tests = savedSoundTests(host_);
    DrumSession session = drums.session();
    const SavedSoundReconciliation outcome = session.reconcile(tests.inLibrary, tests.offline);
    drums.setSession(std::move(session));
    if (outcome.problem) reportSavedSoundProblem(*outcome.problem);
    host_.pushDrumPattern();
    host_.updateDrumTracks();
    storeDrumPatternSoon();
    if (drums.pattern().tracks.empty() && drums.isOpen()) host_.setDrumsOpen(false);
}

void SequencerDocumentsCoordinator::restoreMelodySounds() {
    MelodyState& melody = host_.melodyState();
    if (melody.session().reconciled || host_.samples().records().empty()) return;
    if (melody.pattern().tracks.empty()) {
        melody.updateSession([](MelodySession& s) { s.markReconciled(); });
        return;
    }
    const SavedSoundTests tests = savedSoundTests(host_);
    std::optional<SavedSoundReconciliation> outcome;
    melody.updateSession([&](MelodySession& s) { outcome = s.reconcile(tests.inLibrary, tests.offline); });
    if (outcome && outcome->problem) reportSavedSoundProblem(*outcome->problem);
    host_.pushMelodyPattern();
    storeMelodyPatternSoon();
}

void SequencerDocumentsCoordinator::reportSavedSoundProblem(const std::string& problem) {
    AppServices& services = host_.services();
    if (services.reportedSavedSoundProblem) return;
    services.reportedSavedSoundProblem = true;
    host_.showFailure("Could not check whether the saved drum and melody sounds are still in the library: " + problem +
                      ". Every sound was kept. Try Rescan.");
}

}  // namespace velk
