// The pattern controls' values without a display: the row forms and the
// first that fits, the swing mapping, enabling and send titles, the groove
// menu, the loaded-sounds menu over a collection tree and the kit rows.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Drums/DrumPreset.hpp"
#include "VelkCore/Model/Records/CollectionRecord.hpp"
#include "VelkStudio/Composition/Music/DrumControlsValues.hpp"

namespace velk {
namespace {

// Calls the functions behind the pattern controls with literal inputs and compares the returned
// rows, titles, flags and menu entries with expected ones. The small builders make tracks, grooves
// and collections with just the fields a test needs, and two flatteners turn entries or buttons
// into lists of titles, so one comparison covers wording, order and count. The tests share no
// state and can run in any order. Where the built-in grooves matter, the expected values are
// computed from the preset list, so adding a preset doesn't break them.
DrumTrack hitTrack(std::string id, std::int64_t sample, bool on) {
    DrumTrack track;
    track.id = std::move(id);
    track.sampleID = sample;
    DrumTrack::Hits hits(16, false);
    // Step 0 is the one that varies, so a track is either silent or has exactly one hit, which is
    // all the saving tests need.
    hits[0] = on;
    track.setHits(std::move(hits));
    return track;
}

DrumPreset userGroove(std::string id, std::string name) {
    DrumPreset preset;
    preset.id = std::move(id);
    preset.name = std::move(name);
    // The steps stay at their defaults; the menu tests read the id, the name and this flag.
    preset.isUser = true;
    return preset;
}

TEST(DrumControlsFormsTest, TheWidestFormThatFitsShowsAndTheNarrowestOtherwise) {
    const auto& forms = drumControlsForms();
    EXPECT_EQ(toString(forms[0].row), "full");
    EXPECT_FALSE(forms[0].compact);
    EXPECT_EQ(forms[0].saveTitle, "Save Sounds to Collection");
    // Down the list the row gives up more: first the long save title, then the save title
    // altogether, and in the last form the full-length titles too.
    EXPECT_TRUE(forms[1].compact);
    EXPECT_EQ(forms[1].saveTitle, "Save to Collection");
    EXPECT_TRUE(forms[2].compact);
    EXPECT_EQ(forms[2].saveTitle, std::nullopt);
    EXPECT_FALSE(forms[2].shortTitles);
    EXPECT_EQ(toString(forms[3].row), "tightest");
    EXPECT_EQ(forms[3].saveTitle, std::nullopt);
    EXPECT_TRUE(forms[3].shortTitles);

    struct Case {
        int available;
        std::size_t shown;
    };
    // A form fits when its width equals the space: 900 takes form 0 and 899 moves on to form 1.
    // With 10 points nothing fits, and the last form is used although it needs 600.
    for (const Case c : {Case{2000, 0}, Case{900, 0}, Case{899, 1}, Case{700, 1}, Case{699, 2}, Case{10, 2}})
        EXPECT_EQ(firstFitting({900, 700, 600}, c.available), c.shown) << c.available;
}

TEST(DrumSwingTest, ShowsRoundedHalvesAwayFromZeroAndStoresWholePercents) {
    struct Case {
        double swing;
        double slider;
        std::string text;
    };
    // The slider runs at 50 + 50 × swing, so 0.25 gives 62.5 and -0.5 gives 25. The text rounds a
    // half up, 62.5 to 63%, where rounding to even would show 62%.
    for (const Case& c : {Case{0, 50, "50%"}, Case{0.25, 62.5, "63%"}, Case{-0.25, 37.5, "38%"},
                          Case{-0.5, 25, "25%"}, Case{0.5, 75, "75%"}, Case{0.08, 54, "54%"}}) {
        EXPECT_DOUBLE_EQ(DrumSwing::sliderValue(c.swing), c.slider) << c.swing;
        EXPECT_EQ(DrumSwing::percentText(c.swing), c.text) << c.swing;
    }
    struct Stored {
        double slider;
        double swing;
    };
    // Storing rounds the slider to a whole percent first: 62.5 becomes 63, and (63 - 50) / 50 is
    // 0.26. The stored value therefore reads back as the percentage that was shown; 61.4 becomes
    // 61 and 0.22.
    for (const Stored& c : {Stored{62.5, 0.26}, Stored{50, 0}, Stored{37.5, -0.24}, Stored{61.4, 0.22}, Stored{75, 0.5}})
        EXPECT_DOUBLE_EQ(DrumSwing::stored(c.slider), c.swing) << c.slider;
}

TEST(DrumControlsTest, EnablingFollowsTracksShufflingAndTheLoop) {
    const std::vector<DrumControlsInputs::Profile> two = {{"squid", "Squid Salmple", "Squid"},
                                                          {"queen", "Queen of Pentacles", "Queen"}};
    struct Case {
        DrumControlsInputs in;
        bool shuffle, send, exportLoop, removeAll;
    };
    // Sending and removing follow the track count, 0 or 2 here. Loop export needs no tracks, as
    // the second row shows, and is off in the third row, where the fourth input is set as well.
    // The last row has tracks but may not shuffle.
    const Case cases[] = {
        {{0, false, false, false, two}, false, false, false, false},
        {{0, false, true, false, two}, false, false, true, false},
        {{2, true, true, true, two}, true, true, false, true},
        {{2, false, false, false, two}, false, true, false, true},
    };
    for (const Case& c : cases) {
        const DrumControls controls = drumControls(c.in);
        EXPECT_EQ(controls.shuffle.enabled, c.shuffle);
        // There is one send entry per profile even when sending is disabled. The assertion stops
        // the test before an index below could run past the end.
        ASSERT_EQ(controls.send.size(), 2u);
        for (const auto& send : controls.send) EXPECT_EQ(send.enabled, c.send);
        EXPECT_EQ(controls.exportLoop.enabled, c.exportLoop);
        EXPECT_EQ(controls.removeAll.enabled, c.removeAll);
    }
    const DrumControls controls = drumControls({1, true, false, false, two});
    EXPECT_EQ(controls.send[0].title, "Send to Squid…");
    // The title uses the profile's short name and the help its full name; the short titles drop
    // the "Send to" part.
    EXPECT_EQ(controls.send[0].help, "Send these sounds to a Squid Salmple USB stick");
    EXPECT_EQ(controls.send[1].title, "Send to Queen…");
    EXPECT_EQ(controls.sendShort, (std::vector<std::string>{"Squid…", "Queen…"}));
    // Without profiles the send list is empty, although there is a track to send.
    EXPECT_TRUE(drumControls({1, true, false, false, {}}).send.empty());

    // A send takes every track's sample in order, twice when it is there twice.
    const DrumPattern pattern({hitTrack("D1", 7, true), hitTrack("D2", 3, false), hitTrack("D3", 7, false)}, 0, 1);
    // D2 has no hits and its sample is still in the list, so what is sent depends on the tracks
    // and not on their steps.
    EXPECT_EQ(drumSendIDs(pattern), (std::vector<std::int64_t>{7, 3, 7}));
}

TEST(DrumControlsTest, SoundVarietyTitles) {
    EXPECT_EQ(soundVarietyTitle(DrumVariation::close), "Similar");
    EXPECT_EQ(soundVarietyTitle(DrumVariation::medium), "Balanced");
    EXPECT_EQ(soundVarietyTitle(DrumVariation::wide), "Adventurous");
}

std::vector<std::string> titles(const std::vector<GrooveMenuEntry>& entries) {
    std::vector<std::string> out;
    // Dividers become "-", so a comparison of titles also checks where the dividers stand.
    for (const auto& entry : entries) out.push_back(entry.kind == GrooveMenuEntry::Kind::divider ? "-" : entry.title);
    return out;
}

TEST(GrooveMenuTest, WithoutUserGroovesOnlyStartersBuiltInsAndSaving) {
    const DrumPattern silent({hitTrack("D1", 1, false)}, 0, 1);
    const GrooveMenu menu = grooveMenu(std::nullopt, {}, silent);
    EXPECT_EQ(menu.label, "Starter rhythms");
    // With no user grooves there is neither a second divider nor a delete entry, so saving comes
    // last.
    std::vector<std::string> expected = {"Starter rhythms"};
    for (const DrumPreset& preset : DrumPreset::allPresets()) expected.push_back(preset.displayName());
    expected.insert(expected.end(), {"-", "Save Pattern as Groove…"});
    EXPECT_EQ(titles(menu.entries), expected);
    EXPECT_TRUE(menu.entries.front().checked);
    // The pattern has a track but no hit, and a groove without hits can't be saved.
    EXPECT_FALSE(menu.entries.back().enabled);
}

TEST(GrooveMenuTest, LabelChecksSavingAndDeletingFollowTheGrooves) {
    const std::vector<DrumPreset> user = {userGroove("user.a", "Late Night"), userGroove("user.b", "Shuffle Home")};
    // One hit on any track is enough to allow saving; here it is on the second.
    const DrumPattern oneStep({hitTrack("D1", 1, false), hitTrack("D2", 2, true)}, 0, 1);
    const GrooveMenu menu = grooveMenu(std::string("user.b"), user, oneStep);
    EXPECT_EQ(menu.label, "Shuffle Home");
    const auto names = titles(menu.entries);
    const std::size_t builtIns = DrumPreset::allPresets().size();
    // The starter entry, the built-ins, a divider, two user grooves, a divider, saving and
    // deleting. The indices below count on this layout, so a wrong size must end the test here.
    ASSERT_EQ(names.size(), 1 + builtIns + 1 + 2 + 1 + 1 + 1);
    EXPECT_EQ(names[1 + builtIns], "-");
    EXPECT_EQ(names[2 + builtIns], "Late Night");
    EXPECT_TRUE(menu.entries[3 + builtIns].checked);
    EXPECT_FALSE(menu.entries[0].checked);
    // Deleting comes last once there are user grooves, which puts saving second from the end.
    const auto& save = menu.entries[names.size() - 2];
    EXPECT_EQ(save.title, "Save Pattern as Groove…");
    EXPECT_TRUE(save.enabled);
    const auto& remove = menu.entries.back();
    EXPECT_EQ(remove.title, "Delete Groove");
    EXPECT_EQ(titles(remove.children), (std::vector<std::string>{"Late Night", "Shuffle Home"}));
    // The child carries the groove's id, so two grooves with the same name could still be told
    // apart.
    EXPECT_EQ(remove.children[1].id, "user.b");

    struct Case {
        std::optional<std::string> id;
        std::string label;
    };
    const std::string builtIn = DrumPreset::allPresets().front().id;
    // An id that no groove has, such as one deleted since, falls back to the same label as no id
    // at all.
    for (const Case& c : {Case{std::string("user.gone"), "Starter rhythms"}, Case{std::nullopt, "Starter rhythms"},
                          Case{builtIn, DrumPreset::allPresets().front().displayName()}})
        EXPECT_EQ(grooveMenu(c.id, user, oneStep).label, c.label);
    // The same two user grooves give a menu of the same length, so the index found above still
    // points at saving.
    EXPECT_FALSE(grooveMenu(std::nullopt, user, DrumPattern()).entries[names.size() - 2].enabled);
}

CollectionRecord collection(std::int64_t id, std::string name, std::optional<std::int64_t> parent = std::nullopt) {
    CollectionRecord record;
    record.id = id;
    record.name = std::move(name);
    // No parent puts the collection at the top level.
    record.parentID = parent;
    return record;
}

TEST(LoadedSoundsEntriesTest, OfferTheTreeThenNewCollectionsAtTheTopLevelOnly) {
    using Kind = LoadedSoundsEntry::Kind;
    const auto none = loadedSoundsEntries({});
    // An empty tree gives no divider and no sub-collection menu, since there is nothing to
    // separate or to nest in.
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].kind, Kind::newCollection);
    EXPECT_EQ(none[0].title, "New Collection…");

