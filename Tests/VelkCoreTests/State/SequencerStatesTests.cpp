// The drum and melody states: what they read from the settings, which
// changes notify, and the bar the grid may show.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Sequencing/SharedValue.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkCore/Support/State/NotificationRecorder.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

using namespace velk;

namespace {

// Patterns without tracks, which differ from one another in their number of bars alone.
DrumPattern patternOfBars(std::int64_t bars) { return DrumPattern({}, 0, bars); }

}  // namespace

TEST(DrumStateTest, VariationReadsOnlyTheExactTextsAndIsWrittenEveryTime) {
    struct Case {
        std::optional<std::string> stored;
        DrumVariation expected;
    };
    // The match is exact, including case: "close" falls back to medium although "Close" is known.
    // A missing or empty text falls back the same way.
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
    // The state already reads as medium, so nobody is notified, but the text is still written and
    // replaces the number 7.0. Skipping the write for an equal value would leave the unusable
    // setting in place.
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
    // A pattern of four bars has the indices 0 to 3. A request beyond either end is moved to the
    // nearest one: 7 becomes 3 and -2 becomes 0.
    for (const Case& c : std::vector<Case>{{7, 3}, {-2, 0}, {2, 2}, {3, 3}}) {
        state.showBar(c.asked);
        EXPECT_EQ(state.bar(), c.shown) << c.asked;
    }
    state.setPattern(patternOfBars(1));
    // With one bar, index 0 is the sole valid answer whatever is asked.
    for (const std::int64_t asked : {-1, 0, 1, 5}) {
        state.showBar(asked);
        EXPECT_EQ(state.bar(), 0) << asked;
    }
    EXPECT_EQ(state.bars(), 1);

    state.setPattern(patternOfBars(4));
    state.showBar(3);
    state.setPattern(patternOfBars(2));
    // A shorter pattern does not move the shown bar by itself: index 3 stays although two bars
    // remain. Code that shortens a pattern has to call keepBarOnScreen, which brings it to the
    // last bar, 1.
    EXPECT_EQ(state.bar(), 3);
    state.keepBarOnScreen();
    EXPECT_EQ(state.bar(), 1);
}

TEST(DrumStateTest, GroovesCallBackOnlyAfterARealChange) {
    InMemoryPreferences defaults;
    DrumState state(defaults);
    std::vector<std::size_t> seen;
    // The callback reads the list from the state, so the recorded size tells whether the new list
    // was in place before the call.
    state.onGroovesChanged([&] { seen.push_back(state.userPresets().size()); });
    // Empty over empty is no change, so the callback stays silent.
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
    // Fills both places a choice can live in, the chosen slot and the kit choices, so that
    // beginKit has something to clear in each.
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
    // An in-place change is not compared with what was there before, so even an empty function
    // notifies. The setters above do compare and stay silent.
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
    // Closing notifies both values even though the state is already closed and no notes are
    // selected. Observers of a close cannot take the call as proof that something differs.
    state.close();
    EXPECT_EQ(told.take(), (std::vector<std::string>{"session", "selectedNotes"}));
    EXPECT_TRUE(state.selectedNotes().empty());

    state.setSelectedNotes({"N1"});
    // Throws away the notification of the line before, so that the next take holds what showTrack
    // causes and nothing else.
    told.take();
    // Showing another track also drops the selected notes, which belonged to what was shown
    // before.
    state.showTrack(std::string("T1"));
    EXPECT_EQ(state.session().selectedTrack, "T1");
    EXPECT_TRUE(state.selectedNotes().empty());
    EXPECT_EQ(told.take(), (std::vector<std::string>{"session", "selectedNotes"}));
}

namespace {

// One track "T" holding one note.
MelodyPattern melodyWithNote(const std::string& noteID) {
    MelodyTrack track;
    track.id = "T";
    track.sampleID = 4;
    track.notes.push_back(MelodyNote{noteID, 60, 0, 1, 0.8f});
    return MelodyPattern({track}, 1);
}

}  // namespace

