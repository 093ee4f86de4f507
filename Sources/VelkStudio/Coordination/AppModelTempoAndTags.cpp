// The inspector's actions on several samples: user tempo and user tags,
// each change one named undo step.

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "VelkCore/Features/Library/Library/Filtering/LibraryEdit.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryTags.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Text/LocalizedCompare.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/TagName.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"

namespace velk {

namespace {

// Changes the user tempo and tags of several samples in the store and in the loaded records, and
// records how to take the change back. addTag and removeTag first narrow the ids to the samples
// the change would alter, using this comparison that ignores case, and then call applyTag. Undo
// and redo call applyTag as well; it records no step itself, so going back and forth adds none.
bool hasTag(const SampleRecord& record, const std::string& tag) {
    return std::any_of(record.tags.begin(), record.tags.end(),
                       [&](const std::string& held) { return UnicodeText::equalIgnoringCase(held, tag); });
}

}  // namespace

// Without a value the user tempo is cleared. editWithUndo is given the way to read the old value,
// the new value, the way to write a list of changes, and the step's name for a count of samples.
void AppModel::setBPM(const std::vector<std::int64_t>& ids, std::optional<double> bpm) {
    std::string name = "Use Detected Tempo for ";
    // A whole number is written without decimals and any other with one, so 120.0 reads "120" and
    // 98.46 reads "98.5".
    if (bpm) {
        // Fixed formats, never the locale's: "120", "98.5".
        name = "Set Tempo to " + NumberText::fixed(*bpm, std::round(*bpm) == *bpm ? 0 : 1) + " for ";
    }
    (void)editWithUndo<std::optional<double>>(
        ids, [](const SampleRecord& record) { return record.bpmManual; },
        [bpm](const SampleRecord&) { return bpm; },
        [](AppModel& model, const ChangeList<std::optional<double>>& changes) { return model.applyBPMs(changes); },
        [name](std::int64_t count) { return name + samplesPhrase(count); });
}

// Writes the store first and the loaded records after it, so an error in the store leaves the
// records as they were. Returns the name that was used, or nothing if the change did not happen.
std::optional<std::string> AppModel::applyTag(const std::string& text, const std::vector<std::int64_t>& ids, bool add) {
    LibraryStore* store = services_->store.get();
    if (!store) return std::nullopt;
    std::string name;
    try {
        if (add) {
            const auto stored = store->tags().addTag(text, ids);
            if (!stored) return std::nullopt;
            name = *stored;
        } else {
            // Looked up before the removal, while the store can still match the text to its own
            // spelling. A text it does not know is used as it is.
            name = store->tags().canonicalTag(text).value_or(text);
            store->tags().removeTag(text, ids);
        }
    } catch (const std::exception& error) {
        show(error, "Could not save the tag.");
        return std::nullopt;
    }
    for (const std::int64_t id : ids)
        mutate(id, [&](SampleRecord& record) {
            // The name is appended without a search for it, so the ids must be samples that do not
            // have the tag yet. addTag filters for that, and the undo of a removal names just the
            // samples that had it.
            if (add) {
                record.tags.push_back(name);
                // Puts the new name in its place regardless of case: "rain" added to "birds" and
                // "Water" ends up between them.
                std::stable_sort(record.tags.begin(), record.tags.end(), [](const auto& a, const auto& b) {
                    return localizedCaseInsensitiveCompare(a, b) < 0;
                });
            } else {
                std::erase_if(record.tags, [&](const std::string& held) { return UnicodeText::equalIgnoringCase(held, name); });
            }
        });
    apply(LibraryEdit(ids, LibraryField::tag));
    return name;
}

void AppModel::addTag(const std::string& text, const std::vector<std::int64_t>& ids) {
    const std::string clean = TagName::clean(text);
    // Text with nothing left after cleaning adds no tag and records no step.
    if (clean.empty()) return;
    std::vector<std::int64_t> targets;
    const SampleTable& table = sampleByID();
    // Unknown ids and samples that already have the tag are left out. If two of five have it,
    // three are tagged, the step says three, and undo leaves the tag on the other two.
    for (const std::int64_t id : ids)
        if (const SampleRecord* record = table[id]; record && !hasTag(*record, clean)) targets.push_back(id);
    if (targets.empty()) return;
    const auto name = applyTag(clean, targets, true);
    if (!name) return;
    const std::weak_ptr<AppModel> owner = weak_from_this();
    // The step uses the name as stored, not as typed, and holds the model weakly, so it does not
    // keep the model alive.
    record(UndoStep{"Tag " + samplesPhrase(static_cast<std::int64_t>(targets.size())) + " \"" + *name + "\"",
                    [owner, name = *name, targets] {
                        if (const auto model = owner.lock()) (void)model->applyTag(name, targets, false);
                    },
                    [owner, name = *name, targets] {
                        if (const auto model = owner.lock()) (void)model->applyTag(name, targets, true);
                    }});
}

void AppModel::removeTag(const std::string& text, const std::vector<std::int64_t>& ids) {
    std::vector<std::int64_t> targets;
    const SampleTable& table = sampleByID();
    for (const std::int64_t id : ids)
        if (const SampleRecord* record = table[id]; record && hasTag(*record, text)) targets.push_back(id);
    if (targets.empty()) return;
    LibraryStore* store = services_->store.get();
    // Read before the tag is removed. Undo adds the tag back under this name, so it returns in the
    // store's spelling even if the caller's text differed in case.
    const std::string label = (store ? store->tags().canonicalTag(text) : std::nullopt).value_or(text);
    // After an error there is nothing to undo, so no step is recorded.
    if (!applyTag(text, targets, false)) return;
    const std::weak_ptr<AppModel> owner = weak_from_this();
    record(UndoStep{"Remove tag \"" + label + "\"",
                    [owner, label, targets] {
                        if (const auto model = owner.lock()) (void)model->applyTag(label, targets, true);
                    },
                    [owner, label, targets] {
                        if (const auto model = owner.lock()) (void)model->applyTag(label, targets, false);
                    }});
}

}  // namespace velk
