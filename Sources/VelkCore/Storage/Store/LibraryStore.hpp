#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "VelkCore/Features/Library/Relocation/RelocationRecords.hpp"
#include "VelkCore/Features/Music/Cues/CueStorage.hpp"
#include "VelkCore/Features/Search/Map/PCAModel.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Records/SoundDescriptors.hpp"
#include "VelkCore/Storage/Schema/Schema.hpp"
#include "VelkCore/Storage/Store/FolderRemovalSummary.hpp"
#include "VelkCore/Storage/Store/SampleFacts.hpp"
#include "VelkCore/Storage/Store/SavedSoundPruning.hpp"
#include "VelkCore/Storage/Store/SoundCorrections.hpp"
#include "VelkCore/Storage/Store/SoundOccurrence.hpp"
#include "VelkCore/Storage/Store/SoundTags.hpp"
#include "VelkCore/Storage/Store/SyncFileReader.hpp"
#include "VelkCore/Storage/Store/SyncPlan.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"
#include "VelkCore/Support/Files/RootReconnection.hpp"
#include "VelkCore/Features/Audio/ML/MoodScorer.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace velk {

class Categorizer;
class CancelToken;
class PreparedStatement;
class SQLiteDB;
class SQLValue;
class VectorIndex;
struct JoinedOutput;
struct JoinedPart;
struct JoinSource;

// The store's own error: the sample an operation writes for has no row any more.
class LibraryStoreError : public Error {
public:
    enum class Kind { sampleGone };

    static LibraryStoreError sampleGone() { return LibraryStoreError(Kind::sampleGone); }
    Kind kind() const noexcept { return kind_; }
    // All values are equal: there is only one case.
    bool operator==(const LibraryStoreError&) const noexcept { return true; }

private:
    explicit LibraryStoreError(Kind kind) : Error("That sample is no longer in the library."), kind_(kind) {}
    Kind kind_;
};

// Label codes of the segment walks: 0 ... 254 index the walk's sound names.
struct SegmentChunk {
    // No sound was detected in the segment.
    static constexpr std::uint8_t noSound = 255;
};

// The single owner of the library database. Every part of the program reaches
// the library through it: one write connection carries all writes and the
// reads that have no reason to go elsewhere; a read-only connection, opened on
// first use, serves long reads so they do not wait behind writes.
//
// The class spans many areas; each has its own group here and its own
// LibraryStore<Area>.cpp.
class LibraryStore {
public:
    // ---- Opening, connections and meta (LibraryStore.cpp) ----------------

    // The data folder's "library.sqlite".
    static std::filesystem::path defaultURL();

    // Opens (creating) the file, sets the connection's pragmas and brings the
    // schema up to date. Throws DBError; no store exists after a failure.
    explicit LibraryStore(const std::filesystem::path& path);
    // The same with a given step list (tests pass one with a fixed volume table).
    LibraryStore(const std::filesystem::path& path, const std::vector<Schema::Step>& steps);
    ~LibraryStore();
    LibraryStore(const LibraryStore&) = delete;
    LibraryStore& operator=(const LibraryStore&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }

    // The read-only connection, opened on first use. When it cannot be opened
    // the write connection is returned and the next call tries again.
    std::shared_ptr<SQLiteDB> readDB();
    // Forgets the read-only connection; it closes when its last user lets go.
    void dropReadConnection();

    // Every later write through the write connection fails with
    // DBError::readOnly; reads go on. There is no way back: the coordinator
    // freezes the store once a restore has replaced and migrated the file
    // (the migration needs writes), then opens a new store.
    void freezeWrites();
    bool isReadOnly() const;

    // ---- Tags (LibraryStoreTags.cpp) ------------------------------------
    // A tag is one row per key; its display name is the first clean text
    // that made it. Unknown sample ids are skipped, never linked.

    struct TagEntry {
        std::string name;
        std::vector<std::int64_t> ids;
    };

    // The user's text made fit: commas and control characters removed,
    // trimmed, at most 40 characters.
    static std::string cleanTag(std::string_view text);
    // The text in NFC, lowercased (full Unicode mapping); nothing else folded.
    static std::string tagKey(std::string_view text);
    // The display name of the tag the text names; nothing when there is none
    // or the read fails.
    std::optional<std::string> canonicalTag(std::string_view text);
    // Links the tag (created when new) to the samples that exist; returns its
    // display name, nothing for a text that cleans to nothing. Throws DBError.
    std::optional<std::string> addTag(std::string_view text, const std::vector<std::int64_t>& ids);
    // One transaction for all entries; one display name per entry ("" for an
    // entry whose text cleans to nothing). Throws DBError.
    std::vector<std::string> addTags(const std::vector<TagEntry>& entries);
    // Unlinks the tag from the samples; the tag row stays. Throws DBError.
    void removeTag(std::string_view text, const std::vector<std::int64_t>& ids);

    // ---- Saved-sound reconciliation (LibraryStoreReconciliation.cpp) ----

    // The given ids that still have a sample row, asked 900 at a time.
    // Throws DBError; nothing partial is returned.
    SampleIDSet existingSampleIDs(const std::vector<std::int64_t>& ids);

    // ---- Removal (LibraryStoreRemoval.cpp) ------------------------------
    // Forgetting never touches audio files.

    // Forgets the samples with everything stored about them, in one
    // transaction; returns the sample rows deleted. Throws DBError.
    std::int64_t forgetSamples(const std::vector<std::int64_t>& ids);
    // What removing the root or forgetting the samples would lose; nothing
    // when the library cannot be read.
    std::optional<FolderRemovalSummary> removalSummary(std::int64_t rootID);
    std::optional<FolderRemovalSummary> removalSummary(const std::vector<std::int64_t>& ids);
    // Gives freed pages back to the file system; a failure is only logged.
    void reclaimFreedPages();

