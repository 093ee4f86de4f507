// The inspector's actions on several samples: user tempo and user tags,
// each change one named undo step.

#include "VelkCore/Features/Audio/Descriptors/LoudnessMatch.hpp"
#include "VelkCore/Features/Music/Project/ProjectSettings.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "VelkCore/Features/Library/List/Filtering/LibraryEdit.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryDerivations.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryTags.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Text/LocalizedCompare.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkCore/Support/Text/TagName.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"

namespace velk {

namespace {

// Compares without regard to case, so a sample tagged "Kick" already has "kick".
bool hasTag(const SampleRecord& record, const std::string& tag) {
    return std::any_of(record.tags.begin(), record.tags.end(),
                       [&](const std::string& held) { return UnicodeText::equalIgnoringCase(held, tag); });
}

std::string taggedSamplesPhrase(std::int64_t count) { return Plural::count(count, "%lld sample", "%lld samples"); }

}  // namespace

// A tempo sets the user's value on the samples; an empty one removes it, so the detected tempo
// counts again. Nothing is written here: the host gets applyBPMs as the function that carries out
// a set of changes, along with the start of the step's name, which stays open after "for ".
void TempoAndTagsCoordinator::setBPM(const std::vector<std::int64_t>& ids, std::optional<double> bpm) {
    std::string name = "Use Detected Tempo for ";
    if (bpm) {
        // Fixed formats, never the locale's: "120", "98.5".
        name = "Set Tempo to " + NumberText::fixed(*bpm, std::round(*bpm) == *bpm ? 0 : 1) + " for ";
    }
    host_.editTempos(ids, bpm, [this](const TempoAndTagsHost::TempoChanges& changes) { return applyBPMs(changes); },
                     std::move(name));
}

// Writes the store first and the records in memory second, so when the store reports an Error the
// list keeps showing the old tempos. False means nothing was applied: no open store, no changes,
// or an Error that has been shown to the user.
bool TempoAndTagsCoordinator::applyBPMs(const TempoAndTagsHost::TempoChanges& changes) {
    LibraryStore* store = host_.store();
    if (!store || changes.empty()) return false;
    try {
        std::vector<LibraryDerivations::ManualBPM> items;
        items.reserve(changes.size());
        for (const auto& [id, bpm] : changes) items.push_back({id, bpm});
        store->derivations().setManualBPMs(items);
    } catch (const Error& error) {
        host_.show(error, "Could not save the tempo.");
        return false;
    }
    std::vector<std::int64_t> ids;
    ids.reserve(changes.size());
    for (const auto& [id, bpm] : changes) {
        // The init capture gives the lambda its own copy of the tempo. An empty value clears the
        // manual tempo.
        host_.mutate(id, [bpm = bpm](SampleRecord& record) { record.bpmManual = bpm; });
        ids.push_back(id);
    }
    // One edit for the whole batch, after the last record has changed, so whatever reacts to it
    // sees all the new tempos.
    host_.apply(LibraryEdit(std::move(ids), LibraryField::bpm));
    return true;
}

// Shared by adding, removing and their undo and redo steps. It changes the store, then the records
// in memory, then announces one edit, and returns the name it worked with. An empty result means
// no store, a tag the store did not take, or an Error already shown; the records are then
// unchanged.
std::optional<std::string> TempoAndTagsCoordinator::applyTag(const std::string& text,
                                                             const std::vector<std::int64_t>& ids, bool add) {
    LibraryStore* store = host_.store();
    if (!store) return std::nullopt;
    std::string name;
    try {
        if (add) {
            const auto stored = store->tags().addTag(text, ids);
            if (!stored) return std::nullopt;
            // The store's answer, not `text`, goes into the records, so both hold the same
            // spelling.
            name = *stored;
        } else {
            // Removal uses the spelling the store knows, or the given text when it knows none.
            name = store->tags().canonicalTag(text).value_or(text);
            store->tags().removeTag(text, ids);
        }
    } catch (const Error& error) {
        host_.show(error, "Could not save the tag.");
        return std::nullopt;
    }
    for (const std::int64_t id : ids)
        host_.mutate(id, [&](SampleRecord& record) {
            if (add) {
                // Does not look for an existing copy, so callers must pass only samples that lack
                // the tag, as addTag does. The sort then puts it in its place: "Kick", "snare"
                // plus "Loop" becomes "Kick", "Loop", "snare".
                record.tags.push_back(name);
                std::stable_sort(record.tags.begin(), record.tags.end(), [](const auto& a, const auto& b) {
                    return localizedCaseInsensitiveCompare(a, b) < 0;
                });
            } else {
                // Takes out every spelling that differs only in case, matching the test hasTag
                // uses to choose the samples.
                std::erase_if(record.tags, [&](const std::string& held) { return UnicodeText::equalIgnoringCase(held, name); });
            }
        });
    host_.apply(LibraryEdit(ids, LibraryField::tag));
    return name;
}

void TempoAndTagsCoordinator::addTag(const std::string& text, const std::vector<std::int64_t>& ids) {
    const std::string clean = TagName::clean(text);
    if (clean.empty()) return;
    std::vector<std::int64_t> targets;
    const SampleTable& table = host_.samples();
    // Only samples that exist and lack the tag become targets, so undo cannot take it from one
    // that had it before. With ids 1, 2 and 3 where 2 is already tagged, the targets are 1 and 3
    // and the step speaks of 2 samples.
    for (const std::int64_t id : ids)
        if (const SampleRecord* record = table[id]; record && !hasTag(*record, clean)) targets.push_back(id);
    if (targets.empty()) return;
    const auto name = applyTag(clean, targets, true);
    // No undo step is recorded for a change that did not happen.
    if (!name) return;
    // The steps run only while the model, and so this coordinator, lives.
    const std::weak_ptr<void> owner = host_.lifetime();
    // The first function undoes and the second redoes. Both use the stored name and the filtered
    // targets rather than the caller's text and ids.
    host_.record(UndoStep{"Tag " + taggedSamplesPhrase(static_cast<std::int64_t>(targets.size())) + " \"" + *name + "\"",
                          [this, owner, name = *name, targets] {
                              if (owner.lock()) (void)applyTag(name, targets, false);
                          },
                          [this, owner, name = *name, targets] {
                              if (owner.lock()) (void)applyTag(name, targets, true);
                          }});
}

// Mirrors addTag with the filter reversed: only samples that hold the tag are targets, so undo
// does not give it to samples that never had it.
void TempoAndTagsCoordinator::removeTag(const std::string& text, const std::vector<std::int64_t>& ids) {
    std::vector<std::int64_t> targets;
    const SampleTable& table = host_.samples();
    for (const std::int64_t id : ids)
        if (const SampleRecord* record = table[id]; record && hasTag(*record, text)) targets.push_back(id);
    if (targets.empty()) return;
    LibraryStore* store = host_.store();
    // Looked up before the removal, so the label and the undo step use the spelling the store had
    // at that time. Without a store or a known spelling, the text as given is used.
    const std::string label = (store ? store->tags().canonicalTag(text) : std::nullopt).value_or(text);
    if (!applyTag(text, targets, false)) return;
    const std::weak_ptr<void> owner = host_.lifetime();
    host_.record(UndoStep{"Remove tag \"" + label + "\"",
                          [this, owner, label, targets] {
                              if (owner.lock()) (void)applyTag(label, targets, true);
                          },
                          [this, owner, label, targets] {
                              if (owner.lock()) (void)applyTag(label, targets, false);
                          }});
}

// Works out how a sample must be changed to fit the project. A loop's own manual tempo takes
// precedence over the detected one: with 120 set by hand and 60 detected, the rate is worked out
// from 120. A sample not known to be a loop counts as a one-shot and keeps the default rate.
TempoAndTagsCoordinator::Adjustment TempoAndTagsCoordinator::adjustment(const SampleRecord& record) const {
    const ProjectSettings& project = host_.project();
    Adjustment adjusted;
    // One-shots keep their length whatever the switch says.
    if (project.matchTempo && record.isLoop.value_or(false))
        adjusted.rate = TempoSync::rate(record.bpmManual ? record.bpmManual : record.bpm, project.bpm);
    // Does not depend on the loop test above: with key matching on, one-shots are transposed too.
    if (project.matchKey) adjusted.semitones = TempoSync::semitones(record.keyName, project.tonic);
    return adjusted;
}

}  // namespace velk
