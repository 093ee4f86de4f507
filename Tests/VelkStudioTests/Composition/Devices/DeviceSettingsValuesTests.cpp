/*
 * Checks how stored sample parameters become what a settings row shows, and what an edit stores in
 * return. allValues picks one device's values for each sample, and rowState folds them into one
 * shared value and a changed flag. The field, slider, choice and toggle helpers then work from
 * that shared value, reading an empty one as mixed. Values are stored as whole numbers: pitch 150
 * is shown as 1.50, level 30 as 30. The expectations rest on the ranges, defaults and names of the
 * squid's parameter table.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Devices/Settings/SampleParameterTable.hpp"
#include "VelkStudio/Composition/Devices/DeviceSettingsValues.hpp"

using namespace velk;
namespace DS = velk::DeviceSettings;

namespace {

// The id must be in the table, since the result is dereferenced without a check. Returns a copy
// the caller can keep.
SampleParameter squidParameter(const std::string& id) { return *SampleParameterSpec::squidSalmple().parameter(id); }

}  // namespace

// Results come in the order of the ids asked for, one for each, whether or not anything is stored.
TEST(DeviceSettingsValuesTest, AllValuesAndRowStateFollowTheStoredSets) {
    DS::StoredValues stored;
    stored[1]["alm-squid-salmple"] = {{{"pitch", 150}}};
    stored[2]["other"] = {{{"pitch", 200}}};
    // Indexing creates an empty entry, so sample 3 is known but has no values, while sample 4 is
    // not in the map at all. Both must come out empty.
    stored[3];
    const auto all = DS::allValues(stored, {1, 2, 3, 4}, "alm-squid-salmple");
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].values.at("pitch"), 150);
    EXPECT_TRUE(all[1].isEmpty() && all[2].isEmpty() && all[3].isEmpty());
    EXPECT_TRUE(DS::anyChanged(all));
    // Sample 2 has a pitch of 200, but for another device, so it does not count as changed here.
    EXPECT_FALSE(DS::anyChanged(DS::allValues(stored, {2, 3}, "alm-squid-salmple")));
    EXPECT_FALSE(DS::anyChanged({}));

    const auto pitch = squidParameter("pitch");
    // Three ways to hold pitch: nothing stored, a stored 150, and a stored 100, which equals the
    // default.
    const SampleParameterValues none, raised{{{"pitch", 150}}}, atDefault{{{"pitch", 100}}};
    struct Case {
        std::vector<SampleParameterValues> all;
        DS::RowState expected;
    };
    // A missing value counts as the default, so none and atDefault share 100. That row is still
    // changed, because a stored value counts even when it equals the default. Raised, none, raised
    // is mixed although its first and last agree, so each sample has to be compared. No samples
    // give no shared value and no change.
    const std::vector<Case> cases = {
            {{}, {std::nullopt, false}},
            {{none}, {100, false}},
            {{raised}, {150, true}},
            {{none, atDefault}, {100, true}},
            {{raised, none, raised}, {std::nullopt, true}},
            {{none, raised, none}, {std::nullopt, true}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(DS::rowState(pitch, cases[i].all), cases[i].expected) << i;
}

// Counts of 0 and 1 both leave the suffix out.
TEST(DeviceSettingsValuesTest, ActionNamesCarryTheSampleCountFromTwoOn) {
    const auto pitch = squidParameter("pitch");
    EXPECT_EQ(DS::changeName(pitch, 1), "Change Pitch");
    EXPECT_EQ(DS::resetName(pitch, 0), "Reset Pitch");
    EXPECT_EQ(DS::resetAllName("Squid", 1), "Reset Squid Settings");
    EXPECT_EQ(DS::changeName(pitch, 3), "Change Pitch for 3 samples");
    EXPECT_EQ(DS::resetAllName("Squid", 2), "Reset Squid Settings for 2 samples");
    EXPECT_EQ(DS::sectionTitle("Squid"), "Squid Settings");
    EXPECT_EQ(DS::cardSectionTitle("Squid"), "Squid Settings on the Card");
    EXPECT_EQ(DS::noSettingsLine("Squid"), "No Squid settings in this file.");
    // The channel note joins the help as a sentence of its own with a full stop, which channelNote
    // itself does not have. Level has no note, so its help is unchanged.
    EXPECT_EQ(DS::rowHelp(squidParameter("speed")), squidParameter("speed").help() + " Channels 1 to 5 only.");
    EXPECT_EQ(DS::rowHelp(squidParameter("level")), squidParameter("level").help());
    EXPECT_EQ(squidParameter("speed").channelNote(), "Channels 1 to 5 only");
}

TEST(DeviceSettingsValuesTest, TypedTextCommitsOnlyAWholeFiniteNumber) {
    const auto pitch = squidParameter("pitch"), level = squidParameter("level");
    struct Case {
        const SampleParameter* parameter;
        const char* typed;
        std::optional<std::int64_t> expected;
    };
    // Pitch is typed in shown units and stored times 100: 1.006 gives 100.6 and rounds to 101, and
    // 9 gives 900 and is held at 400. 1e308 is finite but no longer so after the scaling, so it is
    // refused, while 1e300 still fits and is held at 400. Level is not scaled and stays within 1
    // to 99; 1e20 is too large for a 64-bit integer, so the limit has to apply before the
    // conversion.
    const std::vector<Case> cases = {
            {&pitch, "1,5", 150},   {&pitch, "1.5", 150},     {&pitch, "9", 400},       {&pitch, "-3", 0},
            {&pitch, "1.006", 101}, {&pitch, "abc", std::nullopt}, {&pitch, "nan", std::nullopt},
            {&pitch, "inf", std::nullopt}, {&pitch, "1e400", std::nullopt}, {&pitch, "1e308", std::nullopt}, {&pitch, "1e300", 400},
            {&pitch, "1.5x", std::nullopt}, {&pitch, " 1.5", std::nullopt}, {&pitch, "", std::nullopt},
            {&level, "42.5", 43},   {&level, "0", 1},         {&level, "-0.5", 1},      {&level, "1e20", 99},
    };
    for (const auto& test : cases) EXPECT_EQ(DS::submitted(*test.parameter, test.typed), test.expected) << test.typed;

    // The process locale never changes the decimal mark read or written.
    const std::string was = std::setlocale(LC_NUMERIC, nullptr);
    // Returns null where this locale is not installed; the two checks are then skipped rather than
    // failed.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_EQ(DS::submitted(pitch, "1.5"), 150);
        // shownText takes the value as shown, 1.5, and not the stored 150.
        EXPECT_EQ(DS::shownText(pitch, 1.5), "1.50");
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_NUMERIC, was.c_str());
}

TEST(DeviceSettingsValuesTest, TheNumberFieldShowsTypedMixedOrTheValue) {
    const auto pitch = squidParameter("pitch"), level = squidParameter("level");
    struct Case {
        const SampleParameter* parameter;
        std::optional<std::int64_t> shared;
        std::optional<double> dragged;
        std::optional<std::string> typed;
        const char* field;
        double slider;
        bool dimmed;
    };
    // Typed text wins in the field, even an unfinished "3,", but does not move the slider, which
    // stays at 150. A dragged value wins over a mixed one and ends the dimming. Mixed without a
    // drag puts the slider at the default, 100 for pitch, and dims it.
    const std::vector<Case> cases = {
            {&pitch, 150, std::nullopt, std::nullopt, "1.50", 150, false},
            {&pitch, std::nullopt, std::nullopt, std::nullopt, "Mixed", 100, true},
            {&pitch, std::nullopt, 230, std::nullopt, "2.30", 230, false},
            {&pitch, 150, std::nullopt, std::string("3,"), "3,", 150, false},
            {&level, 30, std::nullopt, std::nullopt, "30", 30, false},
            {&level, std::nullopt, 45, std::nullopt, "45", 45, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& test = cases[i];
        EXPECT_EQ(DS::fieldText(*test.parameter, test.shared, test.dragged, test.typed), test.field) << i;
        EXPECT_EQ(DS::currentValue(*test.parameter, test.shared, test.dragged), test.slider) << i;
        EXPECT_EQ(DS::sliderDimmed(test.shared, test.dragged), test.dimmed) << i;
    }
    // Halves are rounded away from zero on both sides.
    EXPECT_EQ(DS::rounded(2.5), 3);
    EXPECT_EQ(DS::rounded(-2.5), -3);
    EXPECT_EQ(DS::rounded(2.49), 2);
}

TEST(DeviceSettingsValuesTest, ChoicesGainMixedFirstAndTogglesTurnOffOnlyFromOne) {
    const auto loop = squidParameter("loopMode");
    const auto mixed = DS::choiceItems(loop, std::nullopt);
    // Five loop modes plus "Mixed" in front. Its tag -1 lies outside the modes' own tags 0 to 4,
    // so it cannot be mistaken for one.
    ASSERT_EQ(mixed.size(), 6u);
    EXPECT_EQ(mixed[0], (DS::ChoiceItem{"Mixed", -1}));
    EXPECT_EQ(mixed[1], (DS::ChoiceItem{"None", 0}));
    EXPECT_EQ(mixed[5], (DS::ChoiceItem{"ZigZag Gate", 4}));
    const auto shared = DS::choiceItems(loop, 2);
    // With a shared value the extra entry is gone and the list starts at tag 0.
    ASSERT_EQ(shared.size(), 5u);
    EXPECT_EQ(shared[0].tag, 0);

    struct Case {
        std::optional<std::int64_t> shared;
        MixedState state;
        std::int64_t commit;
    };
    // Only an exact 1 commits 0. A mixed row is first brought to 1 for all samples, and a 2 counts
    // as on yet also commits 1.
    for (const auto& test : std::vector<Case>{{std::nullopt, MixedState::mixed, 1},
                                              {0, MixedState::off, 1},
                                              {1, MixedState::on, 0},
                                              {2, MixedState::on, 1}}) {
        EXPECT_EQ(DS::toggleState(test.shared), test.state);
        EXPECT_EQ(DS::toggleCommit(test.shared), test.commit);
    }
}

TEST(DeviceSettingsValuesTest, GroupsLeaveOutEmptyOnesAndCardRowsOnlyStoredValues) {
    const auto& spec = SampleParameterSpec::squidSalmple();
    const auto all = DS::groups(spec);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].first, SampleParameter::Group::quality);
    EXPECT_EQ(all[2].first, SampleParameter::Group::loop);

    // Copies the table without its envelope parameters, to see that the group disappears instead
    // of staying as an empty heading.
    SampleParameterSpec noEnvelope;
    for (const auto& parameter : spec.parameters)
        if (parameter.group != SampleParameter::Group::envelope) noEnvelope.parameters.push_back(parameter);
    const auto shown = DS::groups(noEnvelope);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].first, SampleParameter::Group::loop);

    // The values are given as level, pitch, reverse, but the groups come out in the table's order,
    // so pitch under Quality is first.
    const auto card = DS::cardGroups(spec, {{{"level", 30}, {"pitch", 150}, {"reverse", 1}}});
    ASSERT_EQ(card.size(), 3u);
    EXPECT_EQ(card[0].title, "Quality");
    ASSERT_EQ(card[0].rows.size(), 1u);
    EXPECT_EQ(card[0].rows[0].text, "1.50");
    EXPECT_FALSE(card[0].rows[0].isDefault);
    EXPECT_EQ(card[1].title, "Envelope");
    // Level 30 is the default and still gets a row, marked as default, because it is stored on the
    // card.
    EXPECT_TRUE(card[1].rows[0].isDefault);
    EXPECT_EQ(card[1].rows[0].help, squidParameter("level").help());
    EXPECT_EQ(card[2].rows[0].text, "On");
    EXPECT_TRUE(DS::cardGroups(spec, {}).empty());
}