    // The value under `key`: NULL reads as ""; nothing when there is no row or
    // the read fails.
    std::optional<std::string> meta(std::string_view key) const;
    // Inserts or replaces; throws DBError (readOnly while frozen).
    void setMeta(std::string_view key, std::string_view value);

    // ---- Roots (LibraryStoreRoots.cpp) ---------------------------------

    // Added (not transient) folders in id order; empty on a database error.
    std::vector<RootRecord> roots();
    // Folders of connected drives in id order; empty on a database error.
    std::vector<RootRecord> transientRoots();
    // Throws DBError.
    std::optional<RootRecord> root(std::int64_t id);
    // Adds a folder (a path already added keeps its row and flag, and gains
    // a volume identity only when it had none). Throws DBError.
    RootRecord addRoot(const std::string& path, bool transient, const VolumeLocator& locator);
    // Moves roots whose volume is mounted elsewhere now and fills in missing
    // identities; statement by statement, so updates before an error stay.
    RootReconnection reconnectRoots(const VolumeLocator& locator);
    // Forgets a root and everything stored about its samples, in one
    // transaction; the audio files are not touched.
    void removeRoot(std::int64_t id);
    // Every transient root, each in its own transaction; the first failure stops.
    void purgeTransientRoots();
    // The id for the next new sample: ids of forgotten samples never return.
    std::int64_t nextSampleID();
    void rememberNextSampleID();

    // ---- Folder sync (LibraryStoreSync.cpp) ----------------------------

    using FingerprintFunction = std::function<std::optional<std::string>(const std::string& relPath)>;

    // Reconciles one root's rows with a scanned file list in one
    // transaction: inserts, changes, moves (keeping the row's id), missing
    // and returned rows. New files are fingerprinted only when they may be
    // moves. `isCanceled` may be called from several threads. Throws DBError
    // or CancellationError (the library is then unchanged).
    SyncResult sync(std::int64_t rootID, const std::vector<ScannedFile>& scanned,
                    const std::function<bool()>& isCanceled, const VolumeLocator& locator);
    // The same with a given fingerprint function, called for every new file.
    SyncResult sync(std::int64_t rootID, const std::vector<ScannedFile>& scanned,
                    const std::function<bool()>& isCanceled, const VolumeLocator& locator,
                    const FingerprintFunction& fingerprint);
    // The same reading files only through `reader` (the two above read them
    // from disk, the second with fingerprints from the function).
    SyncResult sync(std::int64_t rootID, const std::vector<ScannedFile>& scanned,
                    const std::function<bool()>& isCanceled, const VolumeLocator& locator, SyncFileReader& reader);

    // ---- Joined-file identity (LibraryStoreJoined.cpp) -----------------

    using JoinedPathsByRoot = std::unordered_map<std::int64_t, std::unordered_set<std::string>>;

    // Root id to the relative paths of its (verified) joined files; `in` is
    // the connection to read on (the write connection when null). Empty on
    // a database error.
    JoinedPathsByRoot joinedRelativePathsByRoot(SQLiteDB* in = nullptr);
    JoinedPathsByRoot joinedRelativePathsByRoot(bool includeUnverified, SQLiteDB* in = nullptr);
    // After the program rewrote a sample's file: the snapshot to record for
    // it when it is a joined file. Throws DBError.
    std::optional<JoinedFileFingerprint::Snapshot> joinedFingerprintForWrite(
        std::int64_t sampleID, const std::optional<std::string>& fingerprint);
    // Records that snapshot (or its absence) for the sample's joined file.
    void updateJoinedFingerprint(std::int64_t sampleID,
                                 const std::optional<JoinedFileFingerprint::Snapshot>& snapshot);

    // ---- Sample names (LibraryStoreSampleNames.cpp) --------------------

    // The name and lower-case extension of a relative path, as stored in
    // samples.name and samples.ext.
    static std::string baseName(std::string_view relPath);
    static std::string ext(std::string_view relPath);

    // ---- Embedded count (LibraryStoreEmbedded.cpp) ---------------------

    // Samples of added folders indexed with that model and holding an
    // embedding; 0 on an error.
    std::int64_t embeddedCount(std::string_view modelVersion);

    // ---- Indexing jobs, sample state and usage (LibraryStoreJobs.cpp) ----

    // One page of pending work in id order, after `afterID`; pass the last id
    // of a page to get the next. Empty on a database error.
    std::vector<IndexJob> pendingJobs(std::int64_t limit, std::int64_t afterID);
    // 0 on a database error.
    std::int64_t pendingCount();
    std::int64_t failedCount();
    // Sets indexed rows made with another model (or none) back to pending;
    // returns how many. Throws DBError.
    std::int64_t markStale(std::string_view currentModelVersion);
    // One sample with everything the library list shows, missing ones
    // included; nothing when there is no such row or the read fails.
    std::optional<SampleRecord> sample(std::int64_t id);
    // New file facts of one sample; a missing fingerprint keeps the stored
    // one. Keeps a joined file's record in step. Throws DBError.
    void updateFileAttributes(std::int64_t sampleID, std::int64_t size, double mtime,
                              const std::optional<std::string>& fingerprint);
    // Times are seconds since 1970. Both throw DBError.
    void recordGrab(std::int64_t sampleID, double at);
    void recordPlay(std::int64_t sampleID, double at);

