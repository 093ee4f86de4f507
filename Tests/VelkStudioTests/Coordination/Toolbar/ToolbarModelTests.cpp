// The model behind the main toolbar: each toggle's call, the sequencers'
// drawers against the effects drawer, the disabling rule, the project's
// setters and tempo field, "From selected" and the view picker.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../ModelFixture.hpp"
#include "TestSupport/DriveFixtures.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarSelection.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Composition/Window/ToolbarValues.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Coordination/Backup/BackupCoordinator.hpp"
#include "VelkStudio/Coordination/Toolbar/ToolbarCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/EffectsAudition/EffectsAuditionCoordinator.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {
namespace {

using ID = SecondaryControlID;

// Googletest builds a new fixture object for each test, so every test begins with its own model.
// The inherited effects, preferences and drums members let a test see what the model asked for and
// stored.
class ToolbarModelTest : public test::ModelFixture {
protected:
    // The base fixture is constructed before this member is initialized, so make() can rely on the
    // base's members.
    std::shared_ptr<AppModel> model = make();
};

TEST_F(ToolbarModelTest, EachToggleTurnsItsDrawerOrSettingOnAndOff) {
    for (const ID id : {ID::effects, ID::drumMachine, ID::melody, ID::sampleEditor, ID::matchLoudness, ID::autoplay}) {
        // The starting state is read, not assumed, because the controls do not all start off:
        // match loudness is back at true at the end of the loop.
        const bool initially = area<ToolbarCoordinator>(*model).secondaryControlIsOn(id);
        area<ToolbarCoordinator>(*model).setSecondaryControl(id, !initially);
        EXPECT_EQ(area<ToolbarCoordinator>(*model).secondaryControlIsOn(id), !initially)
            << SecondaryControls::control(id).title;
        area<ToolbarCoordinator>(*model).setSecondaryControl(id, initially);
        EXPECT_EQ(area<ToolbarCoordinator>(*model).secondaryControlIsOn(id), initially)
            << SecondaryControls::control(id).title;
    }
    // The effects drawer opened and closed once; its refreshes do not count.
    std::vector<std::string> drawer;
    for (const auto& call : effects->drawerCalls)
        if (call.call != "refresh") drawer.push_back(call.call);
    EXPECT_EQ(drawer, (std::vector<std::string>{"open", "close"}));
    EXPECT_EQ(preferences->boolValue("drum.open"), false);
    EXPECT_EQ(preferences->boolValue("melody.open"), false);
    EXPECT_EQ(preferences->boolValue("project.matchLoudness"), true);

    // The editor opens its drawer and stores that it is open.
    area<ToolbarCoordinator>(*model).setSecondaryControl(ID::sampleEditor, true);
    EXPECT_EQ(area<EditorState>(*model).drawer().presentation, SampleEditorDrawer::Presentation::open);
    EXPECT_EQ(preferences->boolValue(EditorCoordinator::editorOpenKey), true);
}

TEST_F(ToolbarModelTest, ASequencerClosesTheEffectsDrawerAndStaysShutWhenItWillNotClose) {
    auto& audition = area<EffectsAuditionCoordinator>(*model);
    // The effects drawer has to be open first, or its closing by the drum machine could not be
    // seen.
    audition.setShowEffects(true);
    auto& toolbar = area<ToolbarCoordinator>(*model);
    toolbar.setDrumsOpen(true);
    EXPECT_FALSE(audition.showEffects());
    auto& drums = area<DrumState>(*model);
    EXPECT_TRUE(drums.isOpen());
    EXPECT_EQ(preferences->boolValue("drum.open"), true);

    // Asking where a bounce goes, the drawer does not close.
    audition.setShowEffects(true);
    // In this phase the effects drawer refuses to close, so the melody request has to give up
    // before it opens its own drawer or stores anything.
    effects->phase = EffectsControls::Activity::choosingBounceTarget;
    toolbar.setMelodyOpen(true);
    EXPECT_TRUE(audition.showEffects());
    EXPECT_FALSE(area<MelodyState>(*model).isOpen());
    // The key is absent, not false: the refused opening wrote no preference.
    EXPECT_FALSE(preferences->contains("melody.open"));

    // Opening what is open asks nothing of the drawer.
    effects->phase = EffectsControls::Activity::idle;
    // Makes sure the drums are open, whatever the steps above left behind, so the count below
    // starts from an open sequencer.
    toolbar.setDrumsOpen(true);
    ASSERT_TRUE(drums.isOpen());
    // The size is taken after the opening, so one more call of any kind, a refresh included, would
    // fail the comparison.
    const auto calls = effects->drawerCalls.size();
    toolbar.setDrumsOpen(true);
    EXPECT_EQ(effects->drawerCalls.size(), calls);
    toolbar.setDrumsOpen(false);
    EXPECT_FALSE(drums.isOpen());
    EXPECT_EQ(preferences->boolValue("drum.open"), false);
}

TEST_F(ToolbarModelTest, BouncingDisablesThePanelTogglesAndFreezingAllSix) {
    const std::vector<ID> all{ID::effects, ID::drumMachine, ID::melody, ID::sampleEditor, ID::matchLoudness,
                              ID::autoplay};
    // While the target is being chosen, the rule differs per control: the expected value comes
    // from each control's own offWhileBouncePanelOpen flag.
    effects->phase = EffectsControls::Activity::choosingBounceTarget;
    for (const ID id : all) {
        EXPECT_EQ(area<ToolbarCoordinator>(*model).secondaryControlIsDisabled(id),
                  SecondaryControls::control(id).offWhileBouncePanelOpen);
    }
    effects->phase = EffectsControls::Activity::bouncing;
    area<BackupCoordinator>(*model).setIsLibraryFrozen(true);
    for (const ID id : all) EXPECT_TRUE(area<ToolbarCoordinator>(*model).secondaryControlIsDisabled(id));
    // The phase is still bouncing here, yet all six are enabled again. What disabled them was
    // therefore the freeze, not this phase.
    area<BackupCoordinator>(*model).setIsLibraryFrozen(false);
    for (const ID id : all) EXPECT_FALSE(area<ToolbarCoordinator>(*model).secondaryControlIsDisabled(id));
}

TEST_F(ToolbarModelTest, ProjectSettersKeepTheOtherFieldsAndStoreThem) {
    auto& toolbar = area<ToolbarCoordinator>(*model);
    // The setters run one after another and the settings are compared once at the end, so a setter
    // that rebuilt them from defaults would lose an earlier value.
    toolbar.setProjectBPM(120);
    toolbar.setProjectTonic(std::string("A"));
    toolbar.setProjectMatchTempo(true);
    toolbar.setProjectMatchKey(true);
    toolbar.setProjectMatchLoudness(false);
    EXPECT_EQ(area<PlaybackCoordinator>(*model).project(),
              (ProjectSettings{120.0, std::string("A"), true, true, false}));
    EXPECT_EQ(preferences->number("project.bpm"), 120);
    EXPECT_EQ(preferences->string("project.tonic"), "A");

    // No tonic: the key match keeps its stored value.
    toolbar.setProjectTonic(std::nullopt);
    EXPECT_TRUE(area<PlaybackCoordinator>(*model).project().matchKey);
    EXPECT_FALSE(preferences->contains("project.tonic"));
    // Six setter calls leave one entry: the tempo reaches the drum machine, while changes of tonic
    // and matching send it nothing.
    EXPECT_EQ(drums->tempos, std::vector<double>{120});
}

TEST_F(ToolbarModelTest, TheTempoFieldClearsAtZeroOrLessAndIgnoresInfinity) {
    auto& toolbar = area<ToolbarCoordinator>(*model);
    toolbar.commitProjectTempo("92.5");
    auto& playing = area<PlaybackCoordinator>(*model);
    EXPECT_EQ(playing.project().bpm, 92.5);
    // Three inputs that must leave 92.5 in place: the infinity sign, a number beyond the range of
    // a double (about 1.8e308), and text that is no number.
    toolbar.commitProjectTempo("\u221E");
    toolbar.commitProjectTempo("1e400");
    toolbar.commitProjectTempo("fast");
    EXPECT_EQ(playing.project().bpm, 92.5);
    // A readable number of zero or less clears the tempo, unlike the unreadable inputs above,
    // which keep it.
    toolbar.commitProjectTempo("-5");
    EXPECT_EQ(playing.project().bpm, std::nullopt);
    // Unset is stored as 0 and the drum machine falls back to 120.
    EXPECT_EQ(preferences->number("project.bpm"), 0);
    // The ignored inputs sent nothing, so the list goes straight from 92.5 to the fallback of 120.
    EXPECT_EQ(drums->tempos, (std::vector<double>{92.5, 120}));
    // A tempo is set again first, since clearing an unset one with the empty text would prove
    // nothing.
    toolbar.commitProjectTempo("100");
    toolbar.commitProjectTempo("");
    EXPECT_EQ(playing.project().bpm, std::nullopt);
}

TEST_F(ToolbarModelTest, FromSelectedTakesTheFocusedSamplesTempo) {
    // Three cases: a user tempo beside a detected one, a detected tempo alone, and no tempo at
    // all.
    SampleRecord manual;
    manual.id = 1;
    manual.bpm = 120;
    manual.bpmManual = 87.46;
    SampleRecord detected;
    detected.id = 2;
    detected.bpm = 128;
    SampleRecord none;
    none.id = 3;
    area<LibraryDataCoordinator>(*model).setSampleByID(SampleTable({manual, detected, none}));

    auto& toolbar = area<ToolbarCoordinator>(*model);
    EXPECT_FALSE(toolbar.canUseSelectedTempoForProject());
    // Called although the check says no: the method has to do nothing by itself when no sample is
    // selected.
    toolbar.useSelectedTempoForProject();
    auto& playing = area<PlaybackCoordinator>(*model);
    EXPECT_EQ(playing.project().bpm, std::nullopt);

    auto& selection = area<SelectionState>(*model);
    selection.setSelectedID(1);
    EXPECT_TRUE(toolbar.canUseSelectedTempoForProject());
    toolbar.useSelectedTempoForProject();
    // The user tempo wins over the detected 120 and is rounded to one decimal: 87.46 becomes 87.5.
    EXPECT_EQ(playing.project().bpm, 87.5);

    selection.setSelectedID(2);
    toolbar.useSelectedTempoForProject();
    EXPECT_EQ(playing.project().bpm, 128);

    // Sample 3 exists but has no tempo, and 99 is not in the table. Both leave the project at the
    // 128 taken from sample 2.
    for (const std::int64_t id : {3, 99}) {
        selection.setSelectedID(id);
        EXPECT_FALSE(toolbar.canUseSelectedTempoForProject());
        toolbar.useSelectedTempoForProject();
        EXPECT_EQ(playing.project().bpm, 128);
    }
}

TEST_F(ToolbarModelTest, ViewPickerOverADriveAreaSelectsAllSamplesOnlyWithDrives) {
    const UsbSelection card{"card-1", UsbSelection::Pool{}};
    area<SidebarCoordinator>(*model).selectSidebar(SidebarSelection{card});
    auto& libraryState = area<LibraryState>(*model);
    // A filter other than "all" is set so that its reset, checked at the end, is visible.
    libraryState.modifyInputs([](LibraryInputs& inputs) { inputs.smart = SmartFilter::mostUsed; });

    // No drive connected: the mode shows and the sidebar stays.
    auto& toolbar = area<ToolbarCoordinator>(*model);
    // The drive area is still selected, but with no drive connected the picker shows the view mode
    // as usual.
    EXPECT_EQ(toolbar.viewPickerSelection(), ViewMode::library);
    toolbar.chooseViewMode(ViewMode::places);
    EXPECT_EQ(libraryState.viewMode(), ViewMode::places);
    EXPECT_EQ(libraryState.usbSelectionValue(), card);

    area<DevicesState>(*model).setDrives({test::deviceDrive("card-1", "CARD")});
    // With the drive connected, the selected drive area takes the place of the library views, so
    // no mode is shown as picked.
    EXPECT_EQ(toolbar.viewPickerSelection(), std::nullopt);
    // An empty choice is ignored: the mode stays at places.
    toolbar.chooseViewMode(std::nullopt);
    EXPECT_EQ(libraryState.viewMode(), ViewMode::places);
    // Picking a mode now leaves the drive area: the drive selection is cleared and the filter goes
    // from mostUsed to all, after which the picker shows the mode again.
    toolbar.chooseViewMode(ViewMode::map);
    EXPECT_EQ(libraryState.viewMode(), ViewMode::map);
    EXPECT_EQ(libraryState.usbSelectionValue(), std::nullopt);
    EXPECT_EQ(libraryState.smartFilterValue(), SmartFilter::all);
    EXPECT_EQ(toolbar.viewPickerSelection(), ViewMode::map);
}

}  // namespace
}  // namespace velk