    // Snares comes before Kicks in the input, but the entries list Kicks first, so siblings are
    // ordered by name and not by input or id.
    const auto tree = CollectionNode::tree({collection(1, "Drums"), collection(2, "Snares", 1), collection(3, "Kicks", 1)});
    const auto entries = loadedSoundsEntries(tree);
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].title, "Drums");
    // A nested collection shows its path, because its name alone wouldn't say where it lies.
    EXPECT_EQ(entries[1].title, "Drums \u203A Kicks");
    EXPECT_EQ(entries[1].collection, 3);
    EXPECT_EQ(entries[2].title, "Drums \u203A Snares");
    EXPECT_EQ(entries[3].kind, Kind::divider);
    EXPECT_EQ(entries[4].kind, Kind::newCollection);
    EXPECT_EQ(entries[5].title, "New Sub-collection In");
    // Drums is the one parent offered. Kicks and Snares already have a parent, so this menu
    // doesn't nest any deeper.
    ASSERT_EQ(entries[5].children.size(), 1u);
    EXPECT_EQ(entries[5].children[0].title, "Drums");
    EXPECT_EQ(entries[5].children[0].collection, 1);
}

std::vector<std::string> buttonTitles(const KitRowValues& row) {
    std::vector<std::string> out;
    for (const auto& button : row.buttons) out.push_back(button.title);
    return out;
}