    struct Usage {
        std::int64_t count = 0;
        std::optional<double> last{};
        bool operator==(const Usage&) const = default;
    };
    // How often the sample was grabbed and when last; (0, nothing) on an error.
    Usage usage(std::int64_t sampleID);

    // ---- Sample query (LibraryStoreQuery.cpp) -----------------------------

    // Which samples a query reads: those of status ok or pending (and
    // missing when asked) in the roots chosen, or only the one sample.
    struct SampleFilter {
        enum class Roots { all, added, connectedDrives };
        Roots roots = Roots::all;
        bool includeMissing = false;
        std::optional<std::int64_t> sampleID{};
    };
    // With `correctionIDs` (even empty) one statement reads every column;
    // without, the bulk readers do. `reserve` is the expected row count.
    // Throws DBError.
    std::vector<SampleRecord> querySamples(const SampleFilter& filter,
                                           const std::optional<std::vector<std::int64_t>>& correctionIDs,
                                           std::optional<std::int64_t> reserve, SQLiteDB& db);
    // In one transaction; throws DBError and changes nothing then.
    void setHidden(const std::vector<std::int64_t>& ids, bool hidden);
    // Sample id to fingerprint for the added folders; empty on an error.
    std::unordered_map<std::int64_t, std::string> fingerprints();

    // ---- Bulk and sharded sample reads (LibraryStoreBulk.cpp) -------------

    // Libraries of this many rows or more load through parallel shards.
    static constexpr std::int64_t shardedLoadThreshold = 50'000;

    // Every sample of the added folders (ok, pending, missing), complete
    // with tags, moods, sounds, usage and corrections; read on `in` or the
    // write connection. Throws DBError.
    std::vector<SampleRecord> loadSamples(SQLiteDB* in = nullptr);
    // The same for connected drives, ok and pending only.
    std::vector<SampleRecord> loadTransientSamples(SQLiteDB* in = nullptr);
    // The same two logging an error and returning nothing instead of throwing.
    std::vector<SampleRecord> loadSamplesOrEmpty(SQLiteDB* in = nullptr);
    std::vector<SampleRecord> loadTransientSamplesOrEmpty(SQLiteDB* in = nullptr);

    // Which reader the last whole-library load took (for tests and tools).
    enum class LoadRoad { none, onePass, sharded };
    LoadRoad lastLoadRoad() const noexcept { return lastLoadRoad_.load(); }

    // ---- Sample file facts, counts and duplicate candidates (LibraryStoreFacts.cpp)

    // Facts of an ok or pending sample; nothing otherwise or on an error.
    std::optional<SampleFile> sampleFile(std::int64_t id);
    // Rows (ok, pending, missing) of added folders / of connected drives;
    // 0 on an error.
    std::int64_t sampleCount(SQLiteDB* in = nullptr);
    std::int64_t transientSampleCount(SQLiteDB* in = nullptr);
    // Added-folder rows still to measure: pending, or indexed without a
    // positive duration or a loudness.
    std::int64_t unmeasuredSampleCount();
    // On the read-only connection; empty on an error.
    std::vector<DuplicateCandidate> duplicateCandidates();

    // ---- Derivations and descriptor queries (LibraryStoreDerivations.cpp) ----
    // Which version of each later pass produced a sample's stored value, and
    // for which indexing of its file.

    struct Derivation {
        struct Descriptor {
            std::int64_t version;
            bool operator==(const Descriptor&) const = default;
        };
        struct Category {
            std::string tag;
            bool operator==(const Category&) const = default;
        };
        struct Location {
            std::int64_t version;
            bool operator==(const Location&) const = default;
        };
        struct Species {
            std::string tag;
            bool operator==(const Species&) const = default;
        };
        struct Segment {
            std::int64_t version;
            bool regular;  // the sample counted as a field recording
            bool operator==(const Segment&) const = default;
        };
    };
    using DerivationKind = std::variant<Derivation::Descriptor, Derivation::Category, Derivation::Location,
                                        Derivation::Species, Derivation::Segment>;

    // Stores the kind's columns for the sample; a new row takes the sample's
    // indexing time. Throws DBError (sql when the sample has no row).
    void record(const DerivationKind& kind, std::int64_t sampleID);

    // Samples the descriptor pass still has to measure; 0 on an error.
    std::int64_t descriptorBacklog();
    // The next of them after `afterID`, in id order; empty on an error.
    std::vector<IndexJob> descriptorJobs(std::int64_t limit, std::int64_t afterID);

    struct DescriptorSave {
        std::int64_t id;
        std::optional<SoundDescriptors> descriptors;
    };
    // In one transaction; absent descriptors still take the sample out of the
    // backlog. Throws DBError.
    void saveDescriptors(const std::vector<DescriptorSave>& saves);

    struct ManualBPM {
        std::int64_t id;
        std::optional<double> bpm;
    };
    // The user's tempo; nothing clears it. Throw DBError.
    void setManualBPM(std::int64_t sampleID, std::optional<double> bpm);
    void setManualBPMs(const std::vector<ManualBPM>& values);

    // ---- Embedding reads (LibraryStoreEmbeddings.cpp) -----------------------
    // Rows count when ok, made by the model, embedded and in an added folder.
    // Each chunk holds the connection only while its statement runs; the
    // body runs afterwards on the calling thread and must not keep the spans.

    static constexpr std::int64_t maxEmbeddingChunk = 4096;

    // The width of the model's vectors; nothing when none is stored or on an error.
    std::optional<std::int64_t> embeddedDimension(std::string_view modelVersion);

