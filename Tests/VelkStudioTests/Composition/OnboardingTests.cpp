/*
 * Drives the onboarding state values directly, with no window, network or files: the welcome
 * sheet, the guided tour and the demo setup. Each test calls transitions on a fresh value and
 * checks both what they return and the state they leave. The welcome sheet moves from open to
 * closing, and welcomeDismissed() then hands over the choice and returns it to closed. A replay
 * that can't start yet leaves a wait flag, which the end of indexing, a cancelled demo or a
 * dismissal without a choice clears. Demo steps carry the token of the attempt that began them, so
 * late results of an abandoned attempt are turned away.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "VelkStudio/Composition/Window/Onboarding.hpp"

namespace velk {
namespace {

using Choice = Onboarding::Choice;
using Screen = GuidedTour::Screen;
using Kind = Onboarding::TourReplay::Kind;

// The welcome sheet's transitions, each from a fresh value brought to a
// starting phase by a few steps.
TEST(Onboarding, WelcomeTransitions) {
    struct Case {
        std::string name;
        // Leaves the value in the phase under test; welcomeDismissed() is not called here, because
        // the loop calls it after checking the phase.
        std::function<void(Onboarding&)> steps;
        Onboarding::WelcomePhase expected;
        std::optional<Choice> dismissed;  // what welcomeDismissed() then gives
    };
    const std::vector<Case> cases = {
        {"demo choice survives the sheet's own closing",
         [](Onboarding& o) {
             o.openWelcome();
             o.closeWelcome(Choice::tryDemo);
             // The sheet's own closing arrives after the button's and carries no choice, so an
             // empty close must not overwrite the one already held.
             o.closeWelcome(std::nullopt);
         },
         Onboarding::Closing{Choice::tryDemo}, Choice::tryDemo},
        {"a later button replaces the choice",
         [](Onboarding& o) {
             o.openWelcome();
             o.closeWelcome(Choice::tryDemo);
             o.closeWelcome(Choice::chooseFolder);
         },
         Onboarding::Closing{Choice::chooseFolder}, Choice::chooseFolder},
        {"presentation binding closes without a choice",
         [](Onboarding& o) {
             o.openWelcome();
             o.setWelcomeOpen(false);
         },
         Onboarding::Closing{std::nullopt}, std::nullopt},
        {"binding false leaves a pending choice",
         [](Onboarding& o) {
             o.openWelcome();
             o.closeWelcome(Choice::chooseFolder);
             o.setWelcomeOpen(false);
         },
         Onboarding::Closing{Choice::chooseFolder}, Choice::chooseFolder},
        {"reopened while closing", [](Onboarding& o) {
             o.openWelcome();
             o.closeWelcome(Choice::tryDemo);
             // Opening again replaces the closing phase, and the choice held in it goes too:
             // tryDemo is not reported later.
             o.setWelcomeOpen(true);
         },
         Onboarding::Open{}, std::nullopt},
        {"binding false on a closed sheet", [](Onboarding& o) { o.setWelcomeOpen(false); }, Onboarding::Closed{},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Onboarding o;
        c.steps(o);
        // The phase has to be compared first, since welcomeDismissed() resets it to closed, as the
        // last check shows even for a sheet that was still open.
        EXPECT_EQ(o.welcome, c.expected);
        EXPECT_EQ(o.welcomeDismissed(), c.dismissed);
        EXPECT_EQ(o.welcome, Onboarding::WelcomePhase(Onboarding::Closed{}));
    }
}

TEST(Onboarding, ClosingAClosedWelcomeChangesNothing) {
    Onboarding o;
    // The false result means the choice was not taken, so nothing is left for welcomeDismissed()
    // to report.
    EXPECT_FALSE(o.closeWelcome(Choice::tryDemo));
    EXPECT_EQ(o, Onboarding{});
    EXPECT_EQ(o.welcomeDismissed(), std::nullopt);
}

TEST(Onboarding, DismissingWithoutChoiceEndsAWaitingReplay) {
    Onboarding o;
    EXPECT_EQ(o.replayTour(false), (Onboarding::TourReplay{Kind::welcome, std::nullopt}));
    EXPECT_TRUE(o.isWelcomeOpen());
    EXPECT_TRUE(o.tourReplayWaitsForIndex);
    // No closeWelcome() came before this, so the sheet is still open when it is dismissed; that
    // counts as no choice and drops the wait.
    EXPECT_EQ(o.welcomeDismissed(), std::nullopt);
    EXPECT_FALSE(o.tourReplayWaitsForIndex);

    // With a choice the wait stays: the folder the user picks is what it waits for.
    o.replayTour(false);
    o.closeWelcome(Choice::chooseFolder);
    EXPECT_EQ(o.welcomeDismissed(), Choice::chooseFolder);
    EXPECT_TRUE(o.tourReplayWaitsForIndex);
}

TEST(Onboarding, ReplayWaitingForAFolderStartsTheTourEvenWhenShownBefore) {
    Onboarding o;
    o.replayTour(false);
    o.closeWelcome(Choice::chooseFolder);
    o.welcomeDismissed();
    // False alone would not make the tour await the index; the waiting replay does.
    o.firstFolderAdded(false);  // not a first run: the tour was shown on an earlier run
    EXPECT_TRUE(o.tourAwaitsFirstIndex);
    // The waiting replay also stands in for startTour here, so the tour starts although that is
    // false.
    const auto finished = o.demoIndexingFinished(/*startTour*/ false, /*hasSounds*/ true);
    ASSERT_TRUE(finished.tour);
    EXPECT_EQ(finished.tour->index, 0u);
    EXPECT_EQ(o.tour, finished.tour);
    EXPECT_FALSE(o.tourAwaitsFirstIndex);
    EXPECT_FALSE(o.tourReplayWaitsForIndex);
}

