// `velkdev device-profile`: a profile as written, its derived values, and one
// error line for each input that does not read.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

// Feeds profiles to the command, some by built-in name and some as JSON files, and checks the line
// printed for each. Input that cannot be read gives an error line, whereas a profile that reads
// but breaks a rule is printed with its problems listed. The files are written through temporary
// streams, which close at the end of the statement, so their text is on disk before the command
// starts.
TEST(VelkdevDeviceProfileTest, BuiltInsFilesAndErrors) {
    const test::TempDir folder("device-profile");
    const auto broken = folder.path() / "broken.json";
    // This is well-formed JSON with no names object, so it fails on the missing field and not on
    // syntax.
    std::ofstream(broken) << R"({"id": "x", "name": "X", "shortName": "X", "recognition": {"markers": [], "root": ""},
        "audio": {"bitDepth": 16, "sampleRate": 44100}})";
    // Three inputs of mixed kinds give three lines in the order of the arguments. The two bad ones
    // make the status nonzero but do not stop the good one from being printed.
    const test::VelkdevRun ran = test::runVelkdev(
        {"device-profile", "--builtin", "make-noise-morphagene", broken.string(), "--builtin", "none"});
    EXPECT_NE(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 3u);

    const auto& morphagene = ran.lines[0];
    EXPECT_EQ(morphagene["id"], "make-noise-morphagene");
    EXPECT_EQ(morphagene["profile"]["banks"]["slotFilePrefix"], "mg");
    EXPECT_EQ(morphagene["problems"], nlohmann::json::array());
    const auto& derived = morphagene["derived"];
    std::vector<std::string> keys;
    for (const auto& [key, value] : derived.items()) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    // The exact key list is pinned, so a new derived value has to be added here as well.
    EXPECT_EQ(keys, (std::vector<std::string>{"cardNote", "conversionNote", "exportFormat", "fileSystemsPhrase",
                                              "formatSummary", "joinSettings", "supportsBankNames",
                                              "supportsCollectionSend", "supportsPool", "supportsSets"}));
    // A value that does not apply is printed as null under its key, not left out.
    EXPECT_TRUE(derived["joinSettings"].is_null());
    EXPECT_EQ(derived["exportFormat"]["bitDepth"], "float32");
    EXPECT_EQ(derived["cardNote"],
              "Take the card out of the module (Morphagene) before sending, and put it back when done.");
    EXPECT_EQ(ran.lines[1], (nlohmann::json{{"error", "The field \u201Cnames\u201D is missing."}}));
    EXPECT_TRUE(ran.lines[2].contains("error"));
}

TEST(VelkdevDeviceProfileTest, ProblemsOfACustomProfile) {
    const test::TempDir folder("device-profile-problems");
    const auto file = folder.path() / "nothing.json";
    // All the fields needed for reading are there, so only the rules on their content can object:
    // the id starts with a capital letter, and neither banks nor a pool is given.
    std::ofstream(file) << R"({"id": "Nothing", "name": "Nothing", "shortName": "N",
        "recognition": {"markers": ["N/"], "root": "N"}, "audio": {"bitDepth": 16, "sampleRate": 44100},
        "names": {"fileStemMaxLength": 24, "extraCharacters": " ", "leadingCharactersToStrip": ""}})";
    const test::VelkdevRun ran = test::runVelkdev({"device-profile", file.string()});
    ASSERT_EQ(ran.lines.size(), 1u);
    // Both problems are reported in one run and in this order, since JSON arrays compare element
    // by element.
    EXPECT_EQ(ran.lines[0]["problems"],
              (nlohmann::json{"The id must be 1 to 40 lowercase letters, digits or dashes.",
                              "The device needs banks or a pool to send samples to."}));
}

}  // namespace
}  // namespace velk
