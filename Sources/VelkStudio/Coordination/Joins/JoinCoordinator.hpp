#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Music/Join/JoinExporter.hpp"
#include "VelkCore/Features/Music/Join/JoinFlow.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class JoinHost;

// Joining samples: the join sheet's flow, the folder panel, the export off
// the main queue, the library's record of it and the outcome. Main queue only.
class JoinCoordinator {
public:
    static constexpr std::string_view joinFolderPrompt = "Join Here";
    static constexpr std::string_view joinFolderMessage = "Save joined WAV files in this folder";
    static constexpr std::string_view joinCanceledSentence = "Joining canceled. Source files were not changed.";
    static constexpr std::string_view joinLinksFailedSentence =
        "Joined files were saved, but their source links could not be saved. Source files were not changed.";
    static constexpr std::string_view joinFailedSentence =
        "Could not join the samples. Source files were only read, never changed.";

    // What a started join runs off the main queue: the exporter's call.
    using Exporter = std::function<std::vector<JoinedOutput>(
        const std::vector<JoinSource>& sources, const JoinSettings& settings, const std::string& name,
        const std::filesystem::path& folder, const CancelToken* cancel)>;

    explicit JoinCoordinator(JoinHost& host) : host_(host) {}
    // A join still running is stopped and waited for: it uses the library
    // store, which goes right after the coordinator.
    ~JoinCoordinator() {
        cancel();
        if (task) task->wait();
    }
    JoinCoordinator(const JoinCoordinator&) = delete;
    JoinCoordinator& operator=(const JoinCoordinator&) = delete;

    VELK_OBSERVED_LIST()
    // The join sheet's flow, closed at first; observers are told of every change.
    VELK_OBSERVED_FIELD(JoinFlow, flow, setFlow, Notify::always)

    template <class F>
    decltype(auto) modifyFlow(F&& change) {
        return flow_.modify(std::forward<F>(change));
    }

    // The samples the join command acts on: the map's selection while the
    // map shows one, else the list's action targets.
    std::vector<std::int64_t> joinActionTargets() const;
    // Opens the join sheet for these samples, in list order and then the
    // rest in the order given; nothing for fewer than two samples or while
    // a join is closing, choosing a folder or running.
    void openJoin(const std::vector<std::int64_t>& ids);
    // The sheet's presented flag: writing false cancels an open sheet,
    // writing true does nothing.
    bool showJoin() const;
    void setShowJoin(bool show);
    // Once the sheet has gone: asks for the folder when the user confirmed.
    void joinSheetDismissed();
    // Runs a started join into `folder` off the main queue, records it in
    // the library and reports the outcome.
    void startJoining(JoinFlow::Start start, std::filesystem::path folder);
    // The join's folder panel while it is shown.
    const std::optional<FolderPanel>& folderPanel() const { return folderPanel_; }

    // The running join and its cancellation flag; none while idle.
    Task task;
    CancelTokenPtr cancelToken;
    // Stops the running join; it ends with "Joining canceled."
    void cancel() {
        if (task) task->cancel();
        if (cancelToken) cancelToken->cancel();
    }

    // The application's joins: no level matching.
    Exporter exporter = [](const std::vector<JoinSource>& sources, const JoinSettings& settings,
                           const std::string& name, const std::filesystem::path& folder, const CancelToken* cancel) {
        return JoinExporter::exportWithRegions(sources, settings, name, folder, false, cancel);
    };

private:
    struct Outcome;
    void report(const Outcome& outcome);

    JoinHost& host_;
    std::optional<FolderPanel> folderPanel_;
};

VELK_AREA(JoinCoordinator);

}  // namespace velk