TEST(Onboarding, ReplayIsRefusedWhileTheWelcomeIsUp) {
    Onboarding o;
    o.openWelcome();
    // A full copy, so that the comparison after the refusal covers the whole value and not just
    // the welcome phase.
    const Onboarding before = o;
    EXPECT_EQ(o.replayTour(true).kind, Kind::refused);
    EXPECT_EQ(o, before);
    o.closeWelcome(std::nullopt);
    // The sheet is closing now, not closed: until welcomeDismissed() runs, a replay is still
    // refused.
    EXPECT_EQ(o.replayTour(true).kind, Kind::refused);

    // With the sheet closed the tour starts at once on its first screen, and a wait left by an
    // earlier replay is cleared.
    Onboarding closed;
    closed.tourReplayWaitsForIndex = true;
    EXPECT_EQ(closed.replayTour(true), (Onboarding::TourReplay{Kind::started, Screen::map}));
    EXPECT_FALSE(closed.tourReplayWaitsForIndex);
}

// A tour needs three things: an awaited first folder or demo, sounds in the index, and either
// startTour or a waiting replay. In "replay waited, tour shown before", startTour is false but
// replayWaits is true, so the tour starts.
TEST(Onboarding, IndexingFinished) {
    struct Case {
        std::string name;
        bool awaitsTour;
        bool replayWaits;
        bool demoAwaiting;
        bool startTour;
        bool hasSounds;
        bool folder;
        bool tour;
    };
    const std::vector<Case> cases = {
        {"nothing awaited", false, false, false, true, true, false, false},
        {"a replay alone is not enough", false, true, false, true, true, false, false},
        {"first folder with sounds", true, false, false, true, true, false, true},
        {"first folder, tour shown before", true, false, false, false, true, false, false},
        {"replay waited, tour shown before", true, true, false, false, true, false, true},
        {"first folder without sounds", true, true, false, true, false, false, false},
        {"demo without sounds still hands the folder", false, false, true, true, false, true, false},
        {"demo with sounds", false, false, true, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Onboarding o;
        o.tourAwaitsFirstIndex = c.awaitsTour;
        o.tourReplayWaitsForIndex = c.replayWaits;
        // The awaiting phase is reached through the real steps: begin, checked, copied. The
        // asserts stop the case if a step is refused.
        if (c.demoAwaiting) {
            const auto token = o.beginDemoDownload();
            ASSERT_TRUE(o.demoChecked(*token));
            ASSERT_TRUE(o.demoCopied(*token, "/m/Demo"));
        }
        const auto finished = o.demoIndexingFinished(c.startTour, c.hasSounds);
        EXPECT_EQ(finished.demoFolder.has_value(), c.folder);
        EXPECT_EQ(finished.tour.has_value(), c.tour);
        EXPECT_EQ(o.tour.has_value(), c.tour);
        // A replay's wait is used up only by a run that was awaited, even if no tour came of it.
        // "First folder without sounds" clears it, while "a replay alone is not enough" keeps it.
        const bool considered = c.awaitsTour || c.demoAwaiting;
        EXPECT_EQ(o.tourReplayWaitsForIndex, c.replayWaits && !considered);
        EXPECT_FALSE(o.tourAwaitsFirstIndex);
        EXPECT_FALSE(o.demoSetup().awaitingFolder());
    }
}

TEST(Onboarding, IndexingStoppedClearsEveryWait) {
    Onboarding o;
    const auto token = o.beginDemoDownload();
    o.demoChecked(*token);
    o.demoCopied(*token, "/m/Demo");
    o.tourAwaitsFirstIndex = o.tourReplayWaitsForIndex = true;
    o.indexingStopped();
    // The copied demo folder is forgotten as well, as the phase goes from awaiting back to idle.
    EXPECT_EQ(o.demoSetup().phase(), DemoSetup::Phase(DemoSetup::Idle{}));
    EXPECT_FALSE(o.tourAwaitsFirstIndex);
    EXPECT_FALSE(o.tourReplayWaitsForIndex);
}

TEST(DemoSetup, TokensAndPhases) {
    DemoSetup demo;
    const auto first = demo.beginDownload();
    ASSERT_EQ(first, 1);
    // Refused while an attempt is running, and a refusal uses up no number: the next accepted
    // attempt gets token 2, not 4.
    EXPECT_EQ(demo.beginDownload(), std::nullopt);
    EXPECT_EQ(demo.beginCopy(), std::nullopt);
    EXPECT_TRUE(demo.isCurrent(1));
    EXPECT_TRUE(demo.startVerifying(1));
    EXPECT_FALSE(demo.startVerifying(1));  // only from downloading
    EXPECT_TRUE(demo.isVerifying());
    EXPECT_TRUE(demo.cancel());
    EXPECT_FALSE(demo.cancel());

    const auto second = demo.beginDownload();
    EXPECT_EQ(second, 2);
    EXPECT_FALSE(demo.checked(1));  // the abandoned attempt
    EXPECT_FALSE(demo.failed(1));
    // Verifying may be skipped: this attempt goes from downloading straight to checked.
    EXPECT_TRUE(demo.checked(2));
    EXPECT_FALSE(demo.copied(1, "/d"));
    EXPECT_TRUE(demo.copied(2, "/d"));
    EXPECT_FALSE(demo.isBusy());
    // An error reported after the copy finished does not reset the demo.
    EXPECT_FALSE(demo.failed(2));
    EXPECT_EQ(demo.awaitingFolder(), std::filesystem::path("/d"));
    // A new attempt may start while the last one's indexing is awaited.
    EXPECT_EQ(demo.beginCopy(), 3);
    EXPECT_TRUE(demo.isCopying());
    EXPECT_TRUE(demo.failed(3));
    EXPECT_EQ(demo.phase(), DemoSetup::Phase(DemoSetup::Idle{}));
}

TEST(Onboarding, CancellingTheDemoEndsAWaitingReplay) {
    Onboarding o;
    o.tourReplayWaitsForIndex = true;
    // A cancel that finds no running attempt returns false and must leave the replay's wait alone.
    EXPECT_FALSE(o.cancelDemo());  // nothing running
    EXPECT_TRUE(o.tourReplayWaitsForIndex);
    o.beginDemoDownload();
    EXPECT_TRUE(o.isPreparingDemo());
    EXPECT_TRUE(o.cancelDemo());
    EXPECT_FALSE(o.tourReplayWaitsForIndex);
    EXPECT_FALSE(o.isPreparingDemo());
}

TEST(GuidedTour, HintsInOrder) {
    struct Step {
        std::size_t index;
        std::optional<Screen> next;
        std::string position;
        bool isLast;
    };
    const std::vector<Step> steps = {
        {0, Screen::library, "1 of 3", false},
        {1, Screen::librarySearch, "2 of 3", false},
        {2, std::nullopt, "3 of 3", true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.index);
        Onboarding o;
        o.tour = GuidedTour{step.index};
        EXPECT_EQ(o.tour->position(), step.position);
        EXPECT_EQ(o.tour->isLast(), step.isLast);
        // Moves the tour on, and past the last hint ends it, so position and isLast are read
        // before this call. From index 0 it gives library; from index 2 it gives nothing and the
        // tour is gone.
        EXPECT_EQ(o.nextTourHint(), step.next);
        EXPECT_EQ(o.tour.has_value(), step.next.has_value());

        Onboarding skipped;
        skipped.tour = GuidedTour{step.index};
        // Skipping gives the library screen whichever hint was showing, the last one included.
        EXPECT_EQ(skipped.skipTour(), Screen::library);
        EXPECT_FALSE(skipped.tour);
    }
    Onboarding none;
    EXPECT_EQ(none.nextTourHint(), std::nullopt);
    EXPECT_EQ(none.skipTour(), std::nullopt);
    EXPECT_EQ(GuidedTour::hints[0].screen, Screen::map);
    EXPECT_EQ(GuidedTour::hints[2].systemImage, "magnifyingglass");
}

TEST(Onboarding, FirstRunAndWelcomeRules) {
    EXPECT_TRUE(GuidedTour::isFirstRun(true, true, false));
    EXPECT_FALSE(GuidedTour::isFirstRun(true, false, false));
    EXPECT_FALSE(GuidedTour::isFirstRun(true, true, true));
    EXPECT_FALSE(GuidedTour::isFirstRun(false, true, false));
    EXPECT_TRUE(Welcome::shouldShow(false, false));
    EXPECT_FALSE(Welcome::shouldShow(true, false));
    EXPECT_FALSE(Welcome::shouldShow(false, true));

    Onboarding o;
    // With no replay waiting, the argument alone decides whether the tour awaits the index.
    o.firstFolderAdded(false);
    EXPECT_FALSE(o.tourAwaitsFirstIndex);
    o.firstFolderAdded(true);
    EXPECT_TRUE(o.tourAwaitsFirstIndex);
}

}  // namespace
}  // namespace velk
