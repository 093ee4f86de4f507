// The drum and melody states: what they read from the settings, which
// changes notify, and the bar the grid may show.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkCore/Support/State/NotificationRecorder.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

using namespace velk;

namespace {

DrumPattern patternOfBars(std::int64_t bars) { return DrumPattern({}, 0, bars); }

}  // namespace

TEST(DrumStateTest, VariationReadsOnlyTheExactTextsAndIsWrittenEveryTime) {
    struct Case {
        std::optional<std::string> stored;
        DrumVariation expected;
    };
    for (const Case& c : std::vector<Case>{{std::nullopt, DrumVariation::medium},
                                           {"close", DrumVariation::medium},
                                           {"", DrumVariation::medium},
                                           {"Close", DrumVariation::close},
                                           {"Medium", DrumVariation::medium},
                                           {"Wide", DrumVariation::wide}}) {
        InMemoryPreferences defaults;
        if (c.stored) defaults.set(DrumState::variationKey, *c.stored);
        EXPECT_EQ(DrumState(defaults).variation(), c.expected) << c.stored.value_or("(none)");
    }

    InMemoryPreferences defaults;
    defaults.set(DrumState::variationKey, 7.0);  // not a text
    DrumState state(defaults);
    EXPECT_EQ(state.variation(), DrumVariation::medium);
    NotificationRecorder told(state.observables());
    state.setVariation(DrumVariation::medium);
    EXPECT_TRUE(told.take().empty());
    EXPECT_EQ(defaults.string(DrumState::variationKey), "Medium");
    state.setVariation(DrumVariation::wide);
    EXPECT_EQ(told.take(), std::vector<std::string>{"variation"});
    EXPECT_EQ(defaults.string(DrumState::variationKey), "Wide");
}

TEST(DrumStateTest, TheShownBarStaysInsideThePattern) {
    InMemoryPreferences defaults;
    DrumState state(defaults);
    state.setPattern(patternOfBars(4));
    struct Case {
        std::int64_t asked;
        std::int64_t shown;
    };
    for (const Case& c : std::vector<Case>{{7, 3}, {-2, 0}, {2, 2}, {3, 3}}) {
        state.showBar(c.asked);
        EXPECT_EQ(state.bar(), c.shown) << c.asked;
    }
    state.setPattern(patternOfBars(1));
    for (const std::int64_t asked : {-1, 0, 1, 5}) {
        state.showBar(asked);
        EXPECT_EQ(state.bar(), 0) << asked;
    }
    EXPECT_EQ(state.bars(), 1);

    state.setPattern(patternOfBars(4));
    state.showBar(3);
    state.setPattern(patternOfBars(2));
    EXPECT_EQ(state.bar(), 3);
    state.keepBarOnScreen();
    EXPECT_EQ(state.bar(), 1);
}

TEST(DrumStateTest, GroovesCallBackOnlyAfterARealChange) {
    InMemoryPreferences defaults;
    DrumState state(defaults);
    std::vector<std::size_t> seen;
    state.onGroovesChanged([&] { seen.push_back(state.userPresets().size()); });
    state.setUserPresets({});
    EXPECT_TRUE(seen.empty());
    DrumPreset groove;
    groove.id = "G";
    groove.name = "Mine";
    state.setUserPresets({groove});
    EXPECT_EQ(seen, std::vector<std::size_t>{1});  // the list was already stored
    state.setUserPresets({groove});
    EXPECT_EQ(seen.size(), 1u);
}

TEST(DrumStateTest, BeginningAKitForgetsEveryEarlierChoice) {
    InMemoryPreferences defaults;
    DrumState state(defaults);
    const KitSlot slot(std::string("Kick"), {4, 5}, false);
    state.chooseKit(1, slot);
    state.updateKitChoices([](KitChoices& choices) {
        choices.useAnySound("Kick");
        choices.exclude(4, "Kick");
    });
    state.beginKit({slot}, 9);
    EXPECT_TRUE(state.kitChoice().empty());
    EXPECT_EQ(state.kitChoices(), KitChoices{});
    EXPECT_EQ(state.kitSlots(), std::vector<KitSlot>{slot});
    EXPECT_EQ(state.kitAnchor(), 9);
}

TEST(DrumStateTest, EqualSessionsNotifyNobodyAndChangesInPlaceAlwaysDo) {
    InMemoryPreferences defaults;
    DrumState state(defaults);
    NotificationRecorder told(state.observables());
    state.setSession(DrumSession{});
    state.setTracks({});
    EXPECT_TRUE(told.take().empty());
    state.updateSession([](DrumSession&) {});
    EXPECT_EQ(told.take(), std::vector<std::string>{"session"});
}

TEST(MelodyStateTest, FreshClosedAndNotifyingByTheRules) {
    MelodyState state;
    EXPECT_FALSE(state.session().isOpen);
    EXPECT_EQ(state.pattern().bars, 1);
    EXPECT_TRUE(state.pattern().tracks.empty());
    EXPECT_EQ(state.session().selectedTrack, std::nullopt);
    EXPECT_TRUE(state.selectedNotes().empty());

    NotificationRecorder told(state.observables());
    state.setSession(MelodySession{});
    state.setSelectedNotes({});
    EXPECT_TRUE(told.take().empty());
    state.close();
    EXPECT_EQ(told.take(), (std::vector<std::string>{"session", "selectedNotes"}));
    EXPECT_TRUE(state.selectedNotes().empty());

    state.setSelectedNotes({"N1"});
    told.take();
    state.showTrack(std::string("T1"));
    EXPECT_EQ(state.session().selectedTrack, "T1");
    EXPECT_TRUE(state.selectedNotes().empty());
    EXPECT_EQ(told.take(), (std::vector<std::string>{"session", "selectedNotes"}));
}
