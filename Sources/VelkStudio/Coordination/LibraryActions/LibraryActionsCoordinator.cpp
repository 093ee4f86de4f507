// The user's corrections of what the library knows about samples: hiding,
// categories, moods and tempo.

#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"

#include <exception>
#include <unordered_set>

#include "VelkCore/Features/Library/List/Filtering/LibraryEdit.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryCategories.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryDerivations.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegments.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsHost.hpp"

namespace velk {

namespace {

using OptionalText = LibraryActionsHost::OptionalText;
using OptionalMoods = LibraryActionsHost::OptionalMoods;
// The same type as the vector of pairs the header spells out for applyHidden, where
// LibraryActionsHost is only declared.
template <class Value>
using ChangeList = LibraryActionsHost::ChangeList<Value>;

// The properties panel's one-sample writes: false without a library or when
// the write fails, which is shown.
bool writeOne(LibraryActionsHost& host, const std::function<void(LibraryStore&)>& write, const std::string& sentence) {
    LibraryStore* store = host.store();
    if (!store) return false;
    try {
        // Only Error is turned into a shown message; an exception of another type passes through
        // to the caller.
        write(*store);
    } catch (const Error& error) {
        host.show(error, sentence);
        return false;
    }
    return true;
}

}  // namespace

// The count is known only once the edit has compared the samples, so the name is built by a
// function called later. With the prefix "Hide " and a count of 3 it gives "Hide " followed by
// samplesPhrase(3). The function holds `this`, so it must not be called after the coordinator is
// gone.
std::function<std::string(std::int64_t)> LibraryActionsCoordinator::stepName(std::string prefix,
                                                                             std::string suffix) const {
    return [this, prefix = std::move(prefix), suffix = std::move(suffix)](std::int64_t count) {
        std::string name = prefix;
        name += host_.samplesPhrase(count);
        name += suffix;
        return name;
    };
}

// Every pair of one list carries the same flag.
bool LibraryActionsCoordinator::applyHidden(const ChangeList<bool>& changes) {
    // The flag is read from the first pair below, which an empty list does not have.
    if (changes.empty()) return false;
    std::vector<std::int64_t> ids;
    ids.reserve(changes.size());
    for (const auto& change : changes) ids.push_back(change.first);
    // One flag stands for the whole list because hide and unhide give each sample the same new
    // value. It holds for the old values too: the edit keeps pairs whose two values differ, and
    // with a bool the old one is then the opposite for each of them.
    return host_.setHidden(ids, changes.front().second);
}

void LibraryActionsCoordinator::hide(const std::vector<std::int64_t>& ids) {
    // The spelled-out Read<bool> settles which editWithUndo overload is called.
    const bool applied = host_.editWithUndo(
        ids, LibraryActionsHost::Read<bool>([](const SampleRecord& record) { return record.hidden; }),
        [](const SampleRecord&) { return true; },
        [this](const ChangeList<bool>& changes) { return applyHidden(changes); }, stepName("Hide "));
    if (!applied) return;
    // Every given id counts here, hidden before or not: the focus must not
    // stay on a sample the user just asked to hide.
    const std::unordered_set<std::int64_t> given(ids.begin(), ids.end());
    if (const auto focused = host_.selectedID(); focused && given.contains(*focused)) host_.clearFocus();
    host_.duplicatesHid(given);
}

// The result is dropped because nothing follows the edit here: unlike hide, this leaves the focus
// and the duplicate groups alone.
void LibraryActionsCoordinator::unhide(const std::vector<std::int64_t>& ids) {
    (void)host_.editWithUndo(
        ids, LibraryActionsHost::Read<bool>([](const SampleRecord& record) { return record.hidden; }),
        [](const SampleRecord&) { return false; },
        [this](const ChangeList<bool>& changes) { return applyHidden(changes); }, stepName("Show "));
}

// `category` is captured by reference in the function giving the new value, so that function may
// run only during the editWithUndo call. The applying function can be kept for undo, and holds
// nothing but `this`.
void LibraryActionsCoordinator::setCategory(const std::vector<std::int64_t>& ids,
                                            const std::optional<std::string>& category) {
    std::string prefix;
    if (category) {
        prefix = "Set Category to ";
        prefix += SoundCategories::displayName(*category);
        prefix += " for ";
    } else {
        prefix = "Use Automatic Category for ";
    }
    (void)host_.editWithUndo(
        ids, LibraryActionsHost::Read<OptionalText>([](const SampleRecord& record) { return record.categoryManual; }),
        [&category](const SampleRecord&) { return category; },
        [this](const ChangeList<OptionalText>& changes) { return host_.applyCategories(changes); },
        stepName(std::move(prefix)));
}

void LibraryActionsCoordinator::setCategory(std::int64_t id, const std::optional<std::string>& category) {
    if (!writeOne(host_, [&](LibraryStore& store) { store.categories().setManualCategory(id, category); },
                  "Could not save the category."))
        return;
    // Reached only after the write succeeded, so a failed write leaves the record in memory as it
    // was.
    host_.mutate(id, [&](SampleRecord& record) { record.categoryManual = category; });
    checkFieldRecordings();
    host_.apply(LibraryEdit({id}, LibraryField::category));
}

// The old value is the manual moods, but `transform` starts from the shown ones. A sample with
// detected moods and no manual ones therefore counts as changed even when `transform` returns its
// input: none becomes a manual list with the same words.
void LibraryActionsCoordinator::changeMoods(
    const std::vector<std::int64_t>& ids, const std::string& name,
    const std::function<std::optional<std::vector<std::string>>(const std::vector<std::string>&)>& transform) {
    std::string suffix = name;
    suffix += " for ";
    (void)host_.editWithUndo(
        ids, LibraryActionsHost::Read<OptionalMoods>([](const SampleRecord& record) { return record.moodsManual(); }),
        [&transform](const SampleRecord& record) {
            OptionalMoods moods = transform(record.moods());
            // Sorted before the edit compares old and new, so a mere difference in order from a
            // list kept in vocabulary order is no change. None passes through as it is; an empty
            // list is a value and differs from none.
            if (moods) moods = SoundMoods::sorted(std::move(*moods));
            return moods;
        },
        [this](const ChangeList<OptionalMoods>& changes) { return host_.applyMoods(changes); },
        stepName(std::move(suffix)));
}

// Follows the order of the one-sample category edit, without the check of field recordings, which
// belongs to categories.
void LibraryActionsCoordinator::setBPM(std::int64_t id, std::optional<double> bpm) {
    if (!writeOne(host_, [&](LibraryStore& store) { store.derivations().setManualBPM(id, bpm); },
                  "Could not save the tempo."))
        return;
    host_.mutate(id, [&](SampleRecord& record) { record.bpmManual = bpm; });
    host_.apply(LibraryEdit({id}, LibraryField::bpm));
}

void LibraryActionsCoordinator::checkFieldRecordings() {
    LibraryStore* store = host_.store();
    if (!store) return;
    std::int64_t sentBack = 0;
    try {
        sentBack = store->segments().markFieldRecordingsStale();
    } catch (const Error& error) {
        Log::goingPast(Log::storage(),
                       "Field recordings were not sent back for analysis; the category is saved and the next full "
                       "pass catches up",
                       error);
        return;
    }
    // With nothing sent back there is no work for a pass, so none is started.
    if (sentBack > 0) host_.startIndexing(IndexingSchedule::Scan::none());
}

}  // namespace velk