// Undo steps and the writers hold the drums and the melody as shared
// snapshots: every way the states change must leave a snapshot taken before
// exactly as it was, show the change, and notify once.
TEST(SequencerStatesTest, SnapshotsKeepWhatTheyTookWhateverChangesAfter) {
    InMemoryPreferences defaults;
    // One track in two bars with step 5 silent. The in-place case switches that step on, and the
    // snapshot must still show it off.
    DrumPattern drums;
    drums.addTrack(1, "Kick", std::string("Kick"), {}, false);
    drums.setBars(2);
    // One way to change the state, paired with the check that the change can be seen in the
    // session afterwards.
    struct Case {
        const char* name;
        std::function<void(DrumState&)> change;
        std::function<void(const DrumSession&)> shows;
    };
    const std::vector<Case> drumCases = {
        {"a new pattern", [](DrumState& s) { s.changePattern(patternOfBars(3)); },
         [](const DrumSession& s) { EXPECT_EQ(s.document.pattern, patternOfBars(3)); }},
        {"the pattern changed in place",
         [](DrumState& s) { s.updateSession([](DrumSession& d) { d.document.pattern.toggle(d.document.pattern.tracks[0].id, 5); }); },
         [](const DrumSession& s) { EXPECT_TRUE(s.document.pattern.tracks[0].hits()[5]); }},
        {"the groove", [](DrumState& s) { s.updateSession([](DrumSession& d) { d.document.presetID = "house"; }); },
         [](const DrumSession& s) { EXPECT_EQ(s.document.presetID, "house"); }},
        {"the panel", [](DrumState& s) { s.setOpen(true); }, [](const DrumSession& s) { EXPECT_TRUE(s.isOpen); }},
    };
    for (const Case& c : drumCases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh state, so no case sees the change of another.
        DrumState state(defaults);
        state.setSession(DrumSession{DrumDocument{drums, "trap"}, false, true});
        // Takes both kinds of snapshot before the change: the pattern alone and the whole
        // document.
        const SharedValue<DrumPattern> pattern = state.sharedPattern();
        const std::shared_ptr<const DrumDocument> document = state.sharedDocument();
        // A full copy by value. The shared document could not prove anything when compared with
        // itself, since a change made in place would alter both sides.
        const DrumDocument before = *document;
        // Created after the session is set, so the setup does not count among the notifications.
        NotificationRecorder told(state.observables());
        c.change(state);
        EXPECT_EQ(told.take(), std::vector<std::string>{"session"});
        c.shows(state.session());
        EXPECT_EQ(*pattern, drums);
        EXPECT_EQ(*document, before);
        EXPECT_FALSE(pattern.get().tracks[0].hits()[5]);
        // The flag was true in the starting session, and none of the changes may lose it.
        EXPECT_TRUE(state.session().reconciled);
    }

    MelodyState melody;
    melody.setSession(MelodySession{MelodyDocument{melodyWithNote("N1")}, true, true, std::string("T")});
    const SharedValue<MelodyPattern> taken = melody.sharedPattern();
    const std::shared_ptr<const MelodyDocument> saved = melody.sharedDocument();
    NotificationRecorder told(melody.observables());
    melody.showTrack(std::string("U"));
    melody.updateSession([](MelodySession& s) { s.document.pattern.tracks[0].notes[0].pitch = 72; });
    melody.changePattern(melodyWithNote("N2"));
    melody.close();
    // In order: showTrack tells session and selectedNotes, the in-place edit and changePattern
    // tell session once each, and close tells both again. That makes six.
    EXPECT_EQ(told.take(), (std::vector<std::string>{"session", "selectedNotes", "session", "session", "session",
                                                     "selectedNotes"}));
    // The in-place edit reached a pattern that this snapshot was sharing, so the pitch it holds
    // must still be the first one.
    EXPECT_EQ(*taken, melodyWithNote("N1"));
    EXPECT_EQ(saved->pattern, melodyWithNote("N1"));
    EXPECT_EQ(melody.pattern(), melodyWithNote("N2"));
    // The shown track is kept as an id and survives both the pattern change and the close,
    // although no track of the pattern is called "U".
    EXPECT_EQ(melody.session().selectedTrack, "U");
    EXPECT_FALSE(melody.session().isOpen);
    EXPECT_TRUE(melody.session().reconciled);
}

// A snapshot is a value: changing a copy of it copies first, and equal
// snapshots compare equal whether or not they share.
TEST(SequencerStatesTest, ASharedValueChangesOnlyItsOwnCopy) {
    const SharedValue<MelodyPattern> first = melodyWithNote("N1");
    SharedValue<MelodyPattern> second = first;
    EXPECT_TRUE(second.sharesWith(first));
    // The pattern is shared at this point, so edit copies it before handing out a reference.
    // Without that copy the bars of the first value would change too.
    second.edit().bars = 4;
    EXPECT_FALSE(second.sharesWith(first));
    EXPECT_EQ(first->bars, 1);
    EXPECT_EQ(second->bars, 4);
    EXPECT_NE(first, second);
    // Equality looks at the contents: this value was built separately and shares nothing with the
    // first.
    EXPECT_EQ(first, SharedValue<MelodyPattern>(melodyWithNote("N1")));
    // After the copy above nobody else holds this pattern, so further edits return the same object
    // and cost no copy.
    const MelodyPattern* owned = &second.edit();
    EXPECT_EQ(&second.edit(), owned) << "a copy nobody else holds changes where it is";
}

// Replacing a shared session's pattern carries every other field over.
TEST(SequencerStatesTest, ASessionWithAnotherPatternKeepsEverythingElse) {
    const DrumSession drums{DrumDocument{patternOfBars(2), "house"}, true, true};
    // Putting in an equal pattern must give an equal session, which holds just when the groove and
    // both flags were carried over.
    EXPECT_EQ(drums.withPattern(patternOfBars(2)), drums);
    EXPECT_EQ(drums.withPattern(patternOfBars(5)).document.pattern, patternOfBars(5));
    const MelodySession melody{MelodyDocument{melodyWithNote("N1")}, true, true, std::string("T")};
    EXPECT_EQ(melody.withPattern(melodyWithNote("N1")), melody);
    EXPECT_EQ(melody.withPattern(MelodyPattern()).document.pattern, MelodyPattern());
}
