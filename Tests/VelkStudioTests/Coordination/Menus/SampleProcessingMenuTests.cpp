// The Sample menu's effects, join and noise items: each reaches its area's
// operation, and its enabled or shown state follows the chosen samples.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../SoundEditFixture.hpp"
#include "VelkCore/Features/Audio/Denoise/DeepFilterNet.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/FieldRecording.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Composition/Window/MenuValues.hpp"
#include "VelkStudio/Coordination/AppModelMenus.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/EffectsAudition/EffectsAuditionCoordinator.hpp"
#include "VelkStudio/Coordination/Joins/JoinCoordinator.hpp"
#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"
#include "VelkStudio/Coordination/NoiseReduction/NoiseReductionCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"

namespace velk {
namespace {

// Builds the menus over the sound-edit fixture's model and gives the tests short ways to choose
// samples, mark one as a field recording and store a noise reduction amount.
class SampleProcessingMenu : public test::SoundEditFixture {
protected:
    // The base set-up must run first, because the menus are built over the model it provides.
    void SetUp() override {
        test::SoundEditFixture::SetUp();
        menus = makeAppModelMenus(model());
    }

    // The item as the bar shows it now; none while it is hidden.
    std::optional<MenuItem> item(const std::string& command) {
        // Looks at the direct items of each menu and not inside submenus, so a command moved into
        // a submenu would read as hidden here.
        const auto bar =
            MenuRegistry::buildMenuBar(menus->menuFacts(), [&](const std::string& c) { return menus->canPerform(c); });
        for (const auto& menu : bar)
            for (const auto& found : menu.items)
                if (found.command == command) return found;
        return std::nullopt;
    }
    // A hidden item counts as not enabled, so tests where the difference matters check item() for
    // presence too.
    bool enabled(const std::string& command) {
        const auto found = item(command);
        return found && found->enabled;
    }
    // Sets both the focused sample and the selected set, keeping them in step: {a, b} focuses a
    // and selects both, and an empty list clears both.
    void choose(const std::vector<std::int64_t>& ids) {
        auto& selection = area<SelectionState>(model());
        selection.setSelectedID(ids.empty() ? std::nullopt : std::optional(ids.front()));
        selection.setSelection(SelectionState::IDs(ids.begin(), ids.end()));
    }
    // Sets the manual category, which is enough for the noise items to treat the sample as a field
    // recording.
    void makeFieldRecording(std::int64_t id) {
        area<LibraryDataCoordinator>(model()).mutate(
            id, [](SampleRecord& record) { record.categoryManual = std::string(FieldRecording::categoryName); });
    }
    // Stores the amount through the trim coordinator, as part of a trim's edit. This leaves an
    // undo step named "Setup", so a test that checks undo names must look at the latest one.
    void storeNoiseReduction(std::int64_t id, double amount) {
        SampleEdit edit;
        edit.noiseReduction = amount;
        area<TrimCoordinator>(model()).setTrims({{id, SampleTrim(0, 10, 0, edit)}}, "Setup");
    }

    // Declared in the derived class, so it is destroyed before the base fixture and the model it
    // was built over.
    std::unique_ptr<MenuModel> menus;
};

// Four of the items stay visible but disabled, while the stop item leaves the bar altogether;
// hence the separate presence checks.
TEST_F(SampleProcessingMenu, NothingChosenLeavesEveryItemOffAndStopHidden) {
    for (const char* command : {"effects", "join", "reduceNoise", "removeNoiseReduction"}) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(item(command).has_value());
        EXPECT_FALSE(item(command)->enabled);
    }
    EXPECT_FALSE(item("stopNoiseReduction").has_value());
}

TEST_F(SampleProcessingMenu, PlugInEffectsOpensTheDrawerOnTheChosenSamples) {
    choose({a, b});
    ASSERT_TRUE(enabled("effects"));
    EXPECT_EQ(item("effects")->key->text(), "Ctrl+Shift+E");
    menus->perform("effects", "");
    EXPECT_TRUE(area<EffectsAuditionCoordinator>(model()).showEffects());
    // Guards the back() calls on the recorded drawer calls, which would be undefined on an empty
    // list.
    ASSERT_FALSE(effects().drawerCalls.empty());
    EXPECT_EQ(effects().drawerCalls.back().ids, (std::vector<std::int64_t>{a, b}));

    // Open already: the drawer takes the new choice rather than closing.
    choose({c});
    menus->perform("effects", "");
    EXPECT_TRUE(area<EffectsAuditionCoordinator>(model()).showEffects());
    EXPECT_EQ(effects().drawerCalls.back().ids, std::vector<std::int64_t>{c});
}

TEST_F(SampleProcessingMenu, JoinSamplesNeedsTwoAndPresentsTheJoinSheet) {
    choose({a});
    EXPECT_FALSE(enabled("join"));
    choose({a, b});
    ASSERT_TRUE(enabled("join"));
    menus->perform("join", "");
    auto& joins = area<JoinCoordinator>(model());
    EXPECT_TRUE(joins.showJoin());
    EXPECT_EQ(joins.flow().sources().size(), 2u);

    // While the join runs, the item waits for it.
    joins.exporter = [](const std::vector<JoinSource>&, const JoinSettings&, const std::string&,
                        const std::filesystem::path&, const CancelToken*) { return std::vector<JoinedOutput>{}; };
    // The order matters from here: the join is queued while the sheet is up, the sheet is then
    // dismissed, and the pending work has to run before there is a folder question to answer. Only
    // after the answer is the flow expected to be running. The exporter replaced above returns no
    // outputs, so no audio is joined.
    joins.modifyFlow([](JoinFlow& flow) { return flow.queue(JoinSettings{60, 0, 16, false}); });
    joins.setShowJoin(false);
    joins.joinSheetDismissed();
    library.queue.runPending();
    ASSERT_TRUE(library.platform->answerFolder(library.data / "Sounds"));
    ASSERT_TRUE(joins.flow().isRunning());
    EXPECT_FALSE(enabled("join"));
    // Waits for the task to be cleared as well as for the flow to go idle, so the item is not read
    // while the job is still winding up.
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return joins.flow().isIdle() && !joins.task; }));
    EXPECT_TRUE(enabled("join"));
}

