/*
 * Checks the rules by which a marker file left in the guard's folder makes a model be skipped. A
 * load begins by writing a JSON marker named after the model; one that outlives its process is
 * read by later launches as a crash. The fixture writes such markers by hand, so the tests need no
 * real crash, and they cover reading, skipping, ending and clearing. The last test covers the
 * session and program strings that tell launches apart.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "ModelTestSupport.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLaunchGuard.hpp"

namespace velk::test {
namespace {

constexpr std::int64_t goneProcess = 2147483647;  // above any pid_max

// Gives each test a fresh folder with a one-file package as the model source and an existing,
// empty guard folder.
class ModelLaunchGuardTests : public ::testing::Test {
protected:
    ModelLaunchGuardTests() : guard{dir.path() / "guard"}, source(dir.path() / "CLAPAudio.ptpackage") {
        writeFile(source / "model.pt", "x");
        fs::create_directories(guard.folder);
    }

    // The source must exist, since the optional is dereferenced unchecked.
    double sourceTime() const { return *ModelLaunchGuard::modified(source); }

    // A marker of a crashed launch of this program, unless the fields say otherwise.
    nlohmann::json crashed() const {
        // Meets all conditions for a skip at once: a foreign session, this program, a process that
        // is gone, and a source with the recorded date. A test can then alter one field to see
        // what that condition does.
        return {{"session", "00000000-0000-4000-8000-000000000000"},
                {"program", ModelLaunchGuard::currentProgram()},
                {"pid", goneProcess},
                {"source", source.string()},
                {"sourceModified", sourceTime()}};
    }
    void writeMarker(const std::string& name, const nlohmann::json& json) const {
        writeFile(guard.folder / (name + ".loading"), json.dump());
    }
    bool hasMarker(const std::string& name) const { return fs::exists(guard.folder / (name + ".loading")); }

    // Declaration order matters: dir is built first because guard and source take their paths from
    // it.
    TempDir dir;
    ModelLaunchGuard guard;
    fs::path source;
};

TEST_F(ModelLaunchGuardTests, SkipRuleByMarker) {
    struct Case {
        const char* what;
        std::function<nlohmann::json(nlohmann::json)> marker;
        bool skipped;
        // Whether the marker file still exists after isSkipped, which deletes a marker whose
        // source has changed or gone.
        bool kept;
    };
    // A missing program or pid does not prevent a skip, but a missing session or a pid of the
    // wrong type does, and such a marker is left on disk. Dates are compared with a tolerance of
    // 0.001 s: an offset of 0.0005 still counts as unchanged, while 0.002 counts as a new source
    // and drops the marker.
    const std::vector<Case> cases{
        {"crashed, source unchanged", [](auto m) { return m; }, true, true},
        {"own launch", [](auto m) { m["session"] = ModelLaunchGuard::currentSession(); return m; }, false, true},
        {"live process", [](auto m) { m["pid"] = ::getpid(); return m; }, false, true},
        {"another program", [](auto m) { m["program"] = "/usr/bin/other"; return m; }, false, true},
        {"no program or pid", [](auto m) { m.erase("program"); m.erase("pid"); return m; }, true, true},
        {"time within 0.001 s", [](auto m) { m["sourceModified"] = m["sourceModified"].template get<double>() + 0.0005; return m; }, true, true},
        {"source changed", [](auto m) { m["sourceModified"] = m["sourceModified"].template get<double>() - 0.002; return m; }, false, false},
        {"source gone", [](auto m) { m["source"] = "/nonexistent/CLAPAudio.ptpackage"; return m; }, false, false},
        {"no session", [](auto m) { m.erase("session"); return m; }, false, true},
        {"pid not a number", [](auto m) { m["pid"] = "12"; return m; }, false, true},
    };
    for (const auto& c : cases) {
        writeMarker("CLAPAudio", c.marker(crashed()));
        EXPECT_EQ(guard.isSkipped("CLAPAudio"), c.skipped) << c.what;
        // Has to follow isSkipped, whose side effect it observes.
        EXPECT_EQ(hasMarker("CLAPAudio"), c.kept) << c.what;
        EXPECT_EQ(guard.skippedModels(), c.skipped ? std::vector<std::string>{"CLAPAudio"} : std::vector<std::string>{})
            << c.what;
        guard.end("CLAPAudio");
    }
}

TEST_F(ModelLaunchGuardTests, OwnMarkersAreLoadingAndEndWithTheLaunch) {
    guard.begin("CLAPAudio", source);
    auto marker = guard.marker("CLAPAudio");
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->session, ModelLaunchGuard::currentSession());
    EXPECT_EQ(marker->pid, ::getpid());
    EXPECT_EQ(marker->source, source.string());
    EXPECT_DOUBLE_EQ(marker->sourceModified, sourceTime());
    EXPECT_TRUE(guard.isLoading("CLAPAudio"));
    EXPECT_FALSE(guard.isSkipped("CLAPAudio"));

    writeMarker("BirdNET3", crashed());
    writeFile(guard.folder / "Broken.loading", "{not json");
    // Removes markers of the current session. The BirdNET3 marker carries another session and
    // Broken cannot be parsed, so neither can be claimed as this launch's own and both stay.
    guard.endLoading();
    EXPECT_FALSE(hasMarker("CLAPAudio"));
    EXPECT_TRUE(hasMarker("BirdNET3"));
    EXPECT_TRUE(hasMarker("Broken"));
    EXPECT_FALSE(guard.isLoading("Broken"));
}

TEST_F(ModelLaunchGuardTests, SkippedModelsAreSortedAndTryAgainClearsThem) {
    writeMarker("CLAPAudio", crashed());
    writeMarker("BirdNET3", crashed());
    writeFile(guard.folder / "Broken.loading", "[");
    writeFile(guard.folder / "CLAPText.loading.bak", crashed().dump());  // not a marker
    writeFile(guard.folder / ".velk-0000.tmp", "{");                      // a marker write cut short
    // CLAPAudio was written first, so the order shows sorting. Broken is left out because it does
    // not parse.
    EXPECT_EQ(guard.skippedModels(), (std::vector<std::string>{"BirdNET3", "CLAPAudio"}));

    // Goes by file name, not content: the unreadable marker and the leftover temporary file are
    // removed too, although skippedModels never listed the former.
    guard.tryAgain();
    EXPECT_TRUE(guard.skippedModels().empty());
    EXPECT_FALSE(hasMarker("Broken"));
    EXPECT_FALSE(fs::exists(guard.folder / ".velk-0000.tmp"));
    // Anything the guard did not write stays, and so does its folder.
    EXPECT_TRUE(fs::exists(guard.folder / "CLAPText.loading.bak"));

    fs::remove(guard.folder / "CLAPText.loading.bak");
    writeMarker("CLAPAudio", crashed());
    guard.tryAgain();
    // With the foreign file gone, clearing the last marker leaves the folder empty, and it is
    // removed as well.
    EXPECT_FALSE(fs::exists(guard.folder));
    guard.tryAgain();  // no folder: nothing to do
}

TEST_F(ModelLaunchGuardTests, StandardFolderFollowsItsVariable) {
    ModelFolders folders;
    EXPECT_EQ(ModelLaunchGuard::standard().folder, folders.guard());
    ScopedEnv empty("TESSMERE_LAUNCH_GUARD_DIR", "");
    EXPECT_EQ(ModelLaunchGuard::standard().folder, folders.models() / "Launch guard");
    // Working out the standard folder must not create it.
    EXPECT_FALSE(fs::exists(folders.models() / "Launch guard"));
}

TEST(ModelLaunchGuardSessionTests, SessionIsOneUpperCaseUUIDPerProcess) {
    const std::string& session = ModelLaunchGuard::currentSession();
    ASSERT_EQ(session.size(), 36u);
    for (std::size_t i = 0; i < session.size(); ++i) {
        // The 36 characters are 32 hex digits and four dashes, which fall at these positions in
        // the 8-4-4-4-12 grouping.
        if (i == 8 || i == 13 || i == 18 || i == 23) EXPECT_EQ(session[i], '-');
        else EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(session[i])) || (session[i] >= 'A' && session[i] <= 'F'));
    }
    // Equal addresses show that one string is kept for the process, so a marker written early
    // still matches the session later on.
    EXPECT_EQ(&ModelLaunchGuard::currentSession(), &session);
    // The program is identified by its resolved executable path, so starting it through a symbolic
    // link gives the same value.
    EXPECT_EQ(ModelLaunchGuard::currentProgram(), fs::canonical("/proc/self/exe").string());
}

}  // namespace
}  // namespace velk::test
