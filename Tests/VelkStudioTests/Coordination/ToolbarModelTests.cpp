// The model behind the main toolbar: each toggle's call, the sequencers'
// drawers against the effects drawer, the disabling rule, the project's
// setters and tempo field, "From selected" and the view picker.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ModelFixture.hpp"
#include "VelkCore/Features/Library/Library/Sidebar/SidebarSelection.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Composition/ToolbarValues.hpp"
#include "VelkStudio/Coordination/Core/DevicesState.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Coordination/Backup/BackupCoordinator.hpp"
#include "VelkStudio/Coordination/Toolbar/ToolbarCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/EffectsAudition/EffectsAuditionCoordinator.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace velk {
namespace {

using ID = SecondaryControlID;

// Each test gets its own fixture object and thus its own model. Tests act through the model's
// accessors, then compare the model's state with what the inherited effects, preferences and drums
// members recorded.
class ToolbarModelTest : public test::ModelFixture {
protected:
    // Initialized after the base fixture's constructor has finished, so the inherited members that
    // make() may need already exist.
    std::shared_ptr<AppModel> model = make();
};

TEST_F(ToolbarModelTest, EachToggleTurnsItsDrawerOrSettingOnAndOff) {
    // All six controls go through the same two steps, there and back. Each ends where it began, so
    // the checks after the loop see the starting values as stored.
    for (const ID id : {ID::effects, ID::drumMachine, ID::melody, ID::sampleEditor, ID::matchLoudness, ID::autoplay}) {
        const bool initially = model->toolbar().secondaryControlIsOn(id);
        model->toolbar().setSecondaryControl(id, !initially);
        EXPECT_EQ(model->toolbar().secondaryControlIsOn(id), !initially) << SecondaryControls::control(id).title;
        model->toolbar().setSecondaryControl(id, initially);
        EXPECT_EQ(model->toolbar().secondaryControlIsOn(id), initially) << SecondaryControls::control(id).title;
    }
    // The effects drawer opened and closed once; its refreshes do not count.
    std::vector<std::string> drawer;
    for (const auto& call : effects->drawerCalls)
        if (call.call != "refresh") drawer.push_back(call.call);
    EXPECT_EQ(drawer, (std::vector<std::string>{"open", "close"}));
    EXPECT_EQ(preferences->boolValue("drum.open"), false);
    EXPECT_EQ(preferences->boolValue("melody.open"), false);
    // True after the round trip means that match loudness starts on, unlike the two sequencers,
    // which end as false.
    EXPECT_EQ(preferences->boolValue("project.matchLoudness"), true);

    // The editor opens its drawer and stores that it is open.
    model->toolbar().setSecondaryControl(ID::sampleEditor, true);
    EXPECT_EQ(model->editorState().drawer().presentation, SampleEditorDrawer::Presentation::open);
    EXPECT_EQ(preferences->boolValue(EditorCoordinator::editorOpenKey), true);
}

TEST_F(ToolbarModelTest, ASequencerClosesTheEffectsDrawerAndStaysShutWhenItWillNotClose) {
    // Opens the effects drawer so that the drum machine has something to close.
    model->effectsAudition().setShowEffects(true);
    model->toolbar().setDrumsOpen(true);
    EXPECT_FALSE(model->effectsAudition().showEffects());
    EXPECT_TRUE(model->drums().isOpen());
    EXPECT_EQ(preferences->boolValue("drum.open"), true);

    // Asking where a bounce goes, the drawer does not close.
    model->effectsAudition().setShowEffects(true);
    // This phase makes the effects drawer stay open when asked to close. The melody drawer must
    // then stay shut, as the two are not to be shown together.
    effects->phase = EffectsWorkbench::Activity::choosingBounceTarget;
    model->toolbar().setMelodyOpen(true);
    EXPECT_TRUE(model->effectsAudition().showEffects());
    EXPECT_FALSE(model->melodyState().isOpen());
    // Looks for the key itself, since a stored false would also mean that the refused request had
    // written something.
    EXPECT_FALSE(preferences->contains("melody.open"));

    // Opening what is open asks nothing of the drawer.
    effects->phase = EffectsWorkbench::Activity::idle;
    // Brings the drums to a known open state before the calls are counted.
    model->toolbar().setDrumsOpen(true);
    ASSERT_TRUE(model->drums().isOpen());
    // The full call list is counted here, refreshes included, so the repeated request may not
    // touch the effects drawer in any way.
    const auto calls = effects->drawerCalls.size();
    model->toolbar().setDrumsOpen(true);
    EXPECT_EQ(effects->drawerCalls.size(), calls);
    // Closing is stored too, so the preference follows the drawer in both directions.
    model->toolbar().setDrumsOpen(false);
    EXPECT_FALSE(model->drums().isOpen());
    EXPECT_EQ(preferences->boolValue("drum.open"), false);
}

TEST_F(ToolbarModelTest, BouncingDisablesThePanelTogglesAndFreezingAllSix) {
    const std::vector<ID> all{ID::effects, ID::drumMachine, ID::melody, ID::sampleEditor, ID::matchLoudness,
                              ID::autoplay};
    // Choosing a target disables some controls and not others. Each control's
    // offWhileBouncePanelOpen flag says which, so the test stays right if a flag changes.
    effects->phase = EffectsWorkbench::Activity::choosingBounceTarget;
    for (const ID id : all) {
        EXPECT_EQ(model->toolbar().secondaryControlIsDisabled(id), SecondaryControls::control(id).offWhileBouncePanelOpen);
    }
    effects->phase = EffectsWorkbench::Activity::bouncing;
    // The freeze overrides the per-control flags: all six are disabled, including those that the
    // bounce panel leaves usable.
    model->backup().setIsLibraryFrozen(true);
    for (const ID id : all) EXPECT_TRUE(model->toolbar().secondaryControlIsDisabled(id));
    // Only the freeze is lifted and the phase stays at bouncing, which shows that this phase alone
    // disables none of the six.
    model->backup().setIsLibraryFrozen(false);
    for (const ID id : all) EXPECT_FALSE(model->toolbar().secondaryControlIsDisabled(id));
}

TEST_F(ToolbarModelTest, ProjectSettersKeepTheOtherFieldsAndStoreThem) {
    // Five single-field edits in a row: comparing the whole settings value afterwards shows that
    // no setter resets a field set before it.
    model->toolbar().setProjectBPM(120);
    model->toolbar().setProjectTonic(std::string("A"));
    model->toolbar().setProjectMatchTempo(true);
    model->toolbar().setProjectMatchKey(true);
    model->toolbar().setProjectMatchLoudness(false);
    EXPECT_EQ(model->playing().project(), (ProjectSettings{120.0, std::string("A"), true, true, false}));
    EXPECT_EQ(preferences->number("project.bpm"), 120);
    EXPECT_EQ(preferences->string("project.tonic"), "A");

    // No tonic: the key match keeps its stored value.
    model->toolbar().setProjectTonic(std::nullopt);
    EXPECT_TRUE(model->playing().project().matchKey);
    // Clearing the tonic removes its key, whereas clearing the tempo stores a 0.
    EXPECT_FALSE(preferences->contains("project.tonic"));
    // The drum machine heard of the tempo once; none of the other five setter calls sent it a
    // value.
    EXPECT_EQ(drums->tempos, std::vector<double>{120});
}

TEST_F(ToolbarModelTest, TheTempoFieldClearsAtZeroOrLessAndIgnoresInfinity) {
    model->toolbar().commitProjectTempo("92.5");
    EXPECT_EQ(model->playing().project().bpm, 92.5);
    // None of the next three inputs gives a finite number: an infinity sign, an exponent too large
    // for a double, and a word. Each is dropped and the field keeps 92.5.
    model->toolbar().commitProjectTempo("\u221E");
    model->toolbar().commitProjectTempo("1e400");
    model->toolbar().commitProjectTempo("fast");
    EXPECT_EQ(model->playing().project().bpm, 92.5);
    // Minus five is a valid number but no usable tempo, so it unsets the project tempo instead of
    // being ignored.
    model->toolbar().commitProjectTempo("-5");
    EXPECT_EQ(model->playing().project().bpm, std::nullopt);
    // Unset is stored as 0 and the drum machine falls back to 120.
    EXPECT_EQ(preferences->number("project.bpm"), 0);
    // Two entries prove that the three dropped inputs did not reach the drum machine: first 92.5,
    // then the fallback when the tempo was cleared.
    EXPECT_EQ(drums->tempos, (std::vector<double>{92.5, 120}));
    model->toolbar().commitProjectTempo("100");
    // Empty text counts as clearing the field, not as unreadable input, so the 100 just set is
    // removed.
    model->toolbar().commitProjectTempo("");
    EXPECT_EQ(model->playing().project().bpm, std::nullopt);
}

TEST_F(ToolbarModelTest, FromSelectedTakesTheFocusedSamplesTempo) {
    // The first sample has both tempos, with values far enough apart to show which one is used.
    // The third has neither.
    SampleRecord manual;
    manual.id = 1;
    manual.bpm = 120;
    manual.bpmManual = 87.46;
    SampleRecord detected;
    detected.id = 2;
    detected.bpm = 128;
    SampleRecord none;
    none.id = 3;
    model->libraryData().setSampleByID(SampleTable({manual, detected, none}));

    EXPECT_FALSE(model->toolbar().canUseSelectedTempoForProject());
    // With no selection the call itself must be harmless, not just reported as unavailable.
    model->toolbar().useSelectedTempoForProject();
    EXPECT_EQ(model->playing().project().bpm, std::nullopt);

    model->selectionState().setSelectedID(1);
    EXPECT_TRUE(model->toolbar().canUseSelectedTempoForProject());
    model->toolbar().useSelectedTempoForProject();
    // 87.46 is rounded to tenths, giving 87.5; the detected 120 is passed over because a user
    // tempo is set.
    EXPECT_EQ(model->playing().project().bpm, 87.5);

    model->selectionState().setSelectedID(2);
    model->toolbar().useSelectedTempoForProject();
    EXPECT_EQ(model->playing().project().bpm, 128);

    // One id without any tempo and one without a sample: either way the earlier 128 must survive
    // the call.
    for (const std::int64_t id : {3, 99}) {
        model->selectionState().setSelectedID(id);
        EXPECT_FALSE(model->toolbar().canUseSelectedTempoForProject());
        model->toolbar().useSelectedTempoForProject();
        EXPECT_EQ(model->playing().project().bpm, 128);
    }
}

TEST_F(ToolbarModelTest, ViewPickerOverADriveAreaSelectsAllSamplesOnlyWithDrives) {
    const UsbSelection card{"card-1", UsbSelection::Pool{}};
    model->sidebar().selectSidebar(SidebarSelection{card});
    // Starts from mostUsed, since a filter already at "all" could not show that choosing a mode
    // resets it.
    model->library().modifyInputs([](LibraryInputs& inputs) { inputs.smart = SmartFilter::mostUsed; });

    // No drive connected: the mode shows and the sidebar stays.
    EXPECT_EQ(model->toolbar().viewPickerSelection(), ViewMode::library);
    // Without a drive, choosing a mode changes the mode alone; the card selection is kept.
    model->toolbar().chooseViewMode(ViewMode::places);
    EXPECT_EQ(model->library().viewMode(), ViewMode::places);
    EXPECT_EQ(model->library().usbSelectionValue(), card);

    // From here the same card selection counts as a drive area on show, and the picker goes from a
    // mode to none.
    model->devices().setHasDevices(true);
    EXPECT_EQ(model->toolbar().viewPickerSelection(), std::nullopt);
    // Choosing nothing must not reset the mode, which is still places from the step above.
    model->toolbar().chooseViewMode(std::nullopt);
    EXPECT_EQ(model->library().viewMode(), ViewMode::places);
    // With a drive present, a chosen mode must also lead out of the drive area, so the selection
    // and filter are reset along with it.
    model->toolbar().chooseViewMode(ViewMode::map);
    EXPECT_EQ(model->library().viewMode(), ViewMode::map);
    EXPECT_EQ(model->library().usbSelectionValue(), std::nullopt);
    EXPECT_EQ(model->library().smartFilterValue(), SmartFilter::all);
    EXPECT_EQ(model->toolbar().viewPickerSelection(), ViewMode::map);
}

}  // namespace
}  // namespace velk
