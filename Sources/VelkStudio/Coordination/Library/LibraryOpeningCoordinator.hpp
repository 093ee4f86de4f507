#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkCore/Support/State/Signal.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class Preferences;
class LibraryStore;

class LibraryDataCoordinator;
class LibraryOpeningHost;
struct AnalysisSnapshot;
struct ClusterRows;
struct LibraryCache;
struct LibrarySnapshot;

// Opening the library off the main queue, and the library snapshots that
// fill its data: one build at a time, the newest request winning, none
// installed over a record edit it did not see.
class LibraryOpeningCoordinator {
public:
    LibraryOpeningCoordinator(LibraryOpeningHost& host, LibraryDataCoordinator& data, LibraryCache& cache,
                              std::filesystem::path dataFolder, std::vector<std::string> arguments);
    LibraryOpeningCoordinator(const LibraryOpeningCoordinator&) = delete;
    LibraryOpeningCoordinator& operator=(const LibraryOpeningCoordinator&) = delete;

    // A build's result on its way back to the main queue: the snapshot, or
    // the error's sentence.
    struct SnapshotOutcome {
        std::shared_ptr<LibrarySnapshot> snapshot;
        std::optional<std::string> message;
    };

    // The seed of the analyzer's random choices (projection, groups, layout).
    static constexpr std::uint64_t analyzerSeed = 42;
    // Cue edits are written into their files this long after the last one.
    static constexpr double cueSyncDelaySeconds = 0.8;
    // The range of the map's group count; a stored count outside it (the
    // library file may come from a restore) is clamped into it.
    static constexpr int minClusterCount = 2;
    static constexpr int maxClusterCount = 24;
    // The stored "cluster_k" text as a group count: a base-10 whole number
    // with an optional sign, clamped; none for anything else.
    static std::optional<int> storedClusterCount(const std::optional<std::string>& text);
    // The argument after the first "--add-folder"; none without one or when
    // it is the last argument.
    static std::optional<std::string> addFolderArgument(const std::vector<std::string>& arguments);

    // Opens the library unless an open holds the claim or it is open.
    void bootstrap();
    // True exactly once per successful opening: when the first snapshot
    // completes the open claim.
    bool endOpenWithFirstSnapshot();

    // Asks for a new snapshot; at most one build runs, and requests made
    // meanwhile collapse into one. Nothing without an open store.
    void reloadSamples(bool refreshing);
    // Calls `then` once the reloads asked for so far are over (shown or
    // failed): at once when no build runs.
    void afterReloads(std::function<void()> then);
    void startSnapshot(std::int64_t generation);
    void finishSnapshot(std::int64_t generation, std::int64_t version, SnapshotOutcome outcome);
    // Installs a snapshot in one step and refilters.
    void applySnapshot(LibrarySnapshot snapshot);
    // Loads the map's analysis of `modelVersion` in the background; the
    // newest request wins.
    void loadAnalysisSnapshotAsync(std::string modelVersion);

    // The map's analysis of the open library and the group of each of its
    // rows; both stay until replaced (every assignment notifies).
    using Analysis = std::shared_ptr<const AnalysisSnapshot>;
    using Groups = std::shared_ptr<const ClusterRows>;
    VELK_OBSERVED_LIST()
    VELK_OBSERVED_FIELD(Analysis, snapshot, setSnapshot, Notify::always)
    VELK_OBSERVED_FIELD(Groups, clusterRows, setClusterRows, Notify::always)

    // The open library's file check has reported (writes admitted, or
    // frozen with the reason told) and what waited for it has begun.
    bool writesAdmitted() const { return writesAdmitted_; }
    // Calls `then` on the main queue once the open library's writes are
    // admitted: at once when they are. The library is shown while its file
    // is checked; the writes the window's thread starts by itself wait here,
    // as a write on that thread is refused until the check reports.
    void afterWritesAdmitted(std::function<void()> then);

    // A library snapshot was installed.
    bool hasLibrarySnapshot() const { return hasLibrarySnapshot_; }
    // The library is listed and its file's check has reported, so what the
    // window's thread writes is no longer refused.
    bool isListedAndWritable() const { return hasLibrarySnapshot_ && writesAdmitted_; }
    // How often the library was opened.
    int libraryOpens() const { return libraryOpens_; }
    // Emitted once the library could not be opened, with the reason.
    Signal<const std::string&> openFailed;

private:
    struct OpenedLibrary;
    // Everything the opening reads from disk, and the folder named at launch
    // added as a root.
    static std::shared_ptr<OpenedLibrary> readLibrary(const std::optional<std::filesystem::path>& dataFolder,
                                                      Preferences& defaults,
                                                      const std::optional<std::string>& addFolder);
    void openLibrary();
    void finishOpening(std::shared_ptr<OpenedLibrary> opened, std::optional<std::string> problem,
                       std::optional<std::string> sentence);
    // The sentence naming why the library did not open and what to do; none
    // when only the generic one fits. Off the main queue (it reads the disk).
    static std::optional<std::string> openingFailureSentence(const std::optional<std::filesystem::path>& dataFolder,
                                                             const std::exception& error);
    static std::filesystem::path backupsFolder(const std::filesystem::path& library);
    // The first statement that finds the file damaged has frozen writes; the
    // user is told, with the newest backup.
    void watchForDamage(LibraryStore& store);
    void registerTerminateObservers();
    // Asks the check of `store`'s file to tell the main queue when it reports.
    void followFileCheck(LibraryStore& store);
    void fileCheckReported(const LibraryStore* store);

    LibraryOpeningHost& host_;
    LibraryDataCoordinator& data_;
    LibraryCache& cache_;
    std::filesystem::path dataFolder_;  // empty: the user's
    std::vector<std::string> arguments_;
    bool hasLibrarySnapshot_ = false;
    int libraryOpens_ = 0;
    std::vector<std::function<void()>> afterReloads_;
    bool writesAdmitted_ = false;
    std::vector<std::function<void()>> afterAdmission_;
};

VELK_AREA(LibraryOpeningCoordinator);

}  // namespace velk
