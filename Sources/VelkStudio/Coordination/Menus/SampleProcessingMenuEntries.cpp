// The Sample menu's processing items: the effects drawer, joining, and noise
// reduction of field recordings. They sit among the Sample menu's own items.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Composition/Window/MenuFacts.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/EffectsAudition/EffectsAuditionCoordinator.hpp"
#include "VelkStudio/Coordination/Joins/JoinCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Menus/MenuConditions.hpp"
#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"
#include "VelkStudio/Coordination/Menus/SampleMenuEntries.hpp"
#include "VelkStudio/Coordination/Menus/SelectionMenuFacts.hpp"
#include "VelkStudio/Coordination/NoiseReduction/NoiseReductionCoordinator.hpp"

namespace velk {

namespace {

using namespace MenuKeys;
using NoiseTarget = SelectionMenuFacts::Target;

const SampleMenuFacts& processing(const MenuFacts& facts) { return facts.get<SampleMenuFacts>(); }

// Field recordings with a length: the ones noise reduction works on.
std::vector<const NoiseTarget*> fieldTargets(const MenuFacts& facts) {
    // The pointers lead into the facts' own targetRecords, so they hold only while those facts
    // live and that vector is not refilled; use them within the call and never store them.
    std::vector<const NoiseTarget*> field;
    for (const auto& target : menus::selection(facts).targetRecords) {
        // A recording of zero length is left out here and in fieldTargetIDs. The two tests must
        // stay alike, or an item could be enabled for samples its action then skips.
        if (target.fieldRecording && target.duration > 0) field.push_back(&target);
    }
    return field;
}

// One target below full reduction is enough. With stored values 1.0 and 0.4 the second makes this
// true; with 1.0 alone it is false. A target without a stored trim, or with a trim that names no
// reduction, counts as reducible. With no field recordings any_of gives false.
bool canReduce(const MenuFacts& facts) {
    const auto field = fieldTargets(facts);
    return std::any_of(field.begin(), field.end(), [](const NoiseTarget* target) {
        // The order matters: the optional is read only once it is known to hold a value.
        return !target->hasStoredTrim || !target->noiseReduction || *target->noiseReduction < 1.0;
    });
}

// The counterpart of canReduce, though not its opposite: a target at 0.4 satisfies both, so both
// items can be enabled, while 1.0 leaves only removal and 0.0 only reduction.
bool carriesReduction(const MenuFacts& facts) {
    const auto field = fieldTargets(facts);
    return std::any_of(field.begin(), field.end(), [](const NoiseTarget* target) {
        return target->hasStoredTrim && target->noiseReduction && *target->noiseReduction > 0;
    });
}

// The action targets noise reduction acts on, as the sample's own menu picks them.
std::vector<std::int64_t> fieldTargetIDs(AppModel& model) {
    // Works from the live model because an action is handed the model and no facts. It applies the
    // rule of fieldTargets to the records themselves and keeps the order of the action targets.
    const SampleTable& table = area<LibraryDataCoordinator>(model).sampleByID();
    std::vector<std::int64_t> ids;
    for (const std::int64_t id : area<SelectionState>(model).actionTargets()) {
        const SampleRecord* record = table[id];
        // An id the table does not know gives a null record and is dropped, so the result can be
        // shorter than the selection, or empty.
        if (record && record->isFieldRecording() && record->duration > 0) ids.push_back(id);
    }
    return ids;
}

// The reader gathers what the conditions below need, and the conditions look only at those facts.
// Each action asks the model again when it runs, so it works on the targets of that moment and not
// on those the menu was drawn from.
void registerSampleProcessingMenus() {
    MenuRegistry::addFactsReader([](MenuFacts& facts, AppModel& model) {
        // Only the fields for effects, joining and noise jobs are written here; the playback and
        // editor fields of the same struct are left untouched.
        auto& sample = facts.edit<SampleMenuFacts>();
        sample.hasEffectsTargets = !area<EffectsAuditionCoordinator>(model).effectsActionTargets().empty();
        const auto& joins = area<JoinCoordinator>(model);
        sample.joinTargets = joins.joinActionTargets().size();
        sample.joinRunning = joins.flow().isRunning();
        sample.noiseJobsRunning = !area<NoiseReductionCoordinator>(model).jobs().empty();
        // Only Reduce Noise reads it, and only with field recordings chosen:
        // asking the model store is the costly part of these facts.
        sample.noiseModelNotOffered =
            !fieldTargetIDs(model).empty() && area<NoiseReductionCoordinator>(model).notOffered().has_value();
    });

    MenuRegistry::add({.id = "effects", .menu = "Sample", .group = 100, .order = 90, .title = "Plug-in Effects…",
                       .key = cmdShift("E"),
                       .enabled = [](const MenuFacts& facts) { return processing(facts).hasEffectsTargets; },
                       .perform = [](AppModel& model, const std::string&) {
                           // An open drawer takes the samples chosen now, as the sample's own menu does.
                           auto& effects = area<EffectsAuditionCoordinator>(model);
                           // Showing a drawer that is already open would not bring in the new
                           // choice, so the open case refreshes its selection instead.
                           if (effects.showEffects())
                               effects.refreshEffectsSelection(false);
                           else
                               effects.setShowEffects(true);
                       }});
    MenuRegistry::add({.id = "join", .menu = "Sample", .group = 100, .order = 100, .title = "Join Samples…",
                       .key = cmdOption("J"),
                       .enabled = [](const MenuFacts& facts) {
                           // A join needs two samples or more: one target leaves the item
                           // disabled, two enable it unless a join is already running.
                           return processing(facts).joinTargets >= 2 && !processing(facts).joinRunning;
                       },
                       .perform = [](AppModel& model, const std::string&) {
                           auto& joins = area<JoinCoordinator>(model);
                           joins.openJoin(joins.joinActionTargets());
                       }});
    MenuRegistry::add({.id = "reduceNoise", .menu = "Sample", .group = 100, .order = 120, .title = "Reduce Noise",
                       .enabled = [](const MenuFacts& facts) {
                           // Mixed selections stay enabled: of three recordings at 1.0, 1.0 and
                           // 0.4, the last one is reason enough.
                           return !fieldTargets(facts).empty() && canReduce(facts) &&
                                  !processing(facts).noiseModelNotOffered;
                       },
                       .perform = [](AppModel& model, const std::string&) {
                           // All the chosen field recordings are passed on, including those
                           // already at 1.0, with full strength as the value.
                           area<NoiseReductionCoordinator>(model).reduceNoise(fieldTargetIDs(model), 1.0);
                       }});
    MenuRegistry::add({.id = "removeNoiseReduction", .menu = "Sample", .group = 100, .order = 130,
                       .title = "Remove Noise Reduction", .enabled = carriesReduction,
                       .perform = [](AppModel& model, const std::string&) {
                           const auto ids = fieldTargetIDs(model);
                           // The choice can change between reading the facts and running the
                           // action, so an empty list is caught here before the coordinator is
                           // asked.
                           if (!ids.empty()) area<NoiseReductionCoordinator>(model).setNoiseReduction(ids, 0.0);
                       }});
    // Uses a shown condition where its neighbours use enabled, tied to jobs existing at all and
    // not to the selection: the action cancels the job of every file, chosen or not. A job may
    // have no token, hence the check before cancelling.
    MenuRegistry::add({.id = "stopNoiseReduction", .menu = "Sample", .group = 100, .order = 140,
                       .title = "Stop Noise Reduction",
                       .shown = [](const MenuFacts& facts) { return processing(facts).noiseJobsRunning; },
                       .perform = [](AppModel& model, const std::string&) {
                           // Every file's own cancel, as each one's Stop in the inspector.
                           for (const auto& [id, job] : area<NoiseReductionCoordinator>(model).jobs())
                               if (job.token) job.token->cancel();
                       }});
}

}  // namespace

VELK_MENU_ENTRIES(registerSampleProcessingMenus);

}  // namespace velk
