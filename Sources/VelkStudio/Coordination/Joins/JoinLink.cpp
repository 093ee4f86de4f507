// The application model as the host of joins.

#include "VelkCore/Features/Library/List/Filtering/LibraryEdit.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/Coordination/Core/ListTargetsLink.hpp"
#include "VelkStudio/Coordination/Joins/JoinCoordinator.hpp"
#include "VelkStudio/Coordination/Joins/JoinHost.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/AppModelHosts.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"

namespace velk {

class JoinLink final : public ListTargetsLink<ModelLink<JoinHost>> {
public:
    using ListTargetsLink::ListTargetsLink;

    std::optional<SampleTrim> storedTrim(std::int64_t id) const override { return model_.editorState().trim(id); }
    void markJoinedFiles(const JoinedLibrary::PathsByRoot& paths) override {
        auto& data = model_.libraryData();
        data.bumpJoinedLinksRevision();
        const auto ids = JoinedLibrary::joinedIDs(data.libraryRecords(), paths);
        for (const auto id : ids) data.mutate(id, [](SampleRecord& record) { record.isJoined = true; });
        if (!ids.empty()) data.apply(LibraryEdit("", ids, LibraryField::joined | LibraryField::descriptor));
    }
};

void AppModel::makeJoins() {
    hosts_->joins = std::make_unique<JoinLink>(*this);
    joins_ = std::make_unique<JoinCoordinator>(*hosts_->joins);
}

VELK_AREA_OF(JoinCoordinator, joins)
}  // namespace velk
