// The effects drawer driven by the model over the recording workbench:
// opening and closing, the samples it works on, and the live "play" command.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../SoundEditFixture.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"
#include "VelkStudio/Coordination/EffectsAudition/EffectsAuditionCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {
namespace {

// The opening and closing rules and the play command are checked on this fixture. The effects
// workbench and the plain player both record what they are told, so a test can show which of the
// two a sample went through.
class EffectsAudition : public test::SoundEditFixture {
protected:
    // The environment belongs to the whole process, so a variable set by one test would still be
    // there for the tests after it. Removing a variable that was not set does nothing.
    void TearDown() override { ::unsetenv("TESSMERE_SNAPSHOT"); }
    // Both panels start open, so a panel found closed later was closed by the drawer.
    void openPanels() {
        area<DrumState>(model()).setOpen(true);
        area<MelodyState>(model()).setOpen(true);
    }
    // An empty result means that nothing is stored under the key, which the tests tell apart from
    // a stored false.
    std::optional<PreferenceValue> setting(std::string_view key) { return area<Preferences>(model()).value(key); }
};

TEST_F(EffectsAudition, OpeningClosesTheSequencerPanelsAndStoresWhatItMay) {
    openPanels();
    auto& audition = area<EffectsAuditionCoordinator>(model());
    audition.setShowEffects(true);
    EXPECT_TRUE(audition.showEffects());
    EXPECT_FALSE(area<DrumState>(model()).isOpen());
    EXPECT_FALSE(area<MelodyState>(model()).isOpen());
    EXPECT_EQ(setting("drum.open"), PreferenceValue(false));
    EXPECT_EQ(setting("melody.open"), PreferenceValue(false));
    // The list must hold a call before back() may be read, hence the stop here rather than a plain
    // expectation.
    ASSERT_FALSE(effects().drawerCalls.empty());
    const auto& opened = effects().drawerCalls.back();
    EXPECT_EQ(opened.call, "open");
    ASSERT_TRUE(opened.sources.has_value());
    EXPECT_EQ(opened.sources->size(), 3u);  // every library file is protected from bounces
    EXPECT_TRUE(effects().sinks.preview != nullptr);

    audition.setShowEffects(false);
    ::setenv("TESSMERE_SNAPSHOT", "", 1);
    // Both stored values are removed before the second opening. A false found afterwards was
    // therefore written anew, and an absent value means that closing the panel stored nothing.
    area<Preferences>(model()).remove("drum.open");
    area<Preferences>(model()).remove("melody.open");
    openPanels();
    audition.setShowEffects(true);
    EXPECT_EQ(setting("drum.open"), PreferenceValue(false));
    // With the variable set, the two panels part ways: the drum panel's closing is stored, the
    // melody panel's is not.
    EXPECT_EQ(setting("melody.open"), std::nullopt);
}

TEST_F(EffectsAudition, ClosingIsRefusedWhileChoosingWhereABounceGoesAndEachChangeRedraws) {
    area<FocusCoordinator>(model()).select(a, false, false, false);
    area<AppServices>(model()).plainWaveform.assign(16, 0.5f);
    const auto redraws = [&] { return area<AppServices>(model()).editPictureToken; };
    // The count is taken after the selection, which may move the token itself, so the checks below
    // are relative to it.
    const auto before = redraws();
    auto& audition = area<EffectsAuditionCoordinator>(model());
    audition.setShowEffects(true);  // an empty chain redraws too
    EXPECT_EQ(redraws(), before + 1);
    // From this phase on a request to close is refused: the drawer stays shown and the token stays
    // at before + 1. Back at idle the same request goes through and brings it to before + 2.
    effects().phase = EffectsControls::Activity::choosingBounceTarget;
    audition.setShowEffects(false);
    EXPECT_TRUE(audition.showEffects());
    EXPECT_EQ(redraws(), before + 1);
    effects().phase = EffectsControls::Activity::idle;
    audition.setShowEffects(false);
    EXPECT_FALSE(audition.showEffects());
    EXPECT_EQ(redraws(), before + 2);
    EXPECT_EQ(effects().drawerCalls.back().call, "close");
}

TEST_F(EffectsAudition, TheDrawerWorksOnTheMapSelectionInAscendingOrder) {
    area<LibraryState>(model()).setViewMode(ViewMode::map);
    area<SelectionState>(model()).setMapSelection({c, a});
    auto& audition = area<EffectsAuditionCoordinator>(model());
    // The expected list is built with min and max, so the test does not depend on which of the two
    // ids is lower.
    EXPECT_EQ(audition.effectsActionTargets(), (std::vector<std::int64_t>{std::min(a, c), std::max(a, c)}));
    // The flag decides whether the list of sources goes along with the ids. With false the call
    // carries no list at all, which differs from an empty one.
    audition.refreshEffectsSelection(true);
    EXPECT_EQ(effects().drawerCalls.back().ids, (std::vector<std::int64_t>{std::min(a, c), std::max(a, c)}));
    EXPECT_TRUE(effects().drawerCalls.back().sources.has_value());
    audition.refreshEffectsSelection(false);
    EXPECT_FALSE(effects().drawerCalls.back().sources.has_value());  // the earlier ones stay
}

TEST_F(EffectsAudition, AnInactiveChainPlaysPlainly) {
    area<EffectsAuditionCoordinator>(model()).setShowEffects(true);
    // Either condition alone makes the chain inactive: switched off with two slots, or switched on
    // with none.
    for (const auto& [enabled, slots] : std::vector<std::pair<bool, int>>{{false, 2}, {true, 0}}) {
        effects().enabled = enabled;
        effects().slots = slots;
        area<PlaybackCoordinator>(model()).playSample(*area<LibraryDataCoordinator>(model()).sampleByID()[a], 0, false,
                                                      false, 0);
        EXPECT_TRUE(effects().commands.empty());
    }
    // One plain request for each of the two cases.
    EXPECT_EQ(player().requests.size(), 2u);
}

TEST_F(EffectsAudition, PlayingThroughTheChainSendsOnePlayCommand) {
    area<EffectsAuditionCoordinator>(model()).setShowEffects(true);
    // One slot is enough for the chain to count as active, and the tail set next must come back in
    // the command as tailSeconds.
    effects().slots = 1;
    effects().tail = 1.5;
    SampleEdit louder;
    louder.gainDB = 4;
    area<TrimCoordinator>(model()).setTrim(SampleTrim(2, 8, 0.1, louder), a, "Trim");
    // Counted after the trim is set, so the comparison below covers only what playSample does.
    const std::size_t plainRequests = player().requests.size();
    auto& libraryData = area<LibraryDataCoordinator>(model());
    auto& playing = area<PlaybackCoordinator>(model());
    playing.playSample(*libraryData.sampleByID()[a], 0, false, true, 0);

    ASSERT_EQ(effects().commands.size(), 1u);
    const VST3LiveCommand& play = effects().commands[0];
    EXPECT_EQ(play.operation, VST3LiveCommand::Operation::play);
    EXPECT_EQ(play.requestID, std::nullopt);
    EXPECT_EQ(play.source, libraryData.sampleByID()[a]->url());
    // The whole trim travels with the command, its 4 dB included. That is why gainDB below stays
    // 0: it carries the loudness matching, not the edit's gain.
    EXPECT_EQ(play.trim, SampleTrim(2, 8, 0.1, louder));
    EXPECT_EQ(play.sampleID, a);
    EXPECT_EQ(play.effectID, std::nullopt);
    EXPECT_EQ(play.chain, std::nullopt);
    EXPECT_EQ(play.rate, 1);
    EXPECT_EQ(play.pitchCents, 0);
    EXPECT_EQ(play.gainDB, 0);  // loudness matching off
    EXPECT_EQ(play.volume, playing.volume());
    EXPECT_EQ(play.tailSeconds, 1.5);
    EXPECT_EQ(play.loops, false);
    // Playback starts at the trim's start, 2, and the plan's region ends at the trim's end, 8.
    EXPECT_EQ(play.startAt, 2);
    EXPECT_EQ(effects().liveStarts, 1);
    ASSERT_EQ(effects().plans.size(), 1u);
    EXPECT_EQ(effects().plans[0].regionEnd, 8);
    EXPECT_EQ(player().requests.size(), plainRequests);  // nothing through the plain player
    EXPECT_EQ(player().stops.size(), 1u);

    // The settings are copied, changed and handed back, so everything but the loudness matching
    // stays as it was.
    ProjectSettings matching = playing.project();
    matching.matchLoudness = true;
    playing.setProject(matching);
    playing.playSample(*libraryData.sampleByID()[b], 0, false, false, 0);
    EXPECT_EQ(effects().commands.back().gainDB, 0);  // no stored loudness

    // The file goes from the disk while its record stays in the library, so playSample has to
    // notice the absence itself. The commands stay at two, those for a and b.
    std::filesystem::remove(libraryData.sampleByID()[c]->url());
    playing.playSample(*libraryData.sampleByID()[c], 0, false, false, 0);
    EXPECT_EQ(area<MessagesCoordinator>(model()).errorMessage(),
              "c is not available. Put the file back or connect its drive, then Rescan.");
    EXPECT_EQ(effects().commands.size(), 2u);
}

}  // namespace
}  // namespace velk
