// The application model as the host of joins.

#include "VelkCore/Features/Library/List/Filtering/LibraryEdit.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/Coordination/Core/ListTargetsLink.hpp"
#include "VelkStudio/Coordination/Joins/JoinCoordinator.hpp"
#include "VelkStudio/Coordination/Joins/JoinHost.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"

namespace velk {

class JoinLink final : public ListTargetsLink<ModelLink<JoinHost>> {
public:
    using ListTargetsLink::ListTargetsLink;

    std::optional<SampleTrim> storedTrim(std::int64_t id) const override { return model_.editorState().trim(id); }
    void markJoinedFiles(const JoinedLibrary::PathsByRoot& paths) override {
        auto& data = area<LibraryDataCoordinator>(model_);
        data.bumpJoinedLinksRevision();
        const auto ids = JoinedLibrary::joinedIDs(data.libraryRecords(), paths);
        for (const auto id : ids) data.mutate(id, [](SampleRecord& record) { record.isJoined = true; });
        if (!ids.empty()) data.apply(LibraryEdit("", ids, LibraryField::joined | LibraryField::descriptor));
    }
};

// Made after the earlier areas, as the root made it; it waits for a running
// join, which uses the store, when it goes.
VELK_MADE_AREA(JoinCoordinator, 140, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<JoinCoordinator>(std::make_unique<JoinLink>(model));
})

}  // namespace velk
