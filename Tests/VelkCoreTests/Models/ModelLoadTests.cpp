/*
 * Runs the model loading functions against a scripted FakeRuntime and temporary folders, and
 * checks when a package is compiled, which file is loaded, which compute units are tried and what
 * is reported on failure. A test writes a one-word model, calls load or loadSibling, then reads
 * the recorded runtime calls, the ModelLoadOutcome, the "models" log and the folder contents. The
 * folders must exist before any load, because their constructor points the environment at them.
 * Launch guard markers are checked too: none may remain after a load, whether it succeeded or
 * threw.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "ModelTestSupport.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLaunchGuard.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"

namespace velk::test {
namespace {

using namespace ModelLocator;
using ::testing::ElementsAre;

// GoogleTest builds a new fixture for each test, so the folders and the recorded calls start
// empty. What the process itself remembers, such as loadedModels(), carries over between tests.
class ModelLoadTests : public ::testing::Test {
protected:
    // The word decides what FakeRuntime does with the package later: "ok" loads, "fail" compiles
    // but throws on load, "uncompilable" throws in compile. The returned path lets a test change
    // the date or compare locations.
    fs::path package(const std::string& name, const std::string& word = "ok") {
        const fs::path folder = folders.models() / (name + ".ptpackage");
        FakeRuntime::makeModel(folder, word);
        return folder;
    }
    // Builds the path where the compiled copy is expected, without creating it: CLAPAudio gives
    // CLAPAudio-compiled.ptc beside the package.
    fs::path cache(const std::string& name) const { return folders.models() / (name + "-compiled.ptc"); }

    ModelFolders folders;
    FakeRuntime runtime;
};

TEST_F(ModelLoadTests, PackagesCompileOnceUntilTheyChange) {
    const fs::path source = package("CLAPAudio");
    EXPECT_TRUE(willCompile("CLAPAudio"));
    ModelLoadOutcome outcome;
    ASSERT_TRUE(load("CLAPAudio", MLComputeUnits::cpuOnly, {}, runtime, &outcome));
    EXPECT_TRUE(outcome.compiled);
    // The reported location is the package that was found, even though the runtime was handed the
    // compiled copy.
    EXPECT_EQ(outcome.location, source);
    EXPECT_EQ(runtime.count("compile"), 1u);
    EXPECT_TRUE(fs::is_directory(cache("CLAPAudio")));
    EXPECT_FALSE(willCompile("CLAPAudio"));
    EXPECT_TRUE(loadedModels().count("CLAPAudio"));

    // The same outcome object is passed again, so load has to set compiled back to false and not
    // leave the earlier true.
    ASSERT_TRUE(load("CLAPAudio", MLComputeUnits::cpuOnly, {}, runtime, &outcome));
    EXPECT_FALSE(outcome.compiled);
    EXPECT_EQ(runtime.count("compile"), 1u);

    // Dates the package ten seconds ahead of now, which makes it newer than the cache entry
    // however coarse the file system's time stamps are.
    touch(source);
    EXPECT_TRUE(willCompile("CLAPAudio"));
    ASSERT_TRUE(load("CLAPAudio", MLComputeUnits::cpuOnly, {}, runtime, &outcome));
    EXPECT_TRUE(outcome.compiled);
    EXPECT_EQ(runtime.count("compile"), 2u);

    // Nothing is left of the compiles but the cache entry, and no marker stays.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folders.models())) names.push_back(entry.path().filename());
    // Directory iteration has no specified order. After sorting, "-compiled" comes before
    // ".ptpackage" because '-' sorts below '.'.
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("CLAPAudio-compiled.ptc", "CLAPAudio.ptpackage"));
    EXPECT_TRUE(ModelLaunchGuard::standard().loadingNames().empty());
}

TEST_F(ModelLoadTests, BundledModelsWinAndCompiledModelsLoadAsTheyAre) {
    package("CLAPAudio");
    FakeRuntime::makeModel(folders.resources() / "CLAPAudio.ptc", "ok");
    EXPECT_FALSE(willCompile("CLAPAudio"));
    ModelLoadOutcome outcome;
    ASSERT_TRUE(load("CLAPAudio", MLComputeUnits::all, {}, runtime, &outcome));
    EXPECT_EQ(outcome.location, folders.resources() / "CLAPAudio.ptc");
    // Exactly one call means the bundled copy was loaded and the package in the models folder was
    // neither compiled nor opened. The ASSERT also keeps the index below in range.
    ASSERT_EQ(runtime.calls().size(), 1u);
    EXPECT_EQ(runtime.calls()[0].path, folders.resources() / "CLAPAudio.ptc");

    // A bundled package compiles into the models folder, never the resources.
    FakeRuntime::makeModel(folders.resources() / "CLAPText.ptpackage", "ok");
    EXPECT_TRUE(willCompile("CLAPText"));
    ASSERT_TRUE(load("CLAPText", MLComputeUnits::cpuOnly, {}, runtime));
    EXPECT_TRUE(fs::exists(cache("CLAPText")));
    EXPECT_FALSE(fs::exists(folders.resources() / "CLAPText-compiled.ptc"));
}

TEST_F(ModelLoadTests, ACacheNewerThanThePackageIsUsedAndAnUnreadableOneIsRebuilt) {
    const fs::path source = package("CLAPAudio");
    FakeRuntime::makeModel(cache("CLAPAudio"), "ok");
    touch(cache("CLAPAudio"));
    ASSERT_TRUE(load("CLAPAudio", MLComputeUnits::cpuOnly, {}, runtime));
    EXPECT_EQ(runtime.count("compile"), 0u);

    // "garbage" is not a word FakeRuntime loads, so the cached copy throws although its date is
    // still good. The package still says "ok", and the rebuild must copy that word over the bad
    // one.
    FakeRuntime::makeModel(cache("CLAPAudio"), "garbage");
    ModelLog log;
    ASSERT_TRUE(load("CLAPAudio", MLComputeUnits::cpuOnly, {}, runtime));
    EXPECT_EQ(runtime.count("compile"), 1u);
    EXPECT_EQ(readFile(cache("CLAPAudio") / "model"), "ok");
    EXPECT_THAT(log.lines(), ElementsAre("error: CLAPAudio compiled copy unreadable, compiling again",
                                         "info: Loaded CLAPAudio"));
}

TEST_F(ModelLoadTests, EachCandidateGetsTheRequestedUnitsThenTheCPU) {
    // "fail" survives compiling, since compile just copies the word, so the error arises in load
    // and not in compile.
    const fs::path source = package("CLAPAudio", "fail");
    struct Case {
        MLComputeUnits requested;
        std::vector<MLComputeUnits> tried;
    };
    for (const auto& c : {Case{MLComputeUnits::cpuOnly, {MLComputeUnits::cpuOnly}},
                          Case{MLComputeUnits::all, {MLComputeUnits::all, MLComputeUnits::cpuOnly}},
                          Case{MLComputeUnits::cpuAndGPU, {MLComputeUnits::cpuAndGPU, MLComputeUnits::cpuOnly}}}) {
        // A new runtime per case starts the call counts at zero, while the cache entry from the
        // previous case stays on disk.
        FakeRuntime fresh;
        ModelLog log;
        try {
            load("CLAPAudio", c.requested, {}, fresh);
            ADD_FAILURE() << "loaded a failing model";
        } catch (const ModelLoadError& error) {
            EXPECT_EQ(error.errorCase(), ModelLoadError::Case::failed);
            // The text comes from FakeRuntime::load and names the compiled copy, which shows that
            // the runtime's own error is passed on.
            EXPECT_EQ(error.value(), "unreadable model CLAPAudio-compiled.ptc");
        }
        // A failing cache entry is rebuilt and tried once more per setting.
        std::vector<MLComputeUnits> tried;
        for (const auto& call : fresh.calls()) {
            // Collapses repeated attempts with the same units and skips compile calls. For a
            // request of all, the loads all, all, cpuOnly, cpuOnly become all, cpuOnly: two
            // settings and four loads.
            if (call.what == "load" && (tried.empty() || tried.back() != call.units)) tried.push_back(call.units);
        }
        EXPECT_EQ(tried, c.tried) << toString(c.requested);
        EXPECT_EQ(fresh.count("load"), 2 * c.tried.size());
        EXPECT_EQ(log.lines().back(), "error: CLAPAudio failed to load");
    }
    EXPECT_TRUE(ModelLaunchGuard::standard().loadingNames().empty());
}

TEST_F(ModelLoadTests, AWarmUpThatFailsUntilTheCPURetryLoadsOnTheCPU) {
    package("CLAPAudio");
    std::vector<MLComputeUnits> warmed;
    ModelLog log;
    ModelLoadOutcome outcome;
    auto model = load(
        "CLAPAudio", MLComputeUnits::cpuAndGPU,
        [&](LoadedModel&) {
            // The callback is not told the units, so the entry is chosen by call order. The units
            // really used are checked through the outcome.
            warmed.push_back(warmed.empty() ? MLComputeUnits::cpuAndGPU : MLComputeUnits::cpuOnly);
            // The entry is pushed before this test, so the size is 1 on the first call alone; the
            // second warm-up returns normally.
            if (warmed.size() == 1) throw std::runtime_error("warm-up failed");
        },
        runtime, &outcome);
    ASSERT_TRUE(model);
    EXPECT_EQ(warmed.size(), 2u);
    EXPECT_EQ(outcome.computeUnits, MLComputeUnits::cpuOnly);
    EXPECT_EQ(log.lines().back(), "info: Loaded CLAPAudio on the CPU");

    // Requested units that fail to load fall back the same way.
    runtime.failingUnits = {MLComputeUnits::all};
    ASSERT_TRUE(load("CLAPAudio", MLComputeUnits::all, {}, runtime, &outcome));
    EXPECT_EQ(outcome.computeUnits, MLComputeUnits::cpuOnly);
}

TEST_F(ModelLoadTests, AMissingModelIsNotFoundWithoutLogOrGuard) {
    // A marker that would skip the model proves the guard is never read.
    writeFile(folders.guard() / "CLAPAudio.loading",
              R"({"session":"S","source":")" + folders.root().string() + R"(","sourceModified":0})");
    ModelLog log;
    try {
        load("CLAPAudio", MLComputeUnits::all, {}, runtime);
        ADD_FAILURE() << "loaded a missing model";
    } catch (const ModelLoadError& error) {
        EXPECT_EQ(error, ModelLoadError::notFound("CLAPAudio"));
        EXPECT_STREQ(error.what(), "CLAPAudio model not found");
    }
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(runtime.calls().empty());
    // Where load throws for a missing model, loadSibling answers with null.
    EXPECT_EQ(loadSibling("CLAPAudio", MLComputeUnits::all, runtime), nullptr);
    EXPECT_FALSE(willCompile("CLAPAudio"));
}

TEST_F(ModelLoadTests, LaterCandidatesAreTriedAndTheLastErrorIsReported) {
    FakeRuntime::makeModel(folders.resources() / "BirdNET3.ptc", "fail");
    const fs::path good = package("BirdNET3");
    ModelLoadOutcome outcome;
    // The bundled copy comes first in the search and fails to load, so success here means the
    // search went on to the package in the models folder.
    ASSERT_TRUE(load("BirdNET3", MLComputeUnits::cpuOnly, {}, runtime, &outcome));
    EXPECT_EQ(outcome.location, good);

    package("BirdNET3Geo", "uncompilable");
    try {
        load("BirdNET3Geo", MLComputeUnits::cpuOnly, {}, runtime);
        ADD_FAILURE();
    } catch (const ModelLoadError& error) {
        EXPECT_EQ(error.value(), "cannot compile " + (folders.models() / "BirdNET3Geo.ptpackage").string());
    }
    // FakeRuntime creates the destination folder before it throws, so a failed compile leaves a
    // partial result that load must clear away: neither a cache entry nor a .tmp item may remain.
    EXPECT_FALSE(fs::exists(cache("BirdNET3Geo")));
    for (const auto& entry : fs::directory_iterator(folders.models())) {
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
    }
}

TEST_F(ModelLoadTests, TwoThreadsCompileOnce) {
    package("CLAPAudio");
    // The delay holds the first compile open long enough for the other thread to arrive during it.
    // Without it, one load could finish before the other began and the test would prove nothing
    // about waiting.
    runtime.compileDelay = std::chrono::milliseconds(50);
    std::unique_ptr<LoadedModel> a;
    std::unique_ptr<LoadedModel> b;
    std::thread first([&] { a = load("CLAPAudio", MLComputeUnits::cpuOnly, {}, runtime); });
    std::thread second([&] { b = load("CLAPAudio", MLComputeUnits::cpuOnly, {}, runtime); });
    first.join();
    second.join();
    // Both pointers are written by the threads and may be read here because the joins come first.
    EXPECT_TRUE(a && b);
    EXPECT_EQ(runtime.count("compile"), 1u);
}

TEST_F(ModelLoadTests, SiblingsCompileOnlyWhenStaleAndLeaveNoTrace) {
    // The loaded names last the whole process: a name no other test loads.
    const std::string name = "SiblingOnlyModel";
    const fs::path source = package(name);
    auto sibling = loadSibling(name, MLComputeUnits::cpuAndGPU, runtime);
    ASSERT_TRUE(sibling);
    EXPECT_EQ(runtime.count("compile"), 1u);
    ASSERT_TRUE(loadSibling(name, MLComputeUnits::cpuAndGPU, runtime));
    EXPECT_EQ(runtime.count("compile"), 1u);
    EXPECT_EQ(runtime.calls().back().units, MLComputeUnits::cpuAndGPU);
    EXPECT_FALSE(loadedModels().count(name));
    EXPECT_TRUE(ModelLaunchGuard::standard().loadingNames().empty());

    // The cache entry is made newer than the package, so it counts as fresh, yet it fails to load.
    // The package is still "ok", so a rebuild would have succeeded: null shows that loadSibling
    // gives up where load would compile again.
    FakeRuntime::makeModel(cache(name), "fail");
    touch(cache(name));
    EXPECT_EQ(loadSibling(name, MLComputeUnits::cpuOnly, runtime), nullptr);
}

}  // namespace
}  // namespace velk::test