    // ids ascending; flat holds their vectors one after another.
    using EmbeddingChunkBody =
        std::function<void(std::span<const std::int64_t> ids, std::span<const float> flat, std::int64_t count)>;
    // Chunks of at most 1 ... 4096 rows. Throws DBError; chunks already
    // delivered stay delivered.
    void forEachEmbeddingChunk(std::string_view modelVersion, std::int64_t chunkSize, bool excludingFieldRecordings,
                               const EmbeddingChunkBody& body);

    using Float16Chunk = std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>>;
    // The blobs undecoded, in chunks of exactly `chunkSize`. Throws DBError.
    void forEachFloat16EmbeddingChunk(std::string_view modelVersion, std::int64_t chunkSize,
                                      const std::function<void(const Float16Chunk&)>& body);

    struct Embeddings {
        std::vector<std::int64_t> ids;
        std::vector<float> flat;
        std::int64_t dim = 0;  // width of the last row read
        bool operator==(const Embeddings&) const = default;
    };
    // Any status, model or folder; ids without a row are left out. Throws DBError.
    Embeddings embeddings(const std::vector<std::int64_t>& ids);

    // ---- Recording segments (LibraryStoreSegments.cpp) ----------------------

    // Replaces the recording's segments (with their sounds and species) and
    // records the segmentation; run it inside the caller's transaction.
    // Throws DBError.
    void writeSegments(std::int64_t sampleID, const std::vector<SegmentEmbedding>& segments);
    // In segment order; empty on an error.
    std::vector<SegmentEmbedding> segments(std::int64_t sampleID);
    // 0 on an error.
    std::int64_t segmentCount(std::int64_t sampleID);

    using SegmentChunkBody = std::function<void(std::span<const std::int64_t> sampleIDs,
                                                std::span<const TimeSpan> spans, std::span<const float> values)>;
    // Every segment of the model's embedded recordings, in pages of
    // `chunkSize` rows in (sample, position) order. Throws DBError.
    void forEachSegmentChunk(std::string_view modelVersion, std::int64_t chunkSize, const SegmentChunkBody& body);

    using LabeledSegmentChunkBody =
        std::function<void(std::span<const std::int64_t> sampleIDs, std::span<const TimeSpan> spans,
                           std::span<const std::uint16_t> halves, std::span<const std::uint8_t> labels,
                           std::span<const std::size_t> blobBytes)>;
    // The same with raw halves and each segment's best sound as a code into
    // the returned names (SegmentChunk::noSound for none or past 255 names).
    // `blobBytes` gives each row's stored width, so readers can refuse rows
    // of unequal width.
    std::vector<std::string> forEachLabeledFloat16SegmentChunk(std::string_view modelVersion, std::int64_t chunkSize,
                                                               const LabeledSegmentChunkBody& body);

    struct RegularSampleChange {
        std::int64_t id;
        bool regular;
        std::optional<std::string> category;
    };
    // The user's choice of regular sample or field recording: queued for
    // indexing again, segments and moods dropped. One transaction; throws DBError.
    void setRegularSamples(const std::vector<RegularSampleChange>& changes);
    // Sends back to indexing the recordings whose segmentation no longer
    // fits what they are; returns how many. Throws DBError.
    std::int64_t markFieldRecordingsStale();

    // ---- Sound tags and dismissed spans (LibraryStoreSoundTags.cpp) ---------
    // Readers give an empty result on an error; writers throw DBError.

    using SpansByName = std::map<std::string, std::vector<TimeSpan>, std::less<>>;

    // Ordered by start, then id.
    std::vector<SoundTag> soundTags(std::int64_t sampleID);
    // Checks the sound, the recording's length and the span (limited to the
    // recording); returns the new tag's id. Throws FieldTagError or DBError.
    std::int64_t addSoundTag(std::int64_t sampleID, const std::string& sound, double start, double end);
    // The same checks; an unknown length is allowed. Throws FieldTagError or DBError.
    void updateSoundTag(const SoundTag& tag);
    void removeSoundTag(std::int64_t id);

    SpansByName dismissedSoundSpans(std::int64_t sampleID);
    std::int64_t dismissSoundSpan(std::int64_t sampleID, const std::string& sound, TimeSpan span);
    // Removes the rows of exactly that span.
    void removeSoundDismissal(std::int64_t sampleID, const std::string& sound, TimeSpan span);
    SpansByName dismissedSpeciesSpans(std::int64_t sampleID);
    std::int64_t dismissSpeciesSpan(std::int64_t sampleID, const std::string& scientific, TimeSpan span);
    void removeSpeciesDismissal(std::int64_t sampleID, const std::string& scientific, TimeSpan span);

    // ---- Sound corrections (LibraryStoreCorrections.cpp) --------------------

    // Every tag and rejection of the library; a failed read contributes nothing.
    SoundCorrections soundCorrections();

    // ---- Folder relocation and duplicate files (LibraryStoreRelocation.cpp,
    //      LibraryStoreDuplicates.cpp) ---------------------------------------
    // Relocation only rewrites rows: no file on disk is touched. Refusals are
    // RelocationProblem, raised before any write; database failures DBError,
    // after which the library is as it was.