TEST_F(SampleProcessingMenu, NoiseItemsFollowTheFieldRecordingsAndTheirStoredAmount) {
    // A build whose list offers the model; the next test has one whose list does not.
    area<ModelState>(model()).offered = [](const ModelPack&) { return true; };
    struct Case {
        const char* name;
        bool field;
        std::optional<double> stored;
        bool reduce, remove;
    };
    // The four field recording rows share sample a and build on each other, so the untouched row
    // must come before those that store an amount. Reducing is offered below 1.0 and removing
    // above 0.0: at 0.5 both are on, at 1.0 only removing, at 0.0 only reducing.
    for (const Case& each : {Case{"regular sample", false, std::nullopt, false, false},
                             Case{"field recording, untouched", true, std::nullopt, true, false},
                             Case{"field recording, half reduced", true, 0.5, true, true},
                             Case{"field recording, fully reduced", true, 1.0, false, true},
                             Case{"field recording, reduction removed", true, 0.0, true, false}}) {
        SCOPED_TRACE(each.name);
        // The regular row uses c, which is never marked, so no field recording state can leak into
        // it.
        const std::int64_t id = each.field ? a : c;
        if (each.field) makeFieldRecording(id);
        if (each.stored) storeNoiseReduction(id, *each.stored);
        choose({id});
        EXPECT_EQ(enabled("reduceNoise"), each.reduce);
        EXPECT_EQ(enabled("removeNoiseReduction"), each.remove);
    }
}

TEST_F(SampleProcessingMenu, RemoveNoiseReductionStoresNoneForTheFieldRecordings) {
    makeFieldRecording(a);
    storeNoiseReduction(a, 0.5);
    choose({a, c});
    ASSERT_TRUE(enabled("removeNoiseReduction"));
    menus->perform("removeNoiseReduction", "");
    // A whole-file trim with nothing else left is no stored trim at all.
    const auto left = stored(a);
    // Accepts either outcome, a trim that remains with amount 0 or no stored trim.
    EXPECT_EQ(left ? left->edit.noiseReduction : 0.0, 0.0);
    EXPECT_EQ(stored(c), std::nullopt);  // no field recording: left alone
    // Two samples are chosen but the name counts 1, because only the field recording was changed.
    // The last name is read since the set-up added one of its own.
    EXPECT_EQ(undoNames().back(), "Remove Noise Reduction for 1 sample");
    EXPECT_FALSE(enabled("removeNoiseReduction"));
}

// This build's hub list pins no noise-reduction model: Reduce Noise stays
// disabled until the model is put in place by hand.
TEST_F(SampleProcessingMenu, ReduceNoiseIsDisabledWhileThisBuildCannotObtainTheModel) {
    makeFieldRecording(a);
    choose({a});
    EXPECT_FALSE(enabled("reduceNoise"));
    // Availability alone turns the item on; the selection is the same as in the check above.
    area<ModelState>(model()).availability = [](ModelFeature) { return true; };
    EXPECT_TRUE(enabled("reduceNoise"));
}

TEST_F(SampleProcessingMenu, ReduceNoiseStartsAJobThatStopNoiseReductionCancels) {
    makeFieldRecording(a);
    area<ModelState>(model()).availability = [](ModelFeature) { return true; };
    // Atomic because the render sets it on another thread while the test thread pumps the queue.
    // The render holds it by reference, so the wait for the jobs to end also keeps it alive long
    // enough.
    std::atomic<bool> started = false;
    // The render runs until its file is cancelled.
    area<NoiseReductionCoordinator>(model()).render = [&started](const std::filesystem::path&,
                                                                 const std::function<void(double)>&,
                                                                 const std::function<bool()>& isCanceled) {
        started = true;
        // The time limit ends the loop even if no cancel arrives, so a failing test does not leave
        // a thread spinning forever.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!isCanceled() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
        // Cancelling is reported by throwing; a render that merely ran out of time returns
        // normally.
        if (isCanceled()) throw DeepFilterError::canceled();
    };
    choose({a, b});  // b is no field recording
    ASSERT_TRUE(enabled("reduceNoise"));
    menus->perform("reduceNoise", "");
    auto& noise = area<NoiseReductionCoordinator>(model());
    EXPECT_TRUE(noise.isRunning(a));
    EXPECT_FALSE(noise.isRunning(b));
    ASSERT_TRUE(item("stopNoiseReduction").has_value());
    EXPECT_TRUE(item("stopNoiseReduction")->enabled);

    // Stopping waits until the render has really begun, so the cancel reaches a running job and
    // not one still in line.
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return started.load(); }));
    menus->perform("stopNoiseReduction", "");
    // Both conditions are needed before the final checks: the job list must be empty and the batch
    // itself finished.
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return noise.jobs().empty() && !noise.batchRunning; }));
    EXPECT_EQ(stored(a), std::nullopt);  // a cancelled file stores nothing
    EXPECT_FALSE(item("stopNoiseReduction").has_value());
}

}  // namespace
}  // namespace velk
