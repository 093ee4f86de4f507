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
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"

namespace velk {

class LibraryFlowHost;

// The library's folders as the user drives them: added, removed, samples
// forgotten, and a moved folder found again. None of it touches an audio
// file: adding records a folder, removing forgets rows, relocating rewrites
// rows.
class FolderFlows {
public:
    static constexpr const char* backMessage = "Those files are back, so nothing was removed.";

    explicit FolderFlows(LibraryFlowHost& host);
    // Waits for background work that holds the store.
    ~FolderFlows();
    FolderFlows(const FolderFlows&) = delete;
    FolderFlows& operator=(const FolderFlows&) = delete;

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
                           std::function<void(FolderFlows&, std::optional<Result>, std::exception_ptr)> answer);
    void reclaimFreedPages();
    static RelocationProblem problemFrom(std::exception_ptr error);

    LibraryFlowHost& host_;
    Task reclaimTask_;
    // Answers posted back check this before they reach a flow that is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velk
