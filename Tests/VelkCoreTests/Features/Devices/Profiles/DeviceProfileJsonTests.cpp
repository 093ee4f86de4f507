/*
 * Checks how device profiles are read from JSON and written back. Most tests start from the
 * smallest accepted profile or a written built-in one, change it as a JSON value, dump it to text
 * and hand that to fromJson. What comes back is either a profile, whose defaults are then
 * compared, or a DeviceProfileError, whose sentence names the field by its path. The last tests
 * run the built-in profiles through writing and reading, whole and cut short.
 */
#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfileError.hpp"

namespace velk {
namespace {

using ProfileJson = nlohmann::json;

// The smallest profile the reader takes.
ProfileJson smallestProfileFile() {
    return ProfileJson::parse(R"({"id": "x", "name": "X", "shortName": "X",
        "recognition": {"markers": [], "root": ""},
        "audio": {"bitDepth": 16, "sampleRate": 44100},
        "names": {}})");
}

// The sentence a file gives: empty when it reads.
std::string profileRefusal(const std::string& text) {
    // Just the profile error is turned into text. Any other exception, such as one from the JSON
    // library, leaves this function and fails the test.
    try {
        DeviceProfile::fromJson(text);
        return {};
    } catch (const DeviceProfileError& error) {
        return error.what();
    }
}

TEST(DeviceProfileJsonTest, SmallestFileTakesTheReaderDefaults) {
    const DeviceProfile p = DeviceProfile::fromJson(smallestProfileFile().dump());
    // Absent sections stay empty instead of being filled with default records.
    EXPECT_FALSE(p.cues || p.banks || p.pool || p.sampleParameters);
    EXPECT_TRUE(p.recognition.fileSystems.empty());
    EXPECT_FALSE(p.recognition.structure);
    EXPECT_FALSE(p.recognition.writesWhileRunning);
    EXPECT_TRUE(p.audio.convert);
    EXPECT_FALSE(p.audio.mono || p.audio.stereo || p.audio.maxSeconds);
    EXPECT_EQ(p.names.fileStemMaxLength, 24);
    EXPECT_EQ(p.names.extraCharacters, " -_");
}

TEST(DeviceProfileJsonTest, NestedRecordDefaults) {
    ProfileJson file = smallestProfileFile();
    // A braced list of pairs that each begin with a string becomes a JSON object; other braced
    // lists become arrays.
    file["banks"] = {{"slotsPerBank", 8}, {"maxBanksPerSet", 4}};
    file["cues"] = {{"maxPerFile", 64}};
    const DeviceProfile p = DeviceProfile::fromJson(file.dump());
    ASSERT_TRUE(p.banks);
    // These three texts are set by hand because the reader supplies them when the keys are absent.
    // The remaining fields must equal those of a default Banks.
    DeviceProfile::Banks expected;
    expected.slotsPerBank = 8;
    expected.maxBanksPerSet = 4;
    expected.bankFolderPrefix = "Bank ";
    expected.setFolderPrefix = "Set ";
    expected.infoFile = "info.txt";
    EXPECT_EQ(*p.banks, expected);
    EXPECT_FALSE(p.supportsSets());
    EXPECT_EQ(p.cues->silenceSeconds, 0.1);

    // The title follows the folder when it is not given, and the folder falls back to "Pool". An
    // empty folder counts as given, so it stays empty and so does the title.
    const struct {
        ProfileJson pool;
        const char* folder;
        const char* title;
    } pools[] = {{ProfileJson::object(), "Pool", "Pool"},
                 {{{"folder", "AUDIO"}}, "AUDIO", "AUDIO"},
                 {{{"folder", ""}}, "", ""}};
    for (const auto& c : pools) {
        file["pool"] = c.pool;
        const DeviceProfile withPool = DeviceProfile::fromJson(file.dump());
        EXPECT_EQ(withPool.pool->folder, c.folder) << c.pool;
        EXPECT_EQ(withPool.pool->title, c.title) << c.pool;
        EXPECT_EQ(withPool.pool->maxEntriesPerFolder, 256);
    }
}

TEST(DeviceProfileJsonTest, StrictFieldsAndTheirSentences) {
    // A field may be left out or null only where it is optional: a null "convert" reads, a null
    // "id" does not. Whole numbers may be written as floats, so 16.0 reads and 16.7 fails.
    // 9223372036854775808 is one more than a signed 64-bit integer holds and must be refused
    // before it is converted.
    const struct {
        const char* name;
        std::function<void(ProfileJson&)> change;
        const char* sentence;  // empty: the file reads
    } cases[] = {
        {"no names", [](ProfileJson& f) { f.erase("names"); }, "The field \u201Cnames\u201D is missing."},
        {"null required", [](ProfileJson& f) { f["id"] = nullptr; },
         "The field \u201Cid\u201D has the wrong kind of value."},
        {"empty cues", [](ProfileJson& f) { f["cues"] = ProfileJson::object(); },
         "The field \u201Ccues.maxPerFile\u201D is missing."},
        {"banks without slots", [](ProfileJson& f) { f["banks"] = {{"maxBanksPerSet", 4}}; },
         "The field \u201Cbanks.slotsPerBank\u201D is missing."},
        {"structure spelt otherwise", [](ProfileJson& f) { f["recognition"]["structure"] = "SetFolders"; },
         "The field \u201Crecognition.structure\u201D has the wrong kind of value."},
        {"slot kind spelt otherwise",
         [](ProfileJson& f) { f["banks"] = {{"slotsPerBank", 1}, {"maxBanksPerSet", 1}, {"slotKind", "Folder"}}; },
         "The field \u201Cbanks.slotKind\u201D has the wrong kind of value."},
        {"convert null", [](ProfileJson& f) { f["audio"]["convert"] = nullptr; }, ""},
        {"mono as text", [](ProfileJson& f) { f["audio"]["mono"] = "yes"; },
         "The field \u201Caudio.mono\u201D has the wrong kind of value."},
        {"fraction", [](ProfileJson& f) { f["audio"]["bitDepth"] = 16.7; },
         "The field \u201Caudio.bitDepth\u201D has the wrong kind of value."},
        {"too large float", [](ProfileJson& f) { f["audio"]["bitDepth"] = 1e30; },
         "The field \u201Caudio.bitDepth\u201D has the wrong kind of value."},
        {"two to the 63", [](ProfileJson& f) { f["audio"]["bitDepth"] = 9223372036854775808.0; },
         "The field \u201Caudio.bitDepth\u201D has the wrong kind of value."},
        {"too large integer", [](ProfileJson& f) { f["audio"]["bitDepth"] = 18446744073709551615ull; },
         "The field \u201Caudio.bitDepth\u201D has the wrong kind of value."},
        {"integral float", [](ProfileJson& f) { f["audio"]["bitDepth"] = 16.0; }, ""},
        {"sample rate as text", [](ProfileJson& f) { f["audio"]["sampleRate"] = "44100"; },
         "The field \u201Caudio.sampleRate\u201D has the wrong kind of value."},
        {"marker not text", [](ProfileJson& f) { f["recognition"]["markers"] = {"a", "b", 1}; },
         "The field \u201Crecognition.markers[2]\u201D has the wrong kind of value."},
        {"names not object", [](ProfileJson& f) { f["names"] = ProfileJson::array(); },
         "The field \u201Cnames\u201D has the wrong kind of value."},
        {"unknown keys ignored", [](ProfileJson& f) { f["colour"] = "red"; f["audio"]["Mono"] = 3; }, ""},
    };
    for (const auto& c : cases) {
        // Each case changes its own fresh copy, so the refusal can come from that one change
        // alone.
        ProfileJson file = smallestProfileFile();
        c.change(file);
        EXPECT_EQ(profileRefusal(file.dump()), c.sentence) << c.name;
    }
    ProfileJson markers = smallestProfileFile();
    // The braces make an array with one number, which is why the path ends in index 0.
    markers["recognition"]["markers"] = {1};
    try {
        DeviceProfile::fromJson(markers.dump());
        ADD_FAILURE() << "a number read as a marker";
    } catch (const DeviceProfileError& error) {
        EXPECT_EQ(error.which(), DeviceProfileError::Case::wrongType);
        EXPECT_EQ(error.path(), "recognition.markers[0]");
    }
}

TEST(DeviceProfileJsonTest, SettingsTablesReadStrictly) {
    ProfileJson file = ProfileJson::parse(DeviceProfile::squidSalmple().toJson());
    // Establishes that the unchanged file reads, so the refusals below are due to the changes.
    EXPECT_EQ(DeviceProfile::fromJson(file.dump()).sampleParameters, SampleParameterSpec::squidSalmple());
    const struct {
        const char* name;
        std::function<void(ProfileJson&)> change;
    } broken[] = {
        {"backwards channels", [](ProfileJson& s) { s["parameters"][2]["channels"] = {8, 6}; }},
        {"one channel bound", [](ProfileJson& s) { s["parameters"][2]["channels"] = {8}; }},
        {"unknown kind", [](ProfileJson& s) { s["parameters"][0]["kind"] = "slider"; }},
        {"unknown format", [](ProfileJson& s) { s["format"] = "wavChunk"; }},
        {"no choices", [](ProfileJson& s) { s["parameters"][0].erase("choices"); }},
    };
    for (const auto& c : broken) {
        ProfileJson changed = file;
        c.change(changed["sampleParameters"]);
        // The wording is left open here; the file just has to be refused.
        EXPECT_NE(profileRefusal(changed.dump()), "") << c.name;
    }
    // Null is the accepted way to say that a parameter has no channel limits, in contrast to the
    // half or reversed bounds above.
    file["sampleParameters"]["parameters"][2]["channels"] = nullptr;
    EXPECT_FALSE(DeviceProfile::fromJson(file.dump()).sampleParameters->parameters[2].channels);
}

TEST(DeviceProfileJsonTest, NotJSONOrNotAnObject) {
    // Valid JSON that is not an object gets the same sentence as broken text, so callers cannot
    // tell the two apart.
    for (const char* text : {"", "[1, 2]", "\"profile\"", "{\"id\": ", "null"})
        EXPECT_EQ(profileRefusal(text), "The file is not valid JSON.") << text;
    const std::string whole = smallestProfileFile().dump();
    // Without its closing brace the object holds every field but must still be refused.
    EXPECT_EQ(profileRefusal(whole.substr(0, whole.size() - 1)), "The file is not valid JSON.");
}

TEST(DeviceProfileJsonTest, EveryBuiltInReadsBackEqual) {
    for (const DeviceProfile& profile : DeviceProfile::builtIn()) {
        const std::string text = profile.toJson();
        EXPECT_EQ(DeviceProfile::fromJson(text), profile) << profile.id;
        const ProfileJson written = ProfileJson::parse(text);
        // An absent section is left out of the written file, not written as null.
        EXPECT_EQ(written.contains("cues"), profile.supportsCues()) << profile.id;
        if (profile.banks) {
            // These keys are written whatever their value, so a device without sets shows
            // "maxSets": 0. An absent maxSeconds, by contrast, has no key at all.
            EXPECT_TRUE(written["banks"].contains("maxSets")) << profile.id;
            EXPECT_TRUE(written["banks"].contains("infoFile")) << profile.id;
        }
        EXPECT_FALSE(written["audio"].contains("maxSeconds") && !profile.audio.maxSeconds) << profile.id;
    }
    const std::string squid = DeviceProfile::squidSalmple().toJson();
    EXPECT_LT(squid.find("\"audio\""), squid.find("\"banks\"")) << "keys are sorted";
    // The search text includes the space after the colon, so it also fixes the spacing of the
    // written file.
    EXPECT_NE(squid.find("\"maxSets\": 16"), std::string::npos);
    EXPECT_NE(DeviceProfile::queenOfPentacles().toJson().find("\"maxSets\": 0"), std::string::npos);
}

// Each cut of a written profile reads or is refused with the profile error:
// the reader never runs past the text or takes a partial object.
TEST(DeviceProfileJsonTest, EveryTruncationReadsOrIsRefused) {
    for (const DeviceProfile& profile : DeviceProfile::builtIn()) {
        const std::string text = profile.toJson();
        // Only a cut of trailing white space leaves the whole object.
        const std::size_t whole = text.find_last_not_of(" \t\r\n") + 1;
        for (std::size_t length = 0; length < text.size(); ++length) {
            // The view ends at the cut, but the full text goes on behind it in memory. A reader
            // that ignored the length would find the missing part and wrongly succeed.
            const std::string_view cut = std::string_view(text).substr(0, length);
            // With one trailing line break, whole is one less than the size, and the cut at that
            // length must read in full. Without trailing white space this branch is not reached.
            if (length >= whole) {
                EXPECT_EQ(DeviceProfile::fromJson(cut), profile) << profile.id << " cut at " << length;
                continue;
            }
            bool refused = false;
            try {
                DeviceProfile::fromJson(cut);
            } catch (const DeviceProfileError&) {
                refused = true;
            }
            // Records the refusal in a flag so that the message can give the exact length at which
            // a partial text was read.
            EXPECT_TRUE(refused) << profile.id << " read from its first " << length << " of " << text.size() << " bytes";
        }
    }
}

}  // namespace
}  // namespace velk
