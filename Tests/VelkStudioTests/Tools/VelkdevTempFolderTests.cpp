// A velkdev run leaves no private temporary folder behind, whether its
// command succeeds or fails: the folder goes at the normal end of the process.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/ProgramOutput.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> privateFolders(const fs::path& base) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(base))
        if (entry.path().filename().string().starts_with("tessmere-")) names.push_back(entry.path().filename().string());
    return names;
}

TEST(VelkdevTempFolder, EveryRunRemovesItsPrivateFolderAtTheEnd) {
    const struct Case {
        std::vector<std::string> arguments;
        bool succeeds;
    } cases[] = {
        // Opens a fixture library's main window, then closes the library and quits.
        {{"window", "--state", "drums-pattern", "--report", "window"}, true},
        // Fails at the very end, writing its picture where nothing can be written.
        {{"window", "--state", "drums-pattern", "--report", "window", "--png", "/proc/no-such-folder/window.png"}, false},
    };
    for (const Case& c : cases) {
        test::TempDir temp("system-temp");
        // A folder left by a process that no longer runs (its id now names a
        // process started at another time): the run's own folder, once made,
        // sweeps it, so its absence shows the run made one.
        test::writeFile(temp / "tessmere-left01" / TempDirectory::ownerRecordName, std::to_string(::getpid()) + " 1\n");
        test::ProgramOutput output;
        {
            const test::ScopedEnv system("TMPDIR", temp.path().c_str());
            const test::ScopedEnv unset("TESSMERE_TEST_TMPDIR", nullptr);
            const test::ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
            output = test::runProgram(VELKDEV_PROGRAM, c.arguments);
        }
        EXPECT_EQ(output.status == 0, c.succeeds) << c.arguments.back() << ": " << output.text;
        EXPECT_EQ(privateFolders(temp.path()), std::vector<std::string>{}) << c.arguments.back();
    }
}

}  // namespace
}  // namespace velk
