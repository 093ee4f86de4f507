/*
 * Pins down the plugin, parameter and slot records and the JSON they are saved as. The tests go
 * from working out a plug-in's kind, through editing and cleaning a slot, to encoding records,
 * reading them back and refusing malformed documents. Most start from the same sample slot and
 * change one thing, so a difference points at a single rule.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Music/Effects/EffectsJson.hpp"

namespace velk {
namespace {

using RecordJson = nlohmann::json;

// In VST3 texts the order matters: "Fx|Instrument" is an effect, and "Spatial|Fx" is unknown
// although Fx follows, while "Stereo" and empty parts are passed over. In CLAP texts a later word
// can win, as audio-effect does over instrument and note-effect over note-detector. Blanks around
// a word are trimmed, non-ASCII ones included, but a line break is not, and case must match.
TEST(PluginKindTest, CategoryTextsDecideTheKind) {
    struct Case {
        bool isCLAP;
        std::string text;
        PluginKind kind;
    };
    const Case cases[] = {
            {false, "Fx|Delay", PluginKind::effect},
            {false, "Stereo|Fx", PluginKind::effect},
            {false, "Instrument|Synth", PluginKind::instrument},
            {false, "Fx|Instrument", PluginKind::effect},
            {false, "Spatial|Fx", PluginKind::unknown},
            {false, " Fx ", PluginKind::effect},
            {false, "\xC2\xA0\tFx\xE3\x80\x80|Delay", PluginKind::effect},
            {false, "Fx\n", PluginKind::unknown},
            {false, "||Analyzer", PluginKind::analyzer},
            {false, "fx", PluginKind::unknown},
            {false, "OnlyRT|Mono", PluginKind::unknown},
            {false, "", PluginKind::unknown},
            {true, "instrument|audio-effect", PluginKind::effect},
            {true, "note-detector|note-effect", PluginKind::noteEffect},
            {true, "stereo| note-detector ", PluginKind::noteDetector},
            {true, "analyzer", PluginKind::analyzer},
            {true, "Audio-Effect", PluginKind::unknown},
            {true, "", PluginKind::unknown},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since all rows share one check.
        SCOPED_TRACE((c.isCLAP ? "clap " : "vst3 ") + c.text);
        EXPECT_EQ(c.isCLAP ? PluginKinds::clap(c.text) : PluginKinds::vst3(c.text), c.kind);
    }
}

TEST(PluginKindTest, TextsTitlesAndEffects) {
    EXPECT_EQ(PluginKinds::menuTitle(PluginKind::effect, "Delay"), "Delay (Effect)");
    EXPECT_EQ(PluginKinds::menuTitle(PluginKind::noteDetector, "Pitch"), "Pitch (Note Detector)");
    // An unknown kind counts as an effect, so a plug-in with unfamiliar categories is not hidden
    // from effect lists.
    EXPECT_TRUE(PluginKinds::isEffect(PluginKind::unknown));
    EXPECT_FALSE(PluginKinds::isEffect(PluginKind::instrument));
    // The text of each kind must read back as that kind, because the text is what gets saved.
    // Reading it is case-sensitive.
    for (const PluginKind kind : PluginKinds::allCases) EXPECT_EQ(pluginKindFrom(toString(kind)), kind);
    EXPECT_EQ(pluginKindFrom("Effect"), std::nullopt);
}

// The space in the path exercises the escaping of the saved address, and the closing "/" exercises
// the identity, which leaves it out.
VST3Plugin delayPlugin() {
    return VST3Plugin{"/Library/Audio/Plug-Ins/VST3/Echo Delay.vst3/", "0123456789ABCDEF0123456789ABCDEF", "Echo",
                      PluginKind::effect};
}

EffectSlot delaySlot() {
    // 4,294,967,295 is the largest id that fits in 32 unsigned bits, so a signed or narrower type
    // on the way would show up.
    EffectSlot slot = EffectSlot::make(delayPlugin(), {{7, "Time", 0.25, 0}, {4'294'967'295u, "Mode", 1, 3}});
    slot.componentState = std::vector<std::uint8_t>{0, 1, 2, 255};
    return slot;
}

// The sentence a slot document gives: empty when it reads.
std::string slotRefusal(const RecordJson& document) {
    // Catches EffectsJsonError alone, so an exception of the JSON library that escaped the decoder
    // would fail the test instead of passing as a refusal.
    try {
        EffectsJson::decodeSlot(document.dump());
        return {};
    } catch (const EffectsJsonError& error) {
        return error.what();
    }
}

// The identity is the bundle path without its closing "/", a colon and the class id; the root path
// keeps its only slash. CLAP is recognised by the bundle's extension in either case.
TEST(EffectRecordsTest, IdentityAndStandard) {
    EXPECT_EQ(delayPlugin().id(), "/Library/Audio/Plug-Ins/VST3/Echo Delay.vst3:0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ((VST3Plugin{"/", "id", "Root", PluginKind::unknown}).id(), "/:id");
    EXPECT_FALSE(delayPlugin().isCLAP());
    EXPECT_TRUE((VST3Plugin{"/p/Comb.CLAP/", "org.comb", "Comb", PluginKind::effect}).isCLAP());
    // Whole addresses compare: a trailing "/" makes another record with the same identity.
    VST3Plugin bare = delayPlugin();
    bare.bundle = "/Library/Audio/Plug-Ins/VST3/Echo Delay.vst3";
    EXPECT_NE(bare, delayPlugin());
    EXPECT_EQ(bare.id(), delayPlugin().id());
}

// Parameters are matched by id alone. One the slot does not hold answers with the value it brought
// along, here 0.75, and setting it changes nothing.
TEST(EffectRecordsTest, ParameterValuesAndSanitizing) {
    EffectSlot slot = delaySlot();
    const VST3Parameter stranger{99, "Other", 0.75, 0};
    EXPECT_EQ(slot.parameterValue(stranger), 0.75);
    EXPECT_EQ(slot.parameterValue(VST3Parameter{7, "", 0.9, 0}), 0.25);
    const EffectSlot before = slot;
    slot.setParameterValue(0.5, stranger);
    EXPECT_EQ(slot, before);
    slot.setParameterValue(1.5, slot.parameters[0]);
    // Setting does not limit the value; only sanitized() does.
    EXPECT_EQ(slot.parameters[0].value, 1.5);

    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const double given[] = {nan, inf, -0.5, 1.5, 0.25};
    // Infinity becomes 0 like NaN, not 1, although the finite 1.5 is cut to 1.
    const double valid[] = {0, 0, 0, 1, 0.25};
    for (std::size_t i = 0; i < std::size(given); ++i) {
        slot.parameters[0].value = given[i];
        const EffectSlot clean = slot.sanitized();
        EXPECT_EQ(clean.parameters[0].value, valid[i]) << given[i];
        EXPECT_EQ(clean.componentState, slot.componentState);
    }
    slot.parameters[0].value = nan;
    // JSON has no way to write NaN, so a slot must be sanitised before it is encoded. A slot
    // without an id is refused too.
    EXPECT_THROW(EffectsJson::encode(slot), EffectsJsonError);
    EXPECT_NO_THROW(EffectsJson::encode(slot.sanitized()));
    EXPECT_EQ(slot.withoutState().componentState, std::nullopt);
    EffectSlot unnamed = slot.sanitized();
    unnamed.id.clear();
    EXPECT_THROW(EffectsJson::encode(unnamed), EffectsJsonError);
}

// Expected slots are full copies with only the replaced fields edited, so a field that either
// method forgets to carry over breaks the equality.
TEST(EffectRecordsTest, UpdatingAndWithoutStateKeepEveryOtherField) {
    EffectSlot slot = delaySlot();
    slot.bypass = true;
    slot.hasEditor = true;
    slot.componentState = std::vector<std::uint8_t>{1, 2, 3};
    slot.controllerState = std::vector<std::uint8_t>{4};
    std::vector<VST3Parameter> moved = slot.parameters;
    moved[0].value = 0.75;

    EffectSlot updated = slot;
    updated.parameters = moved;
    updated.componentState = std::vector<std::uint8_t>{9};
    updated.controllerState.reset();
    // The nullopt clears the controller state; it does not mean "keep the old one".
    EXPECT_EQ(slot.updating(moved, std::vector<std::uint8_t>{9}, std::nullopt), updated);

    EffectSlot stateless = slot;
    stateless.componentState.reset();
    stateless.controllerState.reset();
    EXPECT_EQ(slot.withoutState(), stateless);
}

TEST(EffectRecordsTest, EveryRecordReadsBackEqual) {
    EffectSlot slot = delaySlot();
    slot.bypass = true;
    // Present but empty, which must not come back as absent.
    slot.controllerState = std::vector<std::uint8_t>{};
    EXPECT_EQ(EffectsJson::decodeSlot(EffectsJson::encode(slot)), slot);
    EXPECT_EQ(EffectsJson::decodeSlot(EffectsJson::encode(EffectSlot::make(delayPlugin(), {}))).parameters.size(), 0u);
    for (const PluginKind kind : PluginKinds::allCases) {
        // The path holds characters with a meaning in an address: a bare "%" would read as an
        // escape and "?" would begin a query. The name is split in two because "b" and "e" are hex
        // digits and would be swallowed by the escape before them.
        VST3Plugin plugin{"/opt/plug ins/%über?.clap", "org.x",
                          "\xC3\x9C"
                          "ber",
                          kind};
        EXPECT_EQ(EffectsJson::decodePlugin(EffectsJson::encode(plugin)), plugin);
    }
    // Extremes must survive as they are, since reading neither rounds the tiny value nor corrects
    // the negative step count.
    const VST3Parameter parameter{4'294'967'295u, "Mix", 1e-300, -4};
    EXPECT_EQ(EffectsJson::decodeParameter(EffectsJson::encode(parameter)), parameter);
}

// The bundle is saved as a file address with its space written as %20, and absent states leave out
// their keys altogether.
TEST(EffectRecordsTest, WrittenForm) {
    EffectSlot slot = delaySlot();
    slot.id = "0a1b2c3d-0000-4000-8000-00000000abcd";
    const RecordJson written = RecordJson::parse(EffectsJson::encode(slot.withoutState()));
    EXPECT_EQ(written["plugin"]["bundle"], "file:///Library/Audio/Plug-Ins/VST3/Echo%20Delay.vst3/");
    EXPECT_EQ(written["plugin"]["kind"], "effect");
    EXPECT_FALSE(written.contains("componentState") || written.contains("controllerState"));
    // The bytes 0, 1, 2 give "AAEC"; the single byte 255 left over gives "/w" and two padding
    // signs.
    EXPECT_EQ(RecordJson::parse(EffectsJson::encode(delaySlot()))["componentState"], "AAEC/w==");
    // The id is read in either case and kept in the canonical upper case.
    EXPECT_EQ(EffectsJson::decodeSlot(written.dump()).id, "0A1B2C3D-0000-4000-8000-00000000ABCD");
}

// Each row makes one change to a document that reads. Unknown keys and a missing kind are
// tolerated, but other missing fields, wrong types and unpadded Base64 are refused. Numbers go by
// value, not spelling: 7.0 is a valid id, while 4294967296, one past 32 bits, is not. The braced
// UUID is 36 characters long, so checking the length alone would let it through.
TEST(EffectRecordsTest, StrictReading) {
    const RecordJson good = RecordJson::parse(EffectsJson::encode(delaySlot()));
    // Must stop the test, because refusals prove nothing if the unchanged document is refused as
    // well.
    ASSERT_EQ(slotRefusal(good), "");
    struct Case {
        std::string what;
        std::function<void(RecordJson&)> change;
        bool reads;
    };
    const Case cases[] = {
            {"no kind reads unknown", [](RecordJson& d) { d["plugin"].erase("kind"); }, true},
            {"unknown kind", [](RecordJson& d) { d["plugin"]["kind"] = "synth"; }, false},
            {"no bypass", [](RecordJson& d) { d.erase("bypass"); }, false},
            {"no editor flag", [](RecordJson& d) { d.erase("hasEditor"); }, false},
            {"bypass as number", [](RecordJson& d) { d["bypass"] = 0; }, false},
            {"unknown keys", [](RecordJson& d) { d["colour"] = "red"; }, true},
            {"unpadded Base64", [](RecordJson& d) { d["componentState"] = "QQ"; }, false},
            {"padded Base64", [](RecordJson& d) { d["componentState"] = "QQ=="; }, true},
            {"fractional id", [](RecordJson& d) { d["parameters"][0]["id"] = 1.5; }, false},
            {"id past 32 bits", [](RecordJson& d) { d["parameters"][0]["id"] = 4294967296u; }, false},
            {"negative id", [](RecordJson& d) { d["parameters"][0]["id"] = -1; }, false},
            {"whole id written with a fraction", [](RecordJson& d) { d["parameters"][0]["id"] = 7.0; }, true},
            {"fractional steps", [](RecordJson& d) { d["parameters"][0]["steps"] = 0.5; }, false},
            {"whole value", [](RecordJson& d) { d["parameters"][0]["value"] = 1; }, true},
            {"value as text", [](RecordJson& d) { d["parameters"][0]["value"] = "1"; }, false},
            {"relative bundle", [](RecordJson& d) { d["plugin"]["bundle"] = "Echo.vst3"; }, false},
            {"web bundle", [](RecordJson& d) { d["plugin"]["bundle"] = "https://x/Echo.vst3"; }, false},
            {"broken escape", [](RecordJson& d) { d["plugin"]["bundle"] = "file:///a%2"; }, false},
            {"short UUID", [](RecordJson& d) { d["id"] = "0A1B2C3D-0000-4000-8000-00000000ABC"; }, false},
            {"braced UUID", [](RecordJson& d) { d["id"] = "{0A1B2C3D-0000-4000-8000-00000000AB}"; }, false},
            {"parameters missing", [](RecordJson& d) { d.erase("parameters"); }, false},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row keeps one change from leaking into the next.
        RecordJson document = good;
        c.change(document);
        EXPECT_EQ(slotRefusal(document).empty(), c.reads) << c.what << ": " << slotRefusal(document);
    }
    RecordJson noKind = good;
    noKind["plugin"].erase("kind");
    EXPECT_EQ(EffectsJson::decodeSlot(noKind.dump()).plugin.kind, PluginKind::unknown);
    EXPECT_NE(slotRefusal(RecordJson::parse("[]")), "");
    std::string huge = good.dump();
    // Edited as text because a JSON number held as a double cannot store 1e400. It relies on the
    // first parameter's 0.25 appearing in the dump.
    huge.replace(huge.find("0.25"), 4, "1e400");
    EXPECT_THROW(EffectsJson::decodeSlot(huge), EffectsJsonError);
    // Text that is not JSON at all must also surface as EffectsJsonError, not as the parser's own
    // exception.
    EXPECT_THROW(EffectsJson::decodeSlot("{"), EffectsJsonError);
}

// A missing key reads as nullopt and an empty string as a state of no bytes, and slots that differ
// only in this are not equal.
TEST(EffectRecordsTest, StatesAbsentEmptyAndPresent) {
    RecordJson document = RecordJson::parse(EffectsJson::encode(delaySlot().withoutState()));
    const EffectSlot absent = EffectsJson::decodeSlot(document.dump());
    EXPECT_EQ(absent.componentState, std::nullopt);
    EXPECT_EQ(absent.controllerState, std::nullopt);
    document["componentState"] = "";
    const EffectSlot empty = EffectsJson::decodeSlot(document.dump());
    ASSERT_TRUE(empty.componentState);
    EXPECT_TRUE(empty.componentState->empty());
    EXPECT_NE(empty, absent);
}

}  // namespace
}  // namespace velk