    // Samples of the root under the folder prefix ("" for the whole root).
    std::int64_t folderSampleCount(std::int64_t rootID, const std::string& prefix);
    // Every sample whose fingerprint is in the list, asked 500 at a time.
    std::vector<StoredFingerprintMatch> samplesByFingerprints(const std::vector<std::string>& fingerprints);
    // Added folders that are gone (a disconnected drive is not gone), by
    // name in the file browser's order.
    std::vector<MissingFolder> missingAddedFolders(const VolumeLocator& locator);
    // The whole root now lives at `to`; it keeps its id and its samples.
    RelocationResult relocateRoot(std::int64_t id, const std::string& to, std::int64_t matchedCount,
                                  const VolumeLocator& locator);
    // The rows under `prefix` now live at `to`, as a new root; an empty
    // prefix moves the whole root.
    RelocationResult relocateFolder(std::int64_t rootID, const std::string& prefix, const std::string& to,
                                    std::int64_t matchedCount, const VolumeLocator& locator);
    // The files of the given samples (root path joined with the relative
    // path), read on the read-only connection; ids without a row are left
    // out, and a failed read is logged and gives nothing.
    std::unordered_map<std::int64_t, std::filesystem::path> sampleURLs(const std::vector<std::int64_t>& ids);

    // ---- Saving index results (LibraryStoreIndexSave.cpp) -------------------

    // Writes one batch of indexing results in one transaction: all of it or
    // nothing. Successes refresh the row, its segments, derivations, cues and
    // file metadata; failures mark the row failed with their text. Samples
    // removed meanwhile are skipped. Throws DBError, or SampleWriteError when
    // an embedding's width is not the one its model makes.
    void save(const std::vector<IndexResult>& results);

    // ---- Cue import (LibraryStoreCues.cpp) ----------------------------------

    // By position, then id; empty on an error.
    std::vector<CuePoint> cues(std::int64_t sampleID);
    // Takes over the cues of a changed file, unless cue edits still wait to be
    // written into it. Nothing happens for an unchanged file. Throws DBError.
    void importFileCues(std::int64_t sampleID, const std::vector<FileCue>& fileCues, bool fromChangedFile);

    // ---- File metadata (LibraryStoreFileMeta.cpp) ---------------------------
    // A sample with empty metadata has no file_meta row.

    struct FileInfoItem {
        std::int64_t id;
        std::optional<GeoPoint> point;
        FileMetadata meta;
    };
    struct FileMetadataItem {
        std::int64_t id;
        FileMetadata meta;
    };
    // Places (only where none is stored), tags and the mark that the file's
    // information was read, in one transaction. Items whose sample is gone
    // are skipped whole; returns how many. Throws DBError.
    std::int64_t saveFileInfo(const std::vector<FileInfoItem>& items);
    // Tags only, in one transaction. Throws DBError.
    void saveFileMetadata(const std::vector<FileMetadataItem>& items);
    // Binds the 11 values of the file_meta insert: id, then the texts in
    // column order with the keywords joined by U+001F.
    static void bindFileMetadata(PreparedStatement& statement, std::int64_t sampleID, const FileMetadata& meta);
    // Nothing when there is no row or on an error.
    std::optional<FileMetadata> fileMetadata(std::int64_t sampleID);
    // Only samples that have keywords; a failed chunk of 500 contributes nothing.
    std::unordered_map<std::int64_t, std::vector<std::string>> fileKeywords(const std::vector<std::int64_t>& sampleIDs);
    // Sample id to the lower-cased text the search folds in, read on `in`
    // (the write connection when null); empty on an error.
    std::unordered_map<std::int64_t, std::string> fileMetadataSearchText(SQLiteDB* in = nullptr);
    // The sample's tags, then its moods, repeats (ignoring case) dropped.
    static std::vector<std::string> keywords(const SampleRecord& sample);

    // ---- Categories (LibraryStoreCategories.cpp) ----------------------------

    // The embedding version, "/", the category vocabulary version: a change of
    // either makes every automatic category stale.
    static std::string categoryTag();
    // Ok samples embedded under the current version whose automatic category
    // is missing or stale (transient roots included); 0 on an error.
    std::int64_t categoryBacklog();
    // Classifies the backlog on non-transient roots and writes it in one
    // transaction; long recordings that are not regular samples become field
    // recordings. Returns the samples written (ones removed meanwhile are
    // skipped). Throws DBError.
    std::int64_t categorize(const Categorizer& categorizer);

    struct ManualCategory {
        std::int64_t id;
        std::optional<std::string> category;  // nothing clears it
        bool operator==(const ManualCategory&) const = default;
    };
    // Sets or clears the user's categories in one transaction. Throws DBError.
    void setManualCategories(const std::vector<ManualCategory>& items);
    // The same for one sample, inside the caller's transaction if any.
    void setManualCategory(std::int64_t sampleID, const std::optional<std::string>& category);

    // ---- Snapshot side reads (LibraryStoreSnapshotReads.cpp) ----------------
    // Each reads on `in`, or the write connection when none is given. The
    // plain forms log a failed read once and give an empty map; the
    // ...ReportingError forms throw the DBError instead, for callers that
    // must not mistake an unreadable table for an empty one.

    // Sample id to its stored trim and sound edit; the edit is clamped.
    std::unordered_map<std::int64_t, SampleTrim> trims(SQLiteDB* in = nullptr);
    std::unordered_map<std::int64_t, SampleTrim> trimsReportingError(SQLiteDB* in = nullptr);
    // Recording places of the samples on added folders (not on drives).
    std::unordered_map<std::int64_t, GeoPoint> locations(SQLiteDB* in = nullptr);
    std::unordered_map<std::int64_t, GeoPoint> locationsReportingError(SQLiteDB* in = nullptr);
    // Sample id to the lower-cased search text of its file metadata.
    std::unordered_map<std::int64_t, std::string> fileMetadataSearchTextReportingError(SQLiteDB* in = nullptr);

