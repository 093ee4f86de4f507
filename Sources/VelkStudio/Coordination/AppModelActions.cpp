// The user's corrections of what the library knows about samples: hiding,
// categories, moods and tempo.

#include <exception>
#include <unordered_set>

#include "VelkCore/Features/Library/Library/Filtering/LibraryEdit.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryCategories.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryDerivations.hpp"
#include "VelkCore/Storage/Store/Areas/LibrarySegments.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"

namespace velk {

namespace {

using OptionalText = std::optional<std::string>;
using OptionalMoods = std::optional<std::vector<std::string>>;

// Two roads lead a correction into the library. List edits go through editWithUndo, which is given
// a reader for the present value, a function for the new one, an applier for the resulting change
// list and a name for the undo step. The one-sample edits write through writeOne, then copy the
// value into the loaded record with mutate and announce the field with apply; they record no undo
// step here. That order matters: a failed write returns before mutate, so the loaded record does
// not show a value the store refused.
std::vector<std::int64_t> idsOf(const AppModel::ChangeList<bool>& changes) {
    std::vector<std::int64_t> ids;
    ids.reserve(changes.size());
    for (const auto& change : changes) ids.push_back(change.first);
    return ids;
}

// Every pair of one list carries the same flag.
bool applyHidden(AppModel& model, const AppModel::ChangeList<bool>& changes) {
    // The empty check has to come first, because front() on an empty vector is undefined. An empty
    // list counts as not applied.
    return !changes.empty() && model.setHidden(idsOf(changes), changes.front().second);
}

// The name is put together only when the count is known. The returned function owns both text
// parts, so it can outlive the caller's strings; with "Hide " and a count of 3 it gives "Hide "
// followed by samplesPhrase(3).
std::function<std::string(std::int64_t)> stepName(std::string prefix, std::string suffix = {}) {
    return [prefix = std::move(prefix), suffix = std::move(suffix)](std::int64_t count) {
        std::string name = prefix;
        name += AppModel::samplesPhrase(count);
        name += suffix;
        return name;
    };
}

// The properties panel's one-sample writes: false without a library or when
// the write fails, which is shown.
bool writeOne(AppModel& model, const std::function<void(LibraryStore&)>& write, const std::string& sentence) {
    LibraryStore* store = model.services().store.get();
    if (!store) return false;
    try {
        write(*store);
    } catch (const std::exception& error) {
        model.show(error, sentence);
        return false;
    }
    return true;
}

}  // namespace

// Focus and duplicate search are touched only after editWithUndo reports success; otherwise both
// stay as they were.
void AppModel::hide(const std::vector<std::int64_t>& ids) {
    const bool applied = editWithUndo<bool>(
        ids, [](const SampleRecord& record) { return record.hidden; },
        [](const SampleRecord&) { return true; }, applyHidden, stepName("Hide "));
    if (!applied) return;
    // Every given id counts here, hidden before or not: the focus must not
    // stay on a sample the user just asked to hide.
    const std::unordered_set<std::int64_t> given(ids.begin(), ids.end());
    if (const auto focused = selectionState().selectedID(); focused && given.contains(*focused))
        select(std::nullopt, false, false, false);
    // The search gets the whole given set too, not just the samples whose flag changed.
    duplicateSearch_.modify([&](DuplicateSearch& search) { search.hid(given); });
}

// The counterpart of hide, through the same applier with the flag false. Nothing depends on the
// outcome, so it is dropped, and the focus stays where it is.
void AppModel::unhide(const std::vector<std::int64_t>& ids) {
    (void)editWithUndo<bool>(
        ids, [](const SampleRecord& record) { return record.hidden; },
        [](const SampleRecord&) { return false; }, applyHidden, stepName("Show "));
}

// An empty category removes the manual choice instead of setting one, and the step name says so.
// The applier captures nothing and takes the model as an argument, so it keeps no reference to
// this call's parameters.
void AppModel::setCategory(const std::vector<std::int64_t>& ids, const std::optional<std::string>& category) {
    std::string prefix;
    if (category) {
        prefix = "Set Category to ";
        prefix += SoundCategories::displayName(*category);
        prefix += " for ";
    } else {
        prefix = "Use Automatic Category for ";
    }
    (void)editWithUndo<OptionalText>(
        ids, [](const SampleRecord& record) { return record.categoryManual; },
        [&category](const SampleRecord&) { return category; },
        [](AppModel& model, const ChangeList<OptionalText>& changes) {
            std::vector<CategoryChange> items;
            items.reserve(changes.size());
            for (const auto& [id, value] : changes) items.push_back({id, value});
            return model.applyCategories(items);
        },
        stepName(std::move(prefix)));
}

void AppModel::setCategory(std::int64_t id, const std::optional<std::string>& category) {
    if (!writeOne(*this, [&](LibraryStore& store) { store.categories().setManualCategory(id, category); },
                  "Could not save the category."))
        return;
    mutate(id, [&](SampleRecord& record) { record.categoryManual = category; });
    // A changed category can alter which samples count as field recordings, so this check follows
    // the saved category.
    checkFieldRecordings();
    apply(LibraryEdit({id}, LibraryField::category));
}

// The transform starts from the moods the record shows, while the value kept for undo is
// moodsManual(). Undoing on a sample without manual moods therefore brings back "none", not a
// fixed copy of the moods it showed.
void AppModel::changeMoods(
    const std::vector<std::int64_t>& ids, const std::string& name,
    const std::function<std::optional<std::vector<std::string>>(const std::vector<std::string>&)>& transform) {
    std::string suffix = name;
    suffix += " for ";
    (void)editWithUndo<OptionalMoods>(
        ids, [](const SampleRecord& record) { return record.moodsManual(); },
        [&transform](const SampleRecord& record) {
            OptionalMoods moods = transform(record.moods());
            // Sorting makes the stored order independent of the order in which moods were picked.
            // An empty optional skips it and stays empty.
            if (moods) moods = SoundMoods::sorted(std::move(*moods));
            return moods;
        },
        [](AppModel& model, const ChangeList<OptionalMoods>& changes) {
            std::vector<MoodsChange> items;
            items.reserve(changes.size());
            for (const auto& [id, value] : changes) items.push_back({id, value});
            return model.applyMoods(items);
        },
        stepName(std::move(suffix)));
}

// An empty bpm clears the manual tempo, in the store and in the loaded record alike.
void AppModel::setBPM(std::int64_t id, std::optional<double> bpm) {
    if (!writeOne(*this, [&](LibraryStore& store) { store.derivations().setManualBPM(id, bpm); }, "Could not save the tempo."))
        return;
    mutate(id, [&](SampleRecord& record) { record.bpmManual = bpm; });
    apply(LibraryEdit({id}, LibraryField::bpm));
}

void AppModel::checkFieldRecordings() {
    LibraryStore* store = services_->store.get();
    if (!store) return;
    std::int64_t sentBack = 0;
    try {
        sentBack = store->segments().markFieldRecordingsStale();
    } catch (const std::exception&) {
        // The category itself is saved; the next full pass catches up.
        return;
    }
    // Only marks in the store changed, not files, so the pass is started without a scan, and not
    // at all when nothing was marked.
    if (sentBack > 0) startIndexing(IndexingSchedule::Scan::none());
}

}  // namespace velk
