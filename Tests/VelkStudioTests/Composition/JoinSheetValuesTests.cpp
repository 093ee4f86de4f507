/*
 * Checks the rules behind the sheet that joins samples: its opening settings, its presets, the
 * limits that enable its buttons, and its texts and number fields. Settings come from stored bytes
 * or from a device profile, the picker turns them into an entry id, and choosing an entry turns
 * that id back into settings. Saving a preset returns a new list and leaves the given one alone.
 * cueProfile() and bytes() build the inputs, and tests that depend on a language hold a
 * ScopedICULocale.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/ScopedICULocale.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkStudio/Composition/Music/JoinSheetValues.hpp"

namespace velk {
namespace {

namespace JoinV = JoinSheetValues;

// Builds a profile that can take joined files, as it has cues. Mind the order: Cues takes the
// count before the silence, while JoinSettings takes the maximum length, the silence, the count
// and then mono.
DeviceProfile cueProfile(std::string id, std::string name, std::optional<double> maxSeconds, std::int64_t cues = 64,
                         double silence = 0.05, bool mono = false) {
    DeviceProfile profile;
    profile.id = std::move(id);
    profile.name = std::move(name);
    profile.audio.maxSeconds = maxSeconds;
    profile.audio.mono = mono;
    profile.cues = DeviceProfile::Cues{cues, silence};
    return profile;
}

// Copies the characters, so the result does not depend on the text it came from.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(JoinSheetValues, OpeningSettingsComeFromStoredBytesThenTheFirstProfile) {
    const auto a = cueProfile("a", "Sampler A", std::nullopt, 128, 0.2, true);
    const auto b = cueProfile("b", "Sampler B", 20);
    const JoinSettings stored{12.5, 0.3, 8, false};
    const JoinSettings invalid{0, 0.3, 8, false};
    struct Case {
        std::optional<std::vector<std::uint8_t>> bytes;
        std::vector<DeviceProfile> joinable;
        JoinSettings opened;
    };
    // The order of sources is stored bytes, then the first profile, then the fixed settings of 11
    // s. Bytes that cannot be read, whether cut off, incomplete or empty, count as not stored: the
    // broken text with profile b opens with that profile's 20 s.
    const std::vector<Case> cases = {
        {std::nullopt, {}, JoinSettings{11, 0.1, 64, true}},
        // A profile without a maximum length stands for 300 s.
        {std::nullopt, {a, b}, JoinSettings{300, 0.2, 128, true}},
        {bytes(stored.toJson()), {a}, stored},
        // Stored settings are taken as they are, valid or not.
        {bytes(invalid.toJson()), {a}, invalid},
        {bytes("{\"maxSeconds\": 3"), {b}, JoinSettings{20, 0.05, 64, false}},
        {bytes("{\"maxSeconds\": 3}"), {}, JoinSettings{11, 0.1, 64, true}},
        {std::vector<std::uint8_t>{}, {}, JoinSettings{11, 0.1, 64, true}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(JoinV::openingSettings(cases[i].bytes, cases[i].joinable), cases[i].opened) << i;
}

TEST(JoinSheetValues, PresetsRoundTripAndRefuseIncompleteEntries) {
    const std::vector<SavedJoinPreset> presets = {
        {"0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0", "Kick Set", JoinSettings{11, 0.1, 64, true}},
        {"11111111-2222-4333-8444-555555555555", "Pads", JoinSettings{300, 0, 1, false}},
    };
    const std::string json = JoinV::encodePresets(presets).value();
    // Pins the order of the keys, id before name. The 58 characters are 8 up to the id, 36 for the
    // id, 10 up to the name and 4 for "Kick".
    EXPECT_EQ(json.substr(0, 58), "[{\"id\":\"0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0\",\"name\":\"Kick");
    EXPECT_NE(json.find("\"settings\":{\"maxSeconds\":11"), std::string::npos);
    EXPECT_EQ(JoinV::decodePresets(json), presets);
    EXPECT_EQ(JoinV::storedPresets(bytes(json)), presets);
    // One bad entry refuses the whole list, so no preset is dropped silently. decodePresets()
    // reports this as nullopt, while storedPresets() turns it into an empty list that the sheet
    // can show.
    for (const char* broken : {"", "{}", "[{\"id\":\"X\",\"name\":\"n\"}]", "[{\"name\":\"n\",\"settings\":{}}]",
                               "[{\"id\":\"X\",\"name\":\"n\",\"settings\":{\"maxSeconds\":1}}]", "[1]", "nonsense"}) {
        EXPECT_EQ(JoinV::decodePresets(broken), std::nullopt) << broken;
        EXPECT_TRUE(JoinV::storedPresets(bytes(broken)).empty()) << broken;
    }
    // An empty array is a valid list without presets and must stay distinct from a text that could
    // not be read.
    EXPECT_EQ(JoinV::decodePresets("[]"), std::vector<SavedJoinPreset>{});
    // The byte 0xFF never occurs in UTF-8, so this name has no JSON form. Encoding gives nullopt
    // instead of a damaged text.
    EXPECT_EQ(JoinV::encodePresets({{"ID", "bad \xff name", JoinSettings{11, 0.1, 64, true}}}), std::nullopt);
}

TEST(JoinSheetValues, PickerShowsTheFirstMatchProfilesBeforePresets) {
    const auto a = cueProfile("a", "Sampler A", std::nullopt, 128, 0.2, true);
    // The profile has cues, so it has join settings to read. The preset "Twin" gets the same ones,
    // which makes two picker entries match them.
    const JoinSettings same = *a.joinSettings();
    const std::vector<SavedJoinPreset> presets = {{"P1", "Twin", same}, {"P2", "Long", JoinSettings{30, 1, 4, false}}};
    const auto entries = JoinV::pickerEntries({a}, presets);
    // One profile, two presets and the closing Custom entry make 4.
    ASSERT_EQ(entries.size(), 4u);
    // Profile ids carry the prefix "device:", which keeps them apart from the ids of presets in
    // the same picker.
    EXPECT_EQ(entries[0], (JoinV::PickerEntry{"Sampler A", "device:a"}));
    EXPECT_EQ(entries[1], (JoinV::PickerEntry{"Twin", "P1"}));
    EXPECT_EQ(entries[3], (JoinV::PickerEntry{"Custom", "custom"}));

    // Both the profile and "Twin" match, and the profile wins because profiles come first. Without
    // profiles, the same settings select the preset.
    EXPECT_EQ(JoinV::presetSelection(same, {a}, presets), "device:a");
    EXPECT_EQ(JoinV::presetSelection(same, {}, presets), "P1");
    EXPECT_EQ(JoinV::presetSelection(JoinSettings{30, 1, 4, false}, {a}, presets), "P2");
    // Any field that breaks the match shows Custom.
    EXPECT_EQ(JoinV::presetSelection(JoinSettings{30, 1, 4, true}, {a}, presets), "custom");

    EXPECT_EQ(JoinV::selectedSettings("device:a", {a}, presets), same);
    EXPECT_EQ(JoinV::selectedSettings("P2", {a}, presets), (JoinSettings{30, 1, 4, false}));
    // Custom stands for no settings of its own, and an id whose profile is gone finds none. Both
    // give nullopt, so there is nothing to apply.
    EXPECT_EQ(JoinV::selectedSettings("custom", {a}, presets), std::nullopt);
    EXPECT_EQ(JoinV::selectedSettings("device:gone", {a}, presets), std::nullopt);
}

TEST(JoinSheetValues, SavingAPresetReplacesOneOfTheSameNameInPlace) {
    const auto a = cueProfile("a", "Sampler A", 20);
    const JoinSettings valid{30, 1, 4, false};
    // A preset may not take the name of a profile, whatever its case. A name of blanks alone
    // counts as empty, and settings outside the limits cannot be saved under any name.
    EXPECT_FALSE(JoinV::canSavePreset("sampler a", valid, {a}));
    EXPECT_FALSE(JoinV::canSavePreset("  \n", valid, {a}));
    EXPECT_FALSE(JoinV::canSavePreset("Mine", JoinSettings{0, 1, 4, false}, {a}));
    EXPECT_TRUE(JoinV::canSavePreset("Mine", valid, {a}));

    const std::vector<SavedJoinPreset> presets = {{"ID-1", "Kick Set", JoinSettings{11, 0.1, 64, true}},
                                                  {"ID-2", "Pads", JoinSettings{300, 0, 1, false}}};
    int made = 0;
    // Counts its calls, which lets the test see whether an id was asked for at all.
    const auto newID = [&] { return "NEW-" + std::to_string(++made); };
    // The name is trimmed and compared without case, so " kick set " meets "Kick Set". The entry
    // keeps its id and place but takes the new spelling and settings.
    const auto replaced = JoinV::savingPreset(" kick set ", valid, {a}, presets, newID);
    ASSERT_TRUE(replaced);
    ASSERT_EQ(replaced->size(), 2u);
    EXPECT_EQ((*replaced)[0], (SavedJoinPreset{"ID-1", "kick set", valid}));
    EXPECT_EQ((*replaced)[1], presets[1]);
    // A replaced preset keeps its id, so no new one may be drawn.
    EXPECT_EQ(made, 0);

    const auto appended = JoinV::savingPreset("Loops", valid, {a}, presets, newID);
    ASSERT_TRUE(appended);
    ASSERT_EQ(appended->size(), 3u);
    EXPECT_EQ(appended->back(), (SavedJoinPreset{"NEW-1", "Loops", valid}));
    // Saving repeats the check on profile names and gives nullopt, so it does not rely on the
    // button having been disabled.
    EXPECT_EQ(JoinV::savingPreset("SAMPLER A", valid, {a}, presets, newID), std::nullopt);
}

TEST(JoinSheetValues, LimitsDecideTheButtonsAndTheRedSentence) {
    const std::string sentence =
        "Choose a maximum length above zero and up to 300 seconds, silence from 0 to 300 seconds, and 1 to 65,536 "
        "cue sets.";
    struct Case {
        JoinSettings settings;
        bool valid;
    };
    // Each limit is tried just outside and on its edge. The length must be above 0 and at most
    // 300, so 0 and 300.5 fail; the silence may be 0 or 300; the cue sets run from 1 to 65,536.
    for (const Case& c : {Case{{0, 0.1, 64, true}, false}, Case{{300.5, 0.1, 64, true}, false},
                          Case{{10, -0.1, 64, true}, false}, Case{{10, 300.1, 64, true}, false},
                          Case{{10, 0.1, 0, true}, false}, Case{{10, 0.1, 65'537, true}, false},
                          Case{{300, 0, 65'536, true}, true}, Case{{10, 300, 1, false}, true}}) {
        EXPECT_EQ(JoinV::invalidSentence(c.settings), c.valid ? std::nullopt : std::optional<std::string>(sentence))
                << c.settings.toJson();
        EXPECT_EQ(JoinV::canOpenPresetName(c.settings), c.valid);
        EXPECT_EQ(JoinV::canChooseFolder(c.settings, 2, false), c.valid);
    }
    const JoinSettings fine{10, 0.1, 64, true};
    // Valid settings are not enough: joining takes at least two samples, and a true third argument
    // blocks the button too.
    EXPECT_FALSE(JoinV::canChooseFolder(fine, 1, false));
    EXPECT_FALSE(JoinV::canChooseFolder(fine, 2, true));
}

TEST(JoinSheetValues, TitleNamesAndSoundOrder) {
    test::ScopedICULocale english;
    EXPECT_EQ(JoinV::title(1), "Join 1 sample");
    EXPECT_EQ(JoinV::title(12), "Join 12 samples");
    // Without a name the files are called "Joined", so the line always shows a usable example.
    EXPECT_EQ(JoinV::namesLine(""), "Named Joined 01.wav, Joined 02.wav, …");
    EXPECT_EQ(JoinV::namesLine("Kicks"), "Named Kicks 01.wav, Kicks 02.wav, …");

    const std::vector<std::string> seven = {"a", "b", "c", "d", "e", "f", "g"};
    // At most five lines are listed, and the rest is counted: 7 - 5 gives "and 2 more". Exactly
    // five sounds need no such line.
    const auto order = JoinV::soundOrder(seven);
    EXPECT_EQ(order.lines, (std::vector<std::string>{"1. a", "2. b", "3. c", "4. d", "5. e"}));
    EXPECT_EQ(order.more, "and 2 more");
    EXPECT_EQ(JoinV::soundOrder({"a", "b", "c", "d", "e"}).more, std::nullopt);
    EXPECT_EQ(JoinV::soundOrder({"a", "b"}).lines.size(), 2u);
}

TEST(JoinSheetValues, NumberFieldsReadTheUsersLocale) {
    {
        // The inner block ends the English locale before the German one starts.
        test::ScopedICULocale english;
        EXPECT_EQ(JoinV::secondsText(12.5), "12.5");
        // Seconds show at most three decimals, so 0.1234 loses its last digit.
        EXPECT_EQ(JoinV::secondsText(0.1234), "0.123");
        EXPECT_EQ(JoinV::cueSetsText(65'536), "65,536");
        // Reading accepts the grouping comma and does not check the limit: 65,537 is one too many,
        // yet it comes back as a number for the limits to refuse. A fraction is no count and gives
        // nullopt.
        EXPECT_EQ(JoinV::parseCueSets("65,537"), 65'537);
        EXPECT_EQ(JoinV::parseCueSets("1.5"), std::nullopt);
        EXPECT_EQ(JoinV::parseSeconds("abc"), std::nullopt);
    }
    test::ScopedICULocale german("de_DE");
    // In German the comma is the decimal sign, so reading and writing must both follow the locale
    // or a typed value would change.
    EXPECT_EQ(JoinV::parseSeconds("12,5"), 12.5);
    EXPECT_EQ(JoinV::secondsText(0.25), "0,25");
}

}  // namespace
}  // namespace velk
