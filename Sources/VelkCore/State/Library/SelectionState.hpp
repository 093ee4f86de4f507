#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Library/List/Table/SelectionSummary.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

// The user's selection of samples: the selected set, the focused sample, the
// map's selection and a cached detail of the selected records. Main thread.
class SelectionState {
public:
    using IDs = std::set<std::int64_t>;

    // The selected records that could be resolved, by id, with their summary.
    // The records are rows of a table whose chunks they share: selecting all
    // of a large library copies no record.
    struct Detail {
        SampleRowList records;
        SelectionSummary summary;

        Detail() = default;
        // Sorts the rows by their records' ids.
        explicit Detail(SampleRowList rows);
        // Records of its own, in a table made for them.
        explicit Detail(std::vector<SampleRecord> records);

        const SampleRowList& selectedRecords() const { return records; }
        std::vector<std::int64_t> selectedIDs() const;
        const SelectionSummary& selectionSummary() const { return summary; }

        // Equal records, element by element, and equal summaries.
        bool operator==(const Detail& other) const;
    };

    explicit SelectionState(IDs ids = {}, std::optional<std::int64_t> selectedID = std::nullopt);

    const IDs& ids() const { return ids_.get(); }
    std::int64_t revision() const { return revision_.get(); }
    std::optional<std::int64_t> selectedID() const { return selectedID_.get(); }
    bool isEmpty() const { return ids().empty(); }
    const IDs& selectedIDs() const { return ids(); }
    const std::vector<std::int64_t>& mapSelectionIDs() const { return mapSelection_.get(); }

    // Which samples a sample action applies to: with fewer than two selected,
    // the focused one alone (or none); otherwise every selected id.
    std::vector<std::int64_t> actionTargets() const;
    // Built once per change of the selection or its records from the rows of
    // `table` that hold selected ids, sharing the table's records.
    const Detail& detail(const SampleTable& table);
    // The same from records `resolve` hands out (none for an id it no longer
    // knows), each copied into the detail.
    const Detail& detail(const std::function<std::optional<SampleRecord>(std::int64_t)>& resolve);
    // The detail already built, if any; it stays the same object, unchanged,
    // while the revision does.
    const Detail* builtDetail() const {
        const auto& cached = cachedDetail_.untracked();
        return cached ? &*cached : nullptr;
    }

    void setIDs(IDs ids);
    void setSelection(IDs ids) { setIDs(std::move(ids)); }
    void keepOnly(const IDs& keep);
    void remove(const IDs& gone);
    void select(std::optional<std::int64_t> id);
    void setSelectedID(std::optional<std::int64_t> id) { selectedID_.set(id); }
    void setMapSelection(std::vector<std::int64_t> ids) { mapSelection_.set(std::move(ids)); }
    // The selected records changed: the detail is rebuilt by its next reader.
    void invalidateDetail();

    // Each observable field by name, for observers that name what changed.
    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const;

private:
    void changeIDs(const std::function<void(IDs&)>& change, bool inPlace);
    void bumpRevision();

    Observed<IDs> ids_;
    Observed<std::int64_t> revision_;
    Observed<std::optional<Detail>> cachedDetail_;
    Observed<std::optional<std::int64_t>> selectedID_;
    Observed<std::vector<std::int64_t>> mapSelection_;
};

}  // namespace velk
