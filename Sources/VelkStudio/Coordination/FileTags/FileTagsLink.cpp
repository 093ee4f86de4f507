// The application model as the host of file tags and regular samples.

#include "VelkCore/Features/Search/SegmentIndex.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Core/RecordEditLink.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/FileTags/FileTagsCoordinator.hpp"
#include "VelkStudio/Coordination/FileTags/FileTagsHost.hpp"

namespace velk {

class FileTagsLink final : public RecordEditLink<FileTagsHost> {
public:
    using RecordEditLink::RecordEditLink;

    bool isDriveSample(std::int64_t id) const override { return model_.cache().usbSampleIDs.contains(id); }
    EditorState& editorState() override { return model_.editorState(); }
    FieldState& fieldState() override { return model_.fieldState(); }
    void invalidateSegments() override {
        if (model_.services().segmentCache) model_.services().segmentCache->invalidate();
    }
};

// Reaches the store and the library's records only when asked.
VELK_MADE_AREA(FileTagsCoordinator, 4, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<FileTagsCoordinator>(std::make_unique<FileTagsLink>(model));
})

}  // namespace velk