    // ---- Moods (LibraryStoreMoods.cpp) ---------------------------------------

    // The embedding version, "/", the mood vocabulary version.
    static std::string moodTag();
    // True when the library's embedded sounds changed since the moods were
    // last assigned (or never were).
    bool moodsAreStale();
    // Replaces every automatic mood in one transaction, then stores the state;
    // returns the regular sounds scored. Throws DBError.
    std::int64_t assignMoods(const MoodScorer& scorer);

    struct ManualMoods {
        std::int64_t id;
        std::optional<std::vector<std::string>> moods;  // nothing clears them
        bool operator==(const ManualMoods&) const = default;
    };
    // Stored in vocabulary order, joined by U+001F; one transaction. Throws DBError.
    void setManualMoods(const std::vector<ManualMoods>& items);

    // ---- File-information pass jobs (LibraryStoreLocationJobs.cpp) ----------
    // Ok samples on added folders (never on drives) whose place and tags were
    // not read from their file since it was last indexed, or by an older
    // reader.

    // How many; 0 on an error.
    std::int64_t locationBacklog();
    // The next of them after `afterID`, in id order, at most `limit`; only id
    // and file are set. Empty on an error.
    std::vector<IndexJob> locationJobs(std::int64_t limit, std::int64_t afterID);

    // ---- Tags written into files (LibraryStoreTagWriting.cpp) ---------------

    // Writes the sample's effective category and its keywords into its WAV
    // file, then stores the file's new size, time and fingerprint and its tags
    // as read back. Returns the backup's path when `keepBackup`. What the
    // writer refuses (CueWriteError, PosixError) leaves file and library as
    // they were; a later failure (PosixError, DBError) comes after the file
    // was rewritten.
    std::optional<std::filesystem::path> writeTagsToFile(const SampleRecord& sample, bool keepBackup);

    // ---- Cue edits and cue writes into files (LibraryStoreCueEdits.cpp) ----
    // A change of a sound whose file keeps its cues (CueStorage::inFile) also
    // marks the sound in cue_outbox, in the same transaction: the mark's
    // generation starts at 1 and grows with every change, and only a write
    // of the file made at that generation clears it.

    // Nothing when there is no such cue or the read fails.
    std::optional<CuePoint> cue(std::int64_t id);
    // With an id (restoring a removed cue) the sound must still exist, else
    // LibraryStoreError::sampleGone. Returns the stored cue. Throws DBError.
    CuePoint insertCue(std::int64_t sampleID, std::int64_t frame, const std::string& label,
                       std::optional<std::int64_t> id = std::nullopt);
    // What is not given stays; a missing cue is no error. Throws DBError.
    void updateCue(std::int64_t id, std::optional<std::int64_t> frame, const std::optional<std::string>& label);
    void deleteCue(std::int64_t id);
    // `database` also when the sound is unknown or the read fails.
    CueStorage cueStorage(std::int64_t sampleID);
    // Sounds with a mark and status ok, by id; empty on an error.
    std::vector<std::int64_t> samplesNeedingCueWrite();
    // The sound's mark; nothing when there is none or the read fails.
    std::optional<std::int64_t> cueGeneration(std::int64_t sampleID);
    // Clears the mark if it still has that generation. Throws DBError.
    void clearCueWrite(std::int64_t sampleID, std::int64_t generation);
    // Writes the sound's stored cues into its WAV file, then records the
    // file's new size, time and fingerprint and clears the mark read before
    // the write (a change made meanwhile keeps it). Returns the backup's
    // path when one was asked for. A failed read of the cues is thrown
    // (DBError) before the file is touched; the writer's CueWriteError or
    // PosixError leaves file and mark as they were.
    std::optional<std::filesystem::path> writeCuesToFile(const SampleFile& file, bool keepBackup,
                                                         FileSystemCalls& calls = FileSystemCalls::live());
    std::optional<std::filesystem::path> writeCuesToFile(const SampleRecord& sample, bool keepBackup);

    // ---- Embedding index (LibraryStoreEmbeddingIndex.cpp) -------------------

    // The model's eligible embeddings as a half-float index, rows by ascending
    // sample id. Blobs of unequal width give an index with no rows and width
    // 0 rather than a malformed one. Throws DBError.
    VectorIndex embeddingIndex(std::string_view modelVersion, std::int64_t chunkSize = 4096);

    // ---- Sound map (LibraryStoreMap.cpp) -------------------------------------
    // The fitted projection, the cluster centroids and every placed sample's
    // projected vector, cluster and position. Vector blobs are packed
    // little-endian 32-bit floats. Writers throw DBError; readers never throw.

    struct CoordRow {
        std::int64_t sampleID = 0;
        std::vector<float> pca;
        std::int32_t cluster = 0;
        float x = 0;
        float y = 0;
        bool operator==(const CoordRow&) const = default;
    };
    struct StoredProjection {
        PCAModel model;
        std::string modelVersion;
        std::int64_t sampleCount = 0;
        bool operator==(const StoredProjection&) const = default;
    };
    // The stored rows of the samples still eligible, by ascending id; `pca`
    // holds `dim` values per row of a consistent map.
    struct StoredCoords {
        std::vector<std::int64_t> ids;
        std::vector<float> pca;
        std::int64_t dim = 0;
        std::vector<std::int32_t> clusters;
        std::vector<float> xy;
        bool operator==(const StoredCoords&) const = default;
    };
    struct ClusterChange {
        std::int64_t id;
        std::int32_t cluster;
    };

