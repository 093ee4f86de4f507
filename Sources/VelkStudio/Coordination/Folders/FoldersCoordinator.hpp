#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Library/Relocation/RelocationRecords.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/State/Library/FolderRelocationState.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Coordination/Folders/FolderWatching.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class LibraryFlowHost;

// The library's folders as the user drives them: added, removed, samples
// forgotten, and a moved folder found again. None of it touches an audio
// file: adding records a folder, removing forgets rows, relocating rewrites
// rows. The added folders are kept watched for changes.
class FoldersCoordinator {
public:
    static constexpr const char* backMessage = "Those files are back, so nothing was removed.";

    explicit FoldersCoordinator(LibraryFlowHost& host, FolderWatching::MakeWatcher makeWatcher = nullptr);
    // Waits for background work that holds the store.
    ~FoldersCoordinator();
    FoldersCoordinator(const FoldersCoordinator&) = delete;
    FoldersCoordinator& operator=(const FoldersCoordinator&) = delete;

    VELK_OBSERVED_LIST()
    // The Locate Moved Folder sheet's flow; every write notifies. The flows
    // reach it through the host (LibraryFlowHost::relocation).
    VELK_OBSERVED_FIELD(FolderRelocationState, relocation, setRelocation, Notify::always)
    // The confirmations of removing a folder and of forgetting samples not
    // found; every write notifies. Forgetting reaches its own through the
    // host (LibraryFlowHost::setSampleRemoval).
    VELK_OBSERVED_FIELD(std::optional<RootRemovalRequest>, rootRemoval, setRootRemoval, Notify::always)
    VELK_OBSERVED_FIELD(std::optional<SampleRemovalRequest>, sampleRemoval, setSampleRemoval, Notify::always)

    // ---- Watching ------------------------------------------------------------

    // Watches the current roots anew; stopping lasts until the next restart.
    void restartWatcher();
    void stopWatcher() { watching_.stop(); }
    // How often watching restarted.
    int watcherRestarts() const { return watcherRestarts_; }

    // ---- Adding and removing -------------------------------------------

    void chooseFolder();
    void addFolder(const std::string& path);
    void removeRoot(const RootRecord& root);
    void requestRemoval(const std::vector<std::int64_t>& ids);
    // The confirmation of requestRemoval: only the ids still not found go.
    void forgetSamples(const std::vector<std::int64_t>& ids);

    // The ids, in order, that are known, not found and not on a connected drive.
    std::vector<std::int64_t> removable(const std::vector<std::int64_t>& ids) const;
    // True when no folder is added yet, the welcome was shown and the tour never was.
    bool isFirstRunLibrary() const;

    // ---- Locating a moved folder -----------------------------------------

    bool canLocateFolder() const;
    bool showLocateFolder() const;
    void openLocateFolder(std::optional<std::int64_t> expectedRootID);
    void closeLocateFolder();
    void chooseFolderForRelocation(std::optional<std::int64_t> expectedRootID);
    void chooseRelocationCandidate(const RelocationCandidate& candidate);
    void confirmRelocation();
    void identifyMovedFolder(const std::string& picked, std::optional<std::int64_t> expectedRootID);

    // ---- Sentences --------------------------------------------------------

    static std::string forgottenMessage(std::int64_t count);
    static std::string removeFailedMessage(const RootRecord& root);
    static std::string locatedMessage(const RelocationResult& result);

private:
    void finishRelocation(const RelocationResult& result);
    // Runs one identify or apply step off the main queue as the held
    // relocation task (cancelling the one before) and hands its answer back.
    template <class Result>
    void runRelocationStep(std::function<Result()> work,
                           std::function<void(FoldersCoordinator&, std::optional<Result>, std::exception_ptr)> answer);
    void reclaimFreedPages();
    static RelocationProblem problemFrom(std::exception_ptr error);

    friend class FoldersLink;

    LibraryFlowHost& host_;
    FolderWatching watching_;
    int watcherRestarts_ = 0;
    Task reclaimTask_;
    // Answers posted back check this before they reach a flow that is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

VELK_AREA(FoldersCoordinator);

}  // namespace velk
