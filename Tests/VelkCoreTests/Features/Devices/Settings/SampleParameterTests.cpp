/*
 * Checks the Squid parameter table and the value sets that are clamped, defaulted and labelled by
 * it. The tests share one built-in spec through a const reference and look parameters up by id;
 * those that need a different range or a broken entry alter a copy, so the shared table stays as
 * it is and the tests can run in any order. Problem lists are compared whole, which pins both
 * wording and order.
 */
#include <gtest/gtest.h>

#include "TestSupport/ScopedLocale.hpp"
#include "VelkCore/Features/Devices/Settings/SampleParameterTable.hpp"
#include "VelkCore/Model/Records/SampleParameterValues.hpp"

namespace velk {
namespace {

// Returns a reference into the shared table. An id that isn't listed throws, so a misspelt id ends
// the test instead of checking some other parameter.
const SampleParameter& squid(std::string_view id) {
    for (const SampleParameter& p : SampleParameterSpec::squidSalmple().parameters)
        if (p.id == id) return p;
    throw std::out_of_range(std::string(id));
}

TEST(SampleParameterTest, SquidTableIsSoundAndInOrder) {
    const SampleParameterSpec& spec = SampleParameterSpec::squidSalmple();
    EXPECT_TRUE(spec.problems().empty());
    ASSERT_EQ(spec.parameters.size(), 14u);
    EXPECT_EQ(spec.parameters.front().id, "bits");
    EXPECT_EQ(spec.parameters.back().id, "reverse");
    EXPECT_EQ(spec.parametersIn(SampleParameter::Group::envelope).size(), 3u);
    EXPECT_EQ(spec.parametersIn(SampleParameter::Group::loop).front().id, "loopMode");
    EXPECT_EQ(spec.parameter("pitch")->displayDivisor, 100);
    EXPECT_FALSE(spec.parameter("grain"));
}

TEST(SampleParameterTest, ValuesClampDefaultAndReduce) {
    const SampleParameterSpec& spec = SampleParameterSpec::squidSalmple();
    SampleParameterValues values;
    // Nothing is stored yet, so this is the parameter's default; the subscripts below read what
    // set() stored after clamping to 1 to 99.
    EXPECT_EQ(values.valueOf(squid("level")), 30);
    values.set(squid("level"), 150);
    EXPECT_EQ(values["level"], 99);
    values.set(squid("level"), 0);
    EXPECT_EQ(values["level"], 1);
    EXPECT_TRUE(values.isSet("level"));
    values.reset("level");
    EXPECT_TRUE(values.isEmpty());

    const SampleParameterValues held{{{"level", 30}, {"speed", 70}, {"grain", 5}}};
    // Level 30 equals its default and "grain" isn't in the table, so both go; speed 70 differs
    // from its default of 50 and stays.
    EXPECT_EQ(held.withoutDefaults(spec), (SampleParameterValues{{{"speed", 70}}}));
    EXPECT_EQ(SampleParameterValues::normalized({{"pitch", 900}, {"bits", 0}}, spec),
              (SampleParameterValues{{{"pitch", 400}, {"bits", 1}}}));
}

TEST(SampleParameterTest, LaterDuplicateRangeWinsWhenNormalising) {
    SampleParameter wide = squid("level");
    SampleParameter narrow = wide;
    narrow.maximum = 40;
    // Both entries carry the id "level". The first allows up to 99, the second up to 40, so 90 has
    // to come out as 40.
    const SampleParameterSpec spec{SampleParameterSpec::Format::squidBusyChunk, {wide, narrow}};
    EXPECT_EQ(SampleParameterValues::normalized({{"level", 90}}, spec)["level"], 40);
    EXPECT_EQ(spec.problems(), std::vector<std::string>{"Setting level is listed twice."});
}

TEST(SampleParameterTest, DisplayTexts) {
    const struct {
        const char* id;
        std::int64_t value;
        const char* text;
    } cases[] = {
        {"quant", 6, "Pentatonic Major"}, {"rate", 3, "11 kHz"}, {"loopMode", 9, "9"}, {"loopMode", -1, "-1"},
        {"reverse", 5, "On"},            {"reverse", 0, "Off"}, {"pitch", 250, "2.50"}, {"pitch", 100, "1.00"},
        {"level", 42, "42"},
    };
    // A choice value with no name falls back to its number, a switch shows On for 5 as well as 1,
    // and pitch is divided by 100 with two decimals kept.
    for (const auto& c : cases) EXPECT_EQ(squid(c.id).displayText(c.value), c.text) << c.id << " " << c.value;
    // Lasts to the end of the test. The decimal point must not follow the numeric locale.
    const test::ScopedNumericLocale german;
    EXPECT_EQ(squid("pitch").displayText(250), "2.50");
}

TEST(SampleParameterTest, TitlesHelpAndChannelNotes) {
    SampleParameter grain = squid("level");
    grain.id = "grain";
    EXPECT_EQ(grain.title(), "grain");
    EXPECT_EQ(grain.help(), "");
    EXPECT_EQ(squid("bits").title(), "Bit depth");
    EXPECT_EQ(squid("speed").channelNote(), "Channels 1 to 5 only");
    EXPECT_EQ(squid("quant").channelNote(), "Channels 6 to 8 only");
    EXPECT_FALSE(squid("level").channelNote());
    EXPECT_EQ(title(SampleParameter::Group::envelope), "Envelope");
}

TEST(SampleParameterTest, SpecProblemsInOrderOfDiscovery) {
    // The range 0 to 4 holds five values but only four names are given.
    SampleParameter x{"x", SampleParameter::Kind::choice, SampleParameter::Group::loop, 0, 4, 0, 1,
                      {"a", "b", "c", "d"}, std::nullopt};
    SampleParameterSpec spec{SampleParameterSpec::Format::squidBusyChunk, {x}};
    EXPECT_EQ(spec.problems(), std::vector<std::string>{"Setting x needs one name for each value."});
    spec.parameters[0].displayDivisor = 0;
    EXPECT_EQ(spec.problems(), (std::vector<std::string>{"Setting x needs one name for each value.",
                                                         "Setting x needs a display divisor of 1 or more."}));
    // Copied from x, not from the spec, so the divisor is still 1. An inverted range contains no
    // value, so the default 3 is reported as outside it.
    SampleParameter backwards = x;
    backwards.id = "y";
    backwards.kind = SampleParameter::Kind::number;
    backwards.minimum = 5;
    backwards.maximum = 2;
    backwards.defaultValue = 3;
    EXPECT_EQ(SampleParameterSpec({SampleParameterSpec::Format::squidBusyChunk, {backwards}}).problems(),
              std::vector<std::string>{"Setting y has a default outside its range."});
    EXPECT_TRUE(SampleParameterSpec{}.problems().empty());
}

}  // namespace
}  // namespace velk