TEST(KitRowTest, TheAnchorACandidateSlotAnAnySoundSlotAndAnEmptySlot) {
    struct Case {
        KitRowInputs in;
        std::optional<std::string> pick, folder, missing, position;
        std::vector<std::string> buttons;
    };
    // The anchor has no arrows and can't be rejected. For a candidate, index 1 of 12 reads "2 of
    // 12" and an empty folder reads "/". A slot open to any sound swaps the rejecting button for
    // one that goes back. Without candidates the row has just the missing text and one button.
    const Case cases[] = {
        {{"Kick", true, 1, 0, false, "Big Kick", "Drums/Kicks"},
         "Big Kick", "Drums/Kicks", std::nullopt, "Your pick", {"Preview Big Kick"}},
        {{"Snare", false, 12, 1, false, "Crack", ""},
         "Crack", "/", std::nullopt, "2 of 12", {"Previous Snare", "Next Snare", "Preview Crack", "Not a Snare"}},
        {{"Snare", false, 5, 0, true, "Door", "Foley"},
         "Door", "Foley", std::nullopt, "1 of 5", {"Previous Snare", "Next Snare", "Preview Door", "Only Snare"}},
        {{"Snare", false, 0, 0, false, std::nullopt, std::nullopt},
         std::nullopt, std::nullopt, "No Snare in this library", std::nullopt, {"Choose Any Sound"}},
    };
    for (const Case& c : cases) {
        const KitRowValues row = kitRow(c.in);
        EXPECT_EQ(row.pick, c.pick);
        EXPECT_EQ(row.folder, c.folder);
        EXPECT_EQ(row.missing, c.missing);
        EXPECT_EQ(row.position, c.position);
        EXPECT_EQ(buttonTitles(row), c.buttons);
    }
    // The last button of the any-sound row is "Only Snare", and its help names the slot's own
    // kind.
    EXPECT_EQ(kitRow(cases[2].in).buttons.back().help, "Go back to Snare sounds only");
}

}  // namespace
}  // namespace velk
