#pragma once

// Included only by the model's own adaptor sources, as ModelLink.hpp.

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace velk {

// The model's answers to what the areas working on the samples the user
// picked (joins, splits) ask of the list and the map: `Link` is the area's
// ModelLink or SoundLink.
template <class Link>
class ListTargetsLink : public Link {
public:
    using Link::Link;

    std::vector<const SampleRecord*> recordsListedFirst(const std::vector<std::int64_t>& ids) const override {
        const std::unordered_set<std::int64_t> wanted(ids.begin(), ids.end());
        const SampleTable& table = area<LibraryDataCoordinator>(this->model_).sampleByIDObserved().untracked();
        std::unordered_set<std::int64_t> taken;
        std::vector<const SampleRecord*> records;
        for (const std::int32_t row : area<LibraryDataCoordinator>(this->model_).visibleRowsObserved().untracked()) {
            const SampleRecord* record = table.recordAt(row);
            if (record && wanted.contains(record->id) && taken.insert(record->id).second) records.push_back(record);
        }
        for (const auto id : ids) {
            const SampleRecord* record = table[id];
            if (record && taken.insert(id).second) records.push_back(record);
        }
        return records;
    }
    std::optional<std::vector<std::int64_t>> shownMapSelection() const override {
        const auto& selection = this->model_.selectionState();
        if (this->model_.library().viewMode() == ViewMode::map && !selection.mapSelectionIDs().empty())
            return selection.mapSelectionIDs();
        return std::nullopt;
    }
    std::vector<std::int64_t> listActionTargets() const override {
        return this->model_.selectionState().actionTargets();
    }
};

}  // namespace velk