    // One statement, no transaction of its own.
    void saveProjection(const PCAModel& model, std::string_view modelVersion, std::int64_t sampleCount);
    // Empties sample_coords, then projection, in one transaction.
    void clearCoords();
    void saveCoords(const std::vector<CoordRow>& rows);
    // Replaces every centroid with clusters 0 ... k - 1 of `flat` (k x dim).
    void saveCentroids(const std::vector<float>& flat, std::int64_t k, std::int64_t dim);
    // Ids without a map row change nothing.
    void updateClusters(const std::vector<ClusterChange>& changes);
    // saveCentroids, then updateClusters, in one transaction.
    void saveClusters(const std::vector<float>& flat, std::int64_t k, std::int64_t dim,
                      const std::vector<ClusterChange>& changes);

    std::optional<StoredProjection> loadProjection();
    // The blobs one after another in cluster order, and the row count.
    std::optional<std::pair<std::vector<float>, std::int64_t>> loadCentroids();
    // Eligible samples without a map row, ascending.
    std::vector<std::int64_t> sampleIDsMissingCoords(std::string_view modelVersion);
    // On `in`, or the write connection when none is given. Rows whose blob is
    // empty or of another width than the first are left out.
    StoredCoords loadCoords(std::string_view modelVersion, SQLiteDB* in = nullptr);

    // ---- Segment sound labels (LibraryStoreSegmentSounds.cpp) ---------------

    // The embedding version, "/", the sounds vocabulary version.
    static std::string soundsTag();
    // True when the segments of the current model changed since they were
    // last labelled (or never were).
    bool soundsAreStale();
    // Labels every segment of the current model (at most `limit` labels of at
    // least `minimum` each; none for a segment under a second), replacing
    // every stored label in one transaction, then stores the state. Returns
    // the recordings met. Throws DBError; a failed state write leaves the new
    // labels with the old state, so they count as stale.
    std::int64_t labelSegments(const Categorizer& categorizer, std::int64_t limit, float minimum);
    // The named sounds of one recording, most present first; never fails.
    std::vector<SoundOccurrence> soundOccurrences(std::int64_t sampleID);

    // ---- Joins: recorded joined files and their parts (LibraryStoreJoins.cpp)

    // Records every output of a finished join with one part per region, in
    // one transaction: all or nothing. A part keeps its source's sample id
    // only while the sample's file is still the source's file. Throws
    // JoinError::verificationFailed when an output cannot be read or changed
    // after it was read (nothing is written), JoinError::invalidSettings for
    // a region without a source, DBError, or CancellationError.
    void recordJoinedOutputs(const std::vector<JoinedOutput>& outputs, const std::vector<JoinSource>& sources,
                             const CancelToken* cancel = nullptr);
    // A recorded and verified joined file; false on any database error.
    bool isJoinedFile(const std::filesystem::path& url);
    // Its parts in region order; empty for none and on any database error.
    std::vector<JoinedPart> joinedParts(const std::filesystem::path& url);

    // ---- Recording places (LibraryStoreRecordingPlace.cpp) --------------

    // The sample's own place; nothing when not set, out of range or when the
    // read fails. The library's default place is not used here.
    std::optional<GeoPoint> location(std::int64_t sampleID);
    // The library's default recording place (meta "bird_default_location",
    // "latitude,longitude"), read on every call; nothing when missing or
    // unreadable.
    std::optional<GeoPoint> defaultLocation();
    // Stores the place, or removes it for none; a database error is ignored.
    void setDefaultLocation(const std::optional<GeoPoint>& point);

    // ---- Keeping a drive's folder (LibraryStoreKeptRoots.cpp) ---------------

    // The root becomes an added folder: quitting no longer forgets it with
    // its samples. One update; an unknown id changes nothing. Throws DBError.
    void keepRoot(std::int64_t id);

    // ---- Removing several tags (LibraryStoreTagRemoval.cpp) -----------------

    // Unlinks each entry's tag from its samples, all entries in one
    // transaction: a failure removes nothing. Tag rows stay. Throws DBError.
    void removeTags(const std::vector<TagEntry>& entries);

    // ---- Trims and sound edits (LibraryStoreTrims.cpp) -----------------------
    // Values are written as given: clamping to a file is the caller's, and
    // the table's checks refuse a negative start or fade-out, an end before
    // the start and a noise reduction outside 0...1 (DBError).

    // Sample id and its trim; nothing removes the row.
    using TrimChanges = std::vector<std::pair<std::int64_t, std::optional<SampleTrim>>>;
    // Writes (nothing: removes) the row of a sample that still exists; a
    // removed sample is skipped without an error. Throws DBError.
    void setTrim(const std::optional<SampleTrim>& trim, std::int64_t sampleID);
    // The same for many samples in one transaction: every surviving pair is
    // written, or after an error none. Throws DBError.
    void setTrims(const TrimChanges& changes);

    // ---- Writing recording places (LibraryStorePlaceWrites.cpp) -------------

    // The user's place for each sample (none clears it), in one transaction;
    // each sample's place reading is then recorded as done, so the file's own
    // place is not read back over the user's choice. Throws DBError: nothing
    // is written then.
    void setLocation(const std::optional<GeoPoint>& place, const std::vector<std::int64_t>& sampleIDs);

    // ---- Grabs of many samples (LibraryStoreGrabs.cpp) ----------------------
    // One grab of each sample at `at` (seconds since 1970), in one
    // transaction: all or, after an error, none. Throws DBError.
    void recordGrabs(const std::vector<std::int64_t>& sampleIDs, double at);

private:
    // The write connection, the implementation helpers' tests and the
    // backup reach the store's internals through this.
    friend struct LibraryStoreInternals;

