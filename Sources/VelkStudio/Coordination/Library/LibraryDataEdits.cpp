#include <exception>
#include <memory>

#include "VelkCore/Features/Library/List/Filtering/LibraryEdit.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/CategoryResolver.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryCategories.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryMoods.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataHost.hpp"

namespace velk {

void LibraryDataCoordinator::mutate(std::int64_t id, const std::function<void(SampleRecord&)>& change) {
    // Every edit moves this, listed or not: a snapshot built meanwhile read
    // the old value and must not be installed.
    ++cache_.editVersion;
    if (sampleByID_.untracked()[id]) {
        sampleByID_.modify([&](SampleTable& table) {
            table.modify(id, [&](SampleRecord& record) {
                change(record);
                // The folder and name categories hold whatever field changed.
                record.resolvedCategory = CategoryResolver::resolvedCategory(record);
            });
        });
    }
    const auto& table = sampleByID_.untracked();
    if (const auto row = table.rowForID(id)) {
        if (const SampleRecord* stored = table.recordAt(*row); stored && *row < cache_.filterColumns.count()) {
            cache_.filterColumns.update(*row, *stored);
        }
        const BitSet& listed = visibleRowSet();
        if (*row < listed.count && listed[*row]) listedRecordChanged(id);
    }
    if (host_.selectionState().selectedIDs().contains(id)) host_.selectionState().invalidateDetail();
}

namespace {

// Database first, memory second, one publication last; the shape every
// applying operation shares.
template <class Item>
bool applyEdit(LibraryDataCoordinator& data, LibraryDataHost& host, const std::vector<Item>& items,
               const std::string& sentence, const std::function<void(LibraryStore&)>& write,
               const std::function<std::int64_t(const Item&)>& idOf,
               const std::function<void(SampleRecord&, const Item&)>& set, LibraryField field) {
    LibraryStore* store = host.store();
    if (!store || items.empty()) return false;
    try {
        write(*store);
    } catch (const DBError& error) {
        host.show(error, sentence);
        return false;
    }
    std::vector<std::int64_t> ids;
    ids.reserve(items.size());
    for (const Item& item : items) {
        data.mutate(idOf(item), [&](SampleRecord& record) { set(record, item); });
        ids.push_back(idOf(item));
    }
    data.apply(LibraryEdit(std::move(ids), field));
    return true;
}

}  // namespace

bool LibraryDataCoordinator::setHidden(const std::vector<std::int64_t>& ids, bool hidden) {
    return applyEdit<std::int64_t>(
        *this, host_, ids, "Could not update the library.",
        [&](LibraryStore& store) { store.sampleQuery().setHidden(ids, hidden); },
        [](const std::int64_t& id) { return id; },
        [hidden](SampleRecord& record, const std::int64_t&) { record.hidden = hidden; }, LibraryField::hidden);
}

bool LibraryDataCoordinator::applyCategories(const std::vector<CategoryChange>& changes) {
    const bool applied = applyEdit<CategoryChange>(
        *this, host_, changes, "Could not save the categories.",
        [&](LibraryStore& store) {
            std::vector<LibraryCategories::ManualCategory> items;
            items.reserve(changes.size());
            for (const auto& change : changes) items.push_back({change.id, change.category});
            store.categories().setManualCategories(items);
        },
        [](const CategoryChange& change) { return change.id; },
        [](SampleRecord& record, const CategoryChange& change) { record.categoryManual = change.category; },
        LibraryField::category);
    if (applied) host_.checkFieldRecordings();
    return applied;
}

bool LibraryDataCoordinator::applyMoods(const std::vector<MoodsChange>& changes) {
    return applyEdit<MoodsChange>(
        *this, host_, changes, "Could not save the moods.",
        [&](LibraryStore& store) {
            std::vector<LibraryMoods::ManualMoods> items;
            items.reserve(changes.size());
            for (const auto& change : changes) items.push_back({change.id, change.moods});
            store.moods().setManualMoods(items);
        },
        [](const MoodsChange& change) { return change.id; },
        [](SampleRecord& record, const MoodsChange& change) { record.setMoodsManual(change.moods); },
        LibraryField::moods);
}

std::string LibraryDataCoordinator::samplesPhrase(std::int64_t count) {
    return Plural::count(count, "%lld sample", "%lld samples");
}

template <class Value>
bool LibraryDataCoordinator::editWithUndo(
    const std::vector<std::int64_t>& ids, const std::function<Value(const SampleRecord&)>& before,
    const std::function<Value(const SampleRecord&)>& after,
    std::function<bool(LibraryDataCoordinator&, const ChangeList<Value>&)> applying,
    const std::function<std::string(std::int64_t)>& name) {
    ChangeList<Value> oldValues;
    ChangeList<Value> newValues;
    const auto& table = sampleByID_.untracked();
    for (const std::int64_t id : ids) {
        const SampleRecord* record = table[id];
        if (!record) continue;
        Value was = before(*record);
        Value will = after(*record);
        if (was == will) continue;
        oldValues.emplace_back(id, std::move(was));
        newValues.emplace_back(id, std::move(will));
    }
    if (newValues.empty() || !applying(*this, newValues)) return false;
    // The steps apply through this coordinator only while the model that
    // owns it lives.
    std::weak_ptr<void> owner = host_.lifetime();
    host_.record(UndoStep{name(static_cast<std::int64_t>(newValues.size())),
                          [this, owner, applying, oldValues] {
                              if (const auto alive = owner.lock()) (void)applying(*this, oldValues);
                          },
                          [this, owner, applying, newValues] {
                              if (const auto alive = owner.lock()) (void)applying(*this, newValues);
                          }});
    return true;
}

template bool LibraryDataCoordinator::editWithUndo<bool>(
    const std::vector<std::int64_t>&, const std::function<bool(const SampleRecord&)>&,
    const std::function<bool(const SampleRecord&)>&,
    std::function<bool(LibraryDataCoordinator&, const ChangeList<bool>&)>,
    const std::function<std::string(std::int64_t)>&);
template bool LibraryDataCoordinator::editWithUndo<std::optional<std::string>>(
    const std::vector<std::int64_t>&, const std::function<std::optional<std::string>(const SampleRecord&)>&,
    const std::function<std::optional<std::string>(const SampleRecord&)>&,
    std::function<bool(LibraryDataCoordinator&, const ChangeList<std::optional<std::string>>&)>,
    const std::function<std::string(std::int64_t)>&);
template bool LibraryDataCoordinator::editWithUndo<std::optional<std::vector<std::string>>>(
    const std::vector<std::int64_t>&,
    const std::function<std::optional<std::vector<std::string>>(const SampleRecord&)>&,
    const std::function<std::optional<std::vector<std::string>>(const SampleRecord&)>&,
    std::function<bool(LibraryDataCoordinator&, const ChangeList<std::optional<std::vector<std::string>>>&)>,
    const std::function<std::string(std::int64_t)>&);

template bool LibraryDataCoordinator::editWithUndo<std::optional<double>>(
    const std::vector<std::int64_t>&, const std::function<std::optional<double>(const SampleRecord&)>&,
    const std::function<std::optional<double>(const SampleRecord&)>&,
    std::function<bool(LibraryDataCoordinator&, const ChangeList<std::optional<double>>&)>,
    const std::function<std::string(std::int64_t)>&);

}  // namespace velk
