#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Audio/ML/Hub/ModelDownloads.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

// The download side of the model packs: the signed list, the packs being
// downloaded and a revision raised by every install and removal, so readers
// of installed-pack facts ask the store again. Main thread only.
class ModelDownloadState {
public:
    // One running batch: its token ends the running install and stops the
    // batch before its next pack.
    struct BatchTask {
        CancelTokenPtr token = CancelToken::make();
        Task running;
    };

    const ManifestState& list() const { return list_.get(); }
    void setList(ManifestState list) { list_.set(std::move(list)); }
    const ModelDownloads& downloads() const { return downloads_.get(); }
    void setDownloads(ModelDownloads downloads) { downloads_.set(std::move(downloads)); }
    std::int64_t revision() const { return revision_.get(); }
    void setRevision(std::int64_t revision) { revision_.set(revision); }
    void raiseRevision() { revision_.set(revision_.untracked() + 1); }

    // The list to show: a loading or failed reload still answers the earlier one.
    std::optional<ModelManifest> manifest() const { return list().manifest(); }
    std::optional<std::string> manifestError() const { return list().error(); }
    bool isLoadingManifest() const { return list().isLoading(); }
    const std::map<std::string, ModelDownloads::Item>& items() const { return downloads().items(); }
    bool isWorking() const { return downloads().isWorking(); }

    // Not observed: the running work.
    std::map<int, BatchTask> tasks;
    Task listTask;

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const {
        return {{"list", &list_}, {"downloads", &downloads_}, {"revision", &revision_}};
    }

private:
    Observed<ManifestState> list_;
    Observed<ModelDownloads> downloads_;
    Observed<std::int64_t> revision_{0};
};

}  // namespace velk
