#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Music/Join/JoinExporter.hpp"
#include "VelkCore/Features/Music/Join/JoinFlow.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

// The join sheet's observable state: the join flow, closed at first, and the
// join that runs. Main queue only.
class JoinState {
public:
    // What a started join runs off the main queue: the exporter's call.
    using Exporter = std::function<std::vector<JoinedOutput>(
        const std::vector<JoinSource>& sources, const JoinSettings& settings, const std::string& name,
        const std::filesystem::path& folder, const CancelToken* cancel)>;

    JoinState() = default;
    // A join still running is stopped and waited for: it uses the library
    // store, which goes right after this state.
    ~JoinState() {
        cancel();
        if (task) task->wait();
    }
    JoinState(const JoinState&) = delete;
    JoinState& operator=(const JoinState&) = delete;

    const JoinFlow& flow() const { return flow_.get(); }
    // One change of the flow; observers are always told.
    template <class F>
    decltype(auto) modifyFlow(F&& change) {
        return flow_.modify(std::forward<F>(change));
    }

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

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const { return {{"flow", &flow_}}; }

private:
    Observed<JoinFlow, Notify::always> flow_;
};

}  // namespace velk