    std::shared_ptr<SQLiteDB> db_;  // shared so readDB can hand it out as the fallback
    std::filesystem::path path_;
    mutable std::mutex readerLock_;
    std::shared_ptr<SQLiteDB> reader_;

    // ---- Roots, private (LibraryStoreRoots.cpp) -------------------------
    std::vector<RootRecord> allRoots();
    // Deletes the samples a fixed condition selects, with their owned rows,
    // inside the caller's transaction; returns the sample rows deleted.
    std::int64_t forgetSamples(std::string_view condition, const std::vector<std::int64_t>& params);

    // ---- Folder sync, private (LibraryStoreSync.cpp) --------------------
    // One sync's state, defined in LibraryStoreSync.cpp: read the rows and
    // plan, read the files the plan asks for, then write it all.
    struct SyncRun;
    void planSync(SyncRun& run, const std::vector<ScannedFile>& scanned, const VolumeLocator& locator);
    void readSyncFiles(SyncRun& run);
    SyncResult applySync(SyncRun& run);
    void applyMove(SyncRun& run, const SyncPlanner::Step& step);

    // ---- Joined-file identity, private (LibraryStoreJoined.cpp) ---------
    struct JoinedIdentity {
        std::optional<std::string> fingerprint;
        int verificationState = 0;  // 1 verified, 0 not
    };
    std::optional<JoinedIdentity> joinedIdentity(const std::filesystem::path& url);
    std::optional<std::filesystem::path> joinedSampleURL(std::int64_t sampleID);
    // During a scan: settles the record of a joined file whose size and time
    // did not change. Throws DBError.
    void verifyJoinedFile(const std::filesystem::path& url,
                          const std::optional<JoinedFileFingerprint::Snapshot>& snapshot,
                          const ScannedFile& scanned, const std::optional<std::string>& previous,
                          const std::optional<std::string>& legacyCurrent);
    // How a scan settles the record of a joined file that is present.
    enum class JoinedUpdate { changed, moved };
    void applyJoinedUpdate(const std::filesystem::path& url, const std::optional<JoinedFileFingerprint::Snapshot>& snapshot,
                           const ScannedFile& scanned, const std::optional<std::string>& previous,
                           const std::optional<std::string>& cheap, JoinedUpdate kind, SyncFileReader& reader);

    // ---- Sample query, private (LibraryStoreQuery.cpp) ----------------------
    void applyingSoundCorrections(std::vector<SampleRecord>& records,
                                  const std::optional<std::vector<std::int64_t>>& sampleIDs, SQLiteDB& db);

    // ---- Bulk reads, private (LibraryStoreBulk.cpp) -------------------------
    // Nothing when the library was not read by shards (too small, or a shard
    // failed); throws DBError for reads on `db`.
    std::optional<std::vector<SampleRecord>> querySamplesSharded(const SampleFilter& filter,
                                                                 const JoinedPathsByRoot& joinedPaths, bool hasJoined,
                                                                 std::int64_t reserve, SQLiteDB& db);
    std::vector<SampleRecord> loadAll(SQLiteDB* in, bool transient);
    // The bulk readers' road shared by querySamples and the whole-library
    // loads; `road` tells which reader served.
    std::vector<SampleRecord> readSamples(const SampleFilter& filter, std::optional<std::int64_t> reserve, SQLiteDB& db,
                                          LoadRoad& road);
    std::atomic<LoadRoad> lastLoadRoad_{LoadRoad::none};

    // ---- Facts, private (LibraryStoreFacts.cpp) -----------------------------
    std::int64_t count(std::string_view whereClause, bool transient, SQLiteDB* in);
    // ---- Derivations, private (LibraryStoreDerivations.cpp) -----------------
    void recordColumn(std::string_view column, const SQLValue& value, std::int64_t sampleID);

    // ---- Moods, private (LibraryStoreMoods.cpp) -------------------------------
    struct MoodRow {
        std::int64_t id;
        std::string mood;
        float z;
    };
    // "<moodTag>/<count>/<latest indexing time>" of the embedded sounds on added folders.
    std::string moodState();
    // Each recording's best z per mood over its segments, against the library's statistics.
    std::vector<MoodRow> fieldRecordingMoods(const MoodScorer& scorer, const MoodScorer::Statistics& against);

    // ---- Segments, private (LibraryStoreSegments.cpp) -----------------------
    struct SegmentRow {
        std::int64_t sampleID;
        std::int64_t idx;
        TimeSpan span;
        std::vector<std::uint8_t> embedding;
    };
    struct SegmentCursor {
        std::int64_t id;
        std::int64_t idx;
    };
    std::vector<SegmentRow> segmentRows(std::string_view modelVersion, SegmentCursor after, std::int64_t chunkSize);

    // ---- Sound tags, private (LibraryStoreSoundTags.cpp) --------------------
    std::optional<double> tagDuration(std::int64_t sampleID);
    // Inserts (sample id, name, start, end) and returns the row id this call made.
    std::int64_t insertSpan(std::string_view sql, std::int64_t sampleID, const std::string& name, TimeSpan span);

    // ---- Segment sound labels, private (LibraryStoreSegmentSounds.cpp) ------
    std::string soundsState();

    // ---- Cue import, private (LibraryStoreCues.cpp) -------------------------
    // Makes the stored cues equal to the file's, keeping rows that match.
    void replaceCues(std::int64_t sampleID, const std::vector<FileCue>& fileCues);
};

}  // namespace velk
