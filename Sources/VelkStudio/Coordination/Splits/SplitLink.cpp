// The application model as the host of splitting recordings.

#include "VelkStudio/Coordination/Core/ListTargetsLink.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Core/SoundLink.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Splits/SplitCoordinator.hpp"
#include "VelkStudio/Coordination/Splits/SplitHost.hpp"
#include "VelkStudio/Coordination/Core/AppModelHosts.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"

namespace velk {

class SplitLink final : public ListTargetsLink<SoundLink<SplitHost>> {
public:
    using ListTargetsLink::ListTargetsLink;

    bool loopsPlayback() const override { return model_.playbackStore().mode() == PlaybackMode::loop; }
    std::vector<std::string> rootPaths() const override {
        std::vector<std::string> paths;
        for (const auto& root : model_.libraryData().rootsObserved().untracked()) paths.push_back(root.path);
        return paths;
    }
};

void AppModel::makeSplits() {
    hosts_->splits = std::make_unique<SplitLink>(*this);
    splits_ = std::make_unique<SplitCoordinator>(*hosts_->splits);
}

VELK_AREA_OF(SplitCoordinator, splits)
}  // namespace velk
