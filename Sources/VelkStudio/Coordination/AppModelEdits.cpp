/*
 * Applies edits to samples by id, in the database and in memory, and makes them undoable. Hiding,
 * categories and moods go through applyEdit, which writes to the store, changes each record with
 * mutate and then publishes one LibraryEdit for the whole batch. editWithUndo sits above such
 * operations: it collects old and new values, hands the new ones to an applying function and
 * records a step that calls the same function with either list. The order matters, because a
 * failed write must leave memory and the undo history untouched.
 */
#include "VelkStudio/Coordination/AppModel.hpp"

#include <exception>

#include "VelkCore/Features/Library/Library/Filtering/LibraryEdit.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/CategoryResolver.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryCategories.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryMoods.hpp"
#include "VelkCore/Storage/Store/Areas/LibrarySampleQuery.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"

namespace velk {

// Changes one record in memory and brings what is derived from it up to date: category, filter
// columns, listing and detail. It does not write to the database; applyEdit does that beforehand.
// An id without a record changes no record but still moves the edit version.
void AppModel::mutate(std::int64_t id, const std::function<void(SampleRecord&)>& change) {
    // Every edit moves this, listed or not: a snapshot built meanwhile read
    // the old value and must not be installed.
    ++cache_->editVersion;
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
    // Looked up after the change, so the filter columns receive the record with its new category.
    if (const auto row = table.rowForID(id)) {
        // A row beyond the present filter columns is skipped, as there is no entry to update.
        if (const SampleRecord* stored = table.recordAt(*row); stored && *row < cache_->filterColumns.count()) {
            cache_->filterColumns.update(*row, *stored);
        }
        const BitSet& listed = visibleRowSet();
        // The bound is tested first, so a row outside the listed set is never used as an index.
        if (*row < listed.count && listed[*row]) listedRecordChanged(id);
    }
    // The detail of a selected sample was built from the old values.
    if (selectionState().selectedIDs().contains(id)) selectionState().invalidateDetail();
}

namespace {

// Database first, memory second, one publication last; the shape every
// applying operation shares.
template <class Item>
bool applyEdit(AppModel& model, LibraryStore* store, const std::vector<Item>& items, const std::string& sentence,
               const std::function<void(LibraryStore&)>& write, const std::function<std::int64_t(const Item&)>& idOf,
               const std::function<void(SampleRecord&, const Item&)>& set, LibraryField field) {
    // An empty batch counts as not applied, so callers do no follow-up work for it.
    if (!store || items.empty()) return false;
    try {
        // The whole batch is written before any record changes. If the write throws, the error is
        // shown with the sentence and memory keeps the old values.
        write(*store);
    } catch (const std::exception& error) {
        model.show(error, sentence);
        return false;
    }
    std::vector<std::int64_t> ids;
    ids.reserve(items.size());
    for (const Item& item : items) {
        model.mutate(idOf(item), [&](SampleRecord& record) { set(record, item); });
        ids.push_back(idOf(item));
    }
    // One publication for all ids, sent after the last record has changed, so that listeners do
    // not meet a half-applied batch.
    model.apply(LibraryEdit(std::move(ids), field));
    return true;
}

}  // namespace

// The items are the ids themselves, so idOf hands back its argument and every record gets the same
// flag.
bool AppModel::setHidden(const std::vector<std::int64_t>& ids, bool hidden) {
    return applyEdit<std::int64_t>(
        *this, services_->store.get(), ids, "Could not update the library.",
        [&](LibraryStore& store) { store.sampleQuery().setHidden(ids, hidden); }, [](const std::int64_t& id) { return id; },
        [hidden](SampleRecord& record, const std::int64_t&) { record.hidden = hidden; }, LibraryField::hidden);
}

bool AppModel::applyCategories(const std::vector<CategoryChange>& changes) {
    const bool applied = applyEdit<CategoryChange>(
        *this, services_->store.get(), changes, "Could not save the categories.",
        [&](LibraryStore& store) {
            // Converted to the store's own type so that all changes go down in a single call.
            std::vector<LibraryCategories::ManualCategory> items;
            items.reserve(changes.size());
            for (const auto& change : changes) items.push_back({change.id, change.category});
            store.categories().setManualCategories(items);
        },
        [](const CategoryChange& change) { return change.id; },
        [](SampleRecord& record, const CategoryChange& change) { record.categoryManual = change.category; },
        LibraryField::category);
    // Runs only after a successful save, when the records already hold their new categories.
    if (applied) actions_->checkFieldRecordings();
    return applied;
}

bool AppModel::applyMoods(const std::vector<MoodsChange>& changes) {
    return applyEdit<MoodsChange>(
        *this, services_->store.get(), changes, "Could not save the moods.",
        [&](LibraryStore& store) {
            std::vector<LibraryMoods::ManualMoods> items;
            items.reserve(changes.size());
            for (const auto& change : changes) items.push_back({change.id, change.moods});
            // The store and the records are given the same moods; an undo passes the earlier ones
            // through this same path.
            store.moods().setManualMoods(items);
        },
        [](const MoodsChange& change) { return change.id; },
        [](SampleRecord& record, const MoodsChange& change) { record.setMoodsManual(change.moods); },
        LibraryField::moods);
}

std::string AppModel::samplesPhrase(std::int64_t count) {
    return Plural::count(count, "%lld sample", "%lld samples");
}

// Both value lists are built before anything is applied, so an id given twice has the same old
// value in both entries and undo still restores it. Returns false, with no step recorded, when
// nothing would change or the applying function refuses.
template <class Value>
bool AppModel::editWithUndo(const std::vector<std::int64_t>& ids,
                            const std::function<Value(const SampleRecord&)>& before,
                            const std::function<Value(const SampleRecord&)>& after,
                            std::function<bool(AppModel&, const ChangeList<Value>&)> applying,
                            const std::function<std::string(std::int64_t)>& name) {
    ChangeList<Value> oldValues;
    ChangeList<Value> newValues;
    const auto& table = sampleByID_.untracked();
    for (const std::int64_t id : ids) {
        const SampleRecord* record = table[id];
        if (!record) continue;
        Value was = before(*record);
        Value will = after(*record);
        // Unchanged samples are left out. If two of five already have the value, three are applied
        // and the step is named for three.
        if (was == will) continue;
        oldValues.emplace_back(id, std::move(was));
        newValues.emplace_back(id, std::move(will));
    }
    if (newValues.empty() || !applying(*this, newValues)) return false;
    // The recorded step refers to the model weakly: it does not keep the model alive, and does
    // nothing once the model is gone.
    std::weak_ptr<AppModel> owner = weak_from_this();
    undo_->record(UndoStep{name(static_cast<std::int64_t>(newValues.size())),
                    [owner, applying, oldValues] {
                        // Calls the applying function directly instead of editWithUndo, so the
                        // replay is not recorded here as a new step. Its result is ignored.
                        if (const auto model = owner.lock()) (void)applying(*model, oldValues);
                    },
                    [owner, applying, newValues] {
                        if (const auto model = owner.lock()) (void)applying(*model, newValues);
                    }});
    return true;
}

// The template's body is in this source file, so other files can link only against the value types
// instantiated here. A new value type needs its own instantiation.
template bool AppModel::editWithUndo<bool>(const std::vector<std::int64_t>&,
                                           const std::function<bool(const SampleRecord&)>&,
                                           const std::function<bool(const SampleRecord&)>&,
                                           std::function<bool(AppModel&, const ChangeList<bool>&)>,
                                           const std::function<std::string(std::int64_t)>&);
template bool AppModel::editWithUndo<std::optional<std::string>>(
    const std::vector<std::int64_t>&, const std::function<std::optional<std::string>(const SampleRecord&)>&,
    const std::function<std::optional<std::string>(const SampleRecord&)>&,
    std::function<bool(AppModel&, const ChangeList<std::optional<std::string>>&)>,
    const std::function<std::string(std::int64_t)>&);
template bool AppModel::editWithUndo<std::optional<std::vector<std::string>>>(
    const std::vector<std::int64_t>&, const std::function<std::optional<std::vector<std::string>>(const SampleRecord&)>&,
    const std::function<std::optional<std::vector<std::string>>(const SampleRecord&)>&,
    std::function<bool(AppModel&, const ChangeList<std::optional<std::vector<std::string>>>&)>,
    const std::function<std::string(std::int64_t)>&);

// With optionals, two empty values compare as unchanged, while going from empty to 0 is a change
// and gets an undo step.
template bool AppModel::editWithUndo<std::optional<double>>(
    const std::vector<std::int64_t>&, const std::function<std::optional<double>(const SampleRecord&)>&,
    const std::function<std::optional<double>(const SampleRecord&)>&,
    std::function<bool(AppModel&, const ChangeList<std::optional<double>>&)>, const std::function<std::string(std::int64_t)>&);

}  // namespace velk
