/*
 * Runs the velkdev program's bridge command as a separate process and checks its exit status and
 * the JSON it prints. The tests list the classes of a bundle, run a class with settings, carry its
 * state to a second run through a file, and ask for things that cannot be opened or prepared. VST3
 * bundles and CLAP files go through the same command, so the last test repeats the earlier checks
 * with the values that differ for CLAP.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

#include "BridgePlugins.hpp"
#include "TestSupport/ProgramOutput.hpp"
#include "TestSupport/TempDir.hpp"

namespace {

using namespace bridgetest;
using velktest::TestClass;

struct BridgeRun {
    int status = -1;
    nlohmann::json json;
};

// Puts the bridge command before the arguments and parses all the output as one JSON document. The
// parser throws on anything else, so stray text in the output fails the test.
BridgeRun runBridge(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"bridge"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const velk::test::ProgramOutput output = velk::test::runProgram(VELKDEV_PROGRAM, all);
    return BridgeRun{output.status, nlohmann::json::parse(output.text)};
}

TEST(VelkdevBridge, ListsTheProcessingClassesOfABundle) {
    const BridgeRun run = runBridge({bundlePath("VelkTestEffects")});
    ASSERT_EQ(run.status, 0) << run.json;
    EXPECT_EQ(run.json["module"], true);
    // The last class's number serves as the number of classes.
    ASSERT_EQ(run.json["classes"].size(), velktest::lastTestClass);
    EXPECT_EQ(run.json["classes"][0], (nlohmann::json{{"classID", velktest::classID(TestClass::Gain)},
                                                      {"name", "Velk Test Gain"},
                                                      {"category", "Audio Module Class"},
                                                      {"subcategories", "Fx"}}));
    // Without a class argument nothing is instantiated for its settings, so the key is absent
    // rather than empty.
    EXPECT_FALSE(run.json.contains("parameters"));
}

TEST(VelkdevBridge, RunsAClassWithSettingsAndCarriesItsStateToAnotherRun) {
    velk::test::TempDir folder;
    // Both runs use this file, so the folder has to outlive the second one.
    const std::string state = (folder / "gain.state").string();
    // 1000 frames are more than the 512 that one process call accepts, so the program has to split
    // them into at least two blocks.
    const BridgeRun first = runBridge({bundlePath("VelkTestEffects"), "--class", velktest::classID(TestClass::Gain),
                                       "--rate", "44100", "--set", "0=0.5", "--set", "1=0.25", "--process", "1000",
                                       "--state-out", state});
    ASSERT_EQ(first.status, 0) << first.json;
    EXPECT_EQ(first.json["parameters"], nlohmann::json::parse(R"([{"id": 0, "title": "Gain", "value": 0.5, "steps": 0},
                                                                 {"id": 1, "title": "Mode", "value": 0.25, "steps": 4}])"));
    EXPECT_EQ(first.json["latency"], 0);
    EXPECT_EQ(first.json["componentStateBytes"], velktest::parameterCount * sizeof(double));
    EXPECT_EQ(first.json["controllerStateBytes"], velktest::parameterCount * sizeof(double));
    EXPECT_EQ(first.json["prepared"], true);
    EXPECT_EQ(first.json["processed"], 1000);
    // The gain of 0.5 halves the signal, so a peak of 0.25 comes from an input that peaks at 0.5.
    EXPECT_EQ(first.json["peak"], 0.25);

    // The component state carries the gain the processor was given.
    const BridgeRun second = runBridge({bundlePath("VelkTestEffects"), "--class", velktest::classID(TestClass::Gain),
                                        "--state-in", state, "--process", "8"});
    ASSERT_EQ(second.status, 0) << second.json;
    EXPECT_EQ(second.json["parameters"][0]["value"], 0.5);
    EXPECT_EQ(second.json["peak"], 0.25);
}

TEST(VelkdevBridge, ReportsWhatTheBridgeCouldNotDo) {
    const BridgeRun unprocessing = runBridge({bundlePath("VelkTestEffects"), "--class",
                                        velktest::classID(TestClass::Unprocessing), "--process", "64"});
    // A class that cannot be prepared is reported in the JSON: no frames are processed, and the
    // peak stays at 0.
    EXPECT_EQ(unprocessing.json["prepared"], false);
    EXPECT_EQ(unprocessing.json["processed"], 0);
    EXPECT_EQ(unprocessing.json["peak"], 0);

    const BridgeRun missing = runBridge({"/nonexistent/Missing.vst3"});
    EXPECT_NE(missing.status, 0);
    // The whole object is compared, so an error must come alone, without any partial results
    // beside it.
    EXPECT_EQ(missing.json, (nlohmann::json{{"error", "Could not open /nonexistent/Missing.vst3 as a plug-in bundle."}}));
    // As long as a real class ID and made of a hexadecimal digit, so it is refused for being
    // absent and not for its form.
    const std::string absent(32, 'A');
    const BridgeRun noClass = runBridge({bundlePath("VelkTestEffects"), "--class", absent});
    EXPECT_NE(noClass.status, 0);
    EXPECT_EQ(noClass.json, (nlohmann::json{{"error", bundlePath("VelkTestEffects") + " has no class " + absent + "."}}));
}

TEST(VelkdevBridge, OpensClapFilesAndRunsTheirPlugIns) {
    const BridgeRun listing = runBridge({clapPath("VelkTestEffects")});
    ASSERT_EQ(listing.status, 0) << listing.json;
    // The two descriptors with unusable IDs are left out.
    ASSERT_EQ(listing.json["classes"].size(), velktest::clap::pluginCount - 2);
    // A CLAP descriptor has a list of features and no category, so the category is empty and the
    // features are joined with a bar.
    EXPECT_EQ(listing.json["classes"][0], (nlohmann::json{{"classID", velktest::clap::gain},
                                                          {"name", "Velk Test Gain"},
                                                          {"category", ""},
                                                          {"subcategories", "audio-effect|stereo"}}));

    velk::test::TempDir folder;
    const std::string state = (folder / "gain.state").string();
    const BridgeRun first = runBridge({clapPath("VelkTestEffects"), "--class", velktest::clap::gain, "--set", "0=0.5",
                                       "--set", "1=0.25", "--process", "1000", "--state-out", state});
    ASSERT_EQ(first.status, 0) << first.json;
    // The mode has 10 steps here, and 0.25 falls between two of them: 0.25 times 10 is 2.5, which
    // comes back as step 3, or 0.3. In the VST3 run 0.25 was exactly step 1 of 4. The IDs 0, 1 and
    // 6 show that an ID is not an index into the list.
    EXPECT_EQ(first.json["parameters"], nlohmann::json::parse(R"([{"id": 0, "title": "Gain", "value": 0.5, "steps": 0},
                                                                 {"id": 1, "title": "Mode", "value": 0.3, "steps": 10},
                                                                 {"id": 6, "title": "Filter Env Attack", "value": 0.5, "steps": 0}])"));
    EXPECT_EQ(first.json["componentStateBytes"], velktest::clap::parameterCount * sizeof(double));
    // A CLAP plug-in saves one state, so the part a VST3 controller would fill stays empty.
    EXPECT_EQ(first.json["controllerStateBytes"], 0);
    EXPECT_EQ(first.json["prepared"], true);
    EXPECT_EQ(first.json["processed"], 1000);
    EXPECT_EQ(first.json["peak"], 0.25);
    const BridgeRun second =
            runBridge({clapPath("VelkTestEffects"), "--class", velktest::clap::gain, "--state-in", state, "--process", "8"});
    ASSERT_EQ(second.status, 0) << second.json;
    EXPECT_EQ(second.json["parameters"][0]["value"], 0.5);
    EXPECT_EQ(second.json["peak"], 0.25);

    // No frames are asked for, so the latency and tail are reported without processing.
    const BridgeRun latent = runBridge({clapPath("VelkTestEffects"), "--class", velktest::clap::latent});
    EXPECT_EQ(latent.json["latency"], 4800);
    EXPECT_EQ(latent.json["tail"], 96000);
    // This plug-in's input does not suit the bridge, so preparing fails and none of the 64 frames
    // is processed.
    const BridgeRun mono = runBridge({clapPath("VelkTestEffects"), "--class", velktest::clap::monoInput, "--process", "64"});
    EXPECT_EQ(mono.json["prepared"], false);
    EXPECT_EQ(mono.json["processed"], 0);

    const BridgeRun missing = runBridge({"/nonexistent/Missing.clap"});
    EXPECT_NE(missing.status, 0);
    // The wording matches the VST3 case, so callers need not tell the two formats apart when a
    // file will not open.
    EXPECT_EQ(missing.json, (nlohmann::json{{"error", "Could not open /nonexistent/Missing.clap as a plug-in bundle."}}));
    const BridgeRun noClass = runBridge({clapPath("VelkTestEffects"), "--class", "velk.test.none"});
    EXPECT_NE(noClass.status, 0);
    EXPECT_EQ(noClass.json, (nlohmann::json{{"error", clapPath("VelkTestEffects") + " has no class velk.test.none."}}));
}

}  // namespace
