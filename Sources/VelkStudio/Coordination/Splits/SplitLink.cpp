// The application model as the host of splitting recordings.

#include "VelkStudio/Coordination/Core/ListTargetsLink.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Core/SoundLink.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Splits/SplitCoordinator.hpp"
#include "VelkStudio/Coordination/Splits/SplitHost.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"

namespace velk {

class SplitLink final : public ListTargetsLink<SoundLink<SplitHost>> {
public:
    using ListTargetsLink::ListTargetsLink;

    bool loopsPlayback() const override { return model_.playbackStore().mode() == PlaybackMode::loop; }
    std::vector<std::string> rootPaths() const override {
        std::vector<std::string> paths;
        for (const auto& root : area<LibraryDataCoordinator>(model_).rootsObserved().untracked())
            paths.push_back(root.path);
        return paths;
    }
};

// Reaches the player, the library and the store only while a recording is split.
VELK_MADE_AREA(SplitCoordinator, 7, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<SplitCoordinator>(std::make_unique<SplitLink>(model));
})

}  // namespace velk
