/*
 * Checks the command line at two levels. Some tests start the built program with an environment
 * made from scratch and look at its exit status, its output and the files it leaves; the others
 * call CommandLine's functions directly with tables of arguments and expected answers. The started
 * runs go through runTessmere, which waits for the program to end before it reads the output
 * files.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkStudio/App/CommandLine.hpp"

using namespace velk;
namespace fs = std::filesystem;

namespace {

// A status of -1 with no output means that the program could not be started or waited for.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// The built program with exactly this environment, its output kept in files.
ProgramRun runTessmere(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                const fs::path& scratch) {
    // The program's path doubles as argv[0]. posix_spawn does not search PATH, so the macro has to
    // hold a usable path.
    std::vector<std::string> all{TESSMERE_PROGRAM};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `all`, which must not change until the spawn is
    // done.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> pairs;
    // All the pairs are built before a pointer to one is taken: a growing vector may move its
    // strings, and short ones carry their characters along.
    for (const auto& [name, value] : environment) pairs.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& p : pairs) envp.push_back(p.data());
    envp.push_back(nullptr);
    const fs::path out = scratch / "out.txt", err = scratch / "err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 are the program's standard output and error. Files need no reader while
    // it runs, whereas a full pipe would block it.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ProgramRun run;
    // posix_spawn returns the error number itself, and no child exists then to wait for.
    if (spawned != 0) return run;
    int status = 0;
    // A signal may interrupt the wait, which is then taken up again; any other error gives up with
    // the status still at -1.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return run;
    // Death by a signal is told as shells do it: signal 11 gives 128 + 11 = 139, which cannot be
    // mistaken for the statuses 0, 1 and 2 expected below.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = test::readFile(out);
    run.err = test::readFile(err);
    return run;
}

// Through the real program, with no display at all and its own home: help
// and version answer on the terminal, a start with no display says so, an
// option the program does not know is named (after Qt took its own), and
// none of them makes a library.
TEST(CommandLineTest, TheTerminalIsAnsweredWithoutAWindowOrALibrary) {
    // `out` and `err` are pieces to be found somewhere in the output, not the whole of it;
    // `platform` is added to the environment common to the cases.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string out, err;
        std::map<std::string, std::string> platform;
    };
    // Lets Qt start without a display, so that these runs get as far as the check for unknown
    // arguments.
    const std::map<std::string, std::string> offscreen = {{"QT_QPA_PLATFORM", "offscreen"}};
    // Status 0 is an answer, 1 a missing display and 2 a wrong argument. In the "-q" case Qt takes
    // "-platform offscreen" and "-x" is the folder's name, which leaves "-q" as the first unknown
    // one.
    const std::vector<Case> cases = {
        {"help", {"--help"}, 0, "Usage: tessmere", "", {}},
        {"short help after another option", {"--add-folder", "/nowhere", "-h"}, 0, "--version", "", {}},
        {"version", {"--version"}, 0, std::string("Tessmere ") + TESSMERE_VERSION, "", {}},
        {"no display", {}, 1, "", "no display can be opened", {}},
        {"unknown option", {"--bogus"}, 2, "", "tessmere: unrecognized option '--bogus'\nTry 'tessmere --help'",
         offscreen},
        {"unknown after Qt's own and a folder", {"-platform", "offscreen", "--add-folder", "-x", "-q"}, 2, "",
         "unrecognized option '-q'", {}},
        {"stray word", {"Kick.wav"}, 2, "", "tessmere: unexpected argument 'Kick.wav'", offscreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case, so that a library made by one run cannot be blamed on another.
        test::TempDir home("cli");
        std::map<std::string, std::string> environment = {
            {"HOME", home.path().string()},
            {"XDG_DATA_HOME", (home / "data").string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"PATH", "/usr/bin:/bin"},
            {"LC_ALL", "C.UTF-8"},
        };
        environment.insert(c.platform.begin(), c.platform.end());
        // DISPLAY and WAYLAND_DISPLAY are absent from this environment, so "no display" holds even
        // when the tests run on a desktop.
        const ProgramRun run = runTessmere(c.arguments, environment, home.path());
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        // Qt's own complaint about its platform plugin must not show up beside or instead of the
        // program's sentence.
        EXPECT_EQ(run.err.find("platform plugin"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(home / "data" / "Tessmere"));
        // The usual place for data when XDG_DATA_HOME is not followed.
        EXPECT_FALSE(fs::exists(home / ".local"));
    }
}

// A whole start of the real program, its window offscreen, on a library of
// one sound, quitting once it is listed: the sound systems PortAudio probes
// at the start (ALSA without a card, JACK without a server) say nothing on
// the terminal.
TEST(CommandLineTest, AStartPrintsNothingOfTheSoundSystemsItProbes) {
    test::TempDir home("cli-start");
    std::filesystem::create_directories(home / "Samples");
    // 4410 samples at 44100 a second: a tenth of a second of sound, enough to be listed.
    ASSERT_TRUE(test::writeSoundFile(home / "Samples" / "Tone.wav", test::SoundFormat::wav16, 44100, 1,
                                     std::vector<float>(4410, 0.25f)));
    // The runtime directory is the empty home as well, so the program does not find the sockets of
    // the desktop session's sound servers there.
    const std::map<std::string, std::string> environment = {
        {"HOME", home.path().string()},
        {"XDG_DATA_HOME", (home / "data").string()},
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"XDG_RUNTIME_DIR", home.path().string()},
        {"PATH", "/usr/bin:/bin"},
        {"LC_ALL", "C.UTF-8"},
        {"QT_QPA_PLATFORM", "offscreen"},
    };
    // runTessmere waits without a time limit, so the program has to end by itself, which the last
    // option brings about.
    const ProgramRun run = runTessmere({"--add-folder", (home / "Samples").string(), "--quit-when-listed", "1"},
                                       environment, home.path());
    // Checked along with the noise, because a program that never started would print none of it
    // either.
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    for (const char* noise : {"ALSA lib", "cannot find card", "jack server", "Cannot connect to server", "JackShm"})
        EXPECT_EQ(run.err.find(noise), std::string::npos) << noise << "\n" << run.err;
}

// What is left once Qt took its own options: the folder to add (whatever
// its name looks like) and nothing else.
TEST(CommandLineTest, OnlyTheFolderToAddIsLeftForTheProgram) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> sentence;
    };
    const std::string help = "\nTry 'tessmere --help' for the options.";
    // The argument after --add-folder is its value, even "--bogus" or "-"; the same words
    // elsewhere are refused. Of several unknown ones the first is named, so "-v" comes before
    // "--bogus", and the form with "=" is not accepted.
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{"--add-folder", "/home/me/Samples"}, std::nullopt},
        {{"--add-folder", "--bogus", "--add-folder", "-"}, std::nullopt},
        {{"--add-folder"}, std::nullopt},  // alone at the end: let be, as the library does
        {{"--bogus"}, "tessmere: unrecognized option '--bogus'" + help},
        {{"--add-folder", "/x", "-v", "--bogus"}, "tessmere: unrecognized option '-v'" + help},
        {{"Kick.wav"}, "tessmere: unexpected argument 'Kick.wav'" + help},
        {{"-"}, "tessmere: unexpected argument '-'" + help},
        {{"--add-folder=/x"}, "tessmere: unrecognized option '--add-folder=/x'" + help},
    };
    for (const Case& c : cases) EXPECT_EQ(CommandLine::unknownArguments(c.arguments), c.sentence) << c.arguments.size();
}

TEST(CommandLineTest, ADisplayIsMissingOnlyWhenTheDesktopPlatformsHaveNone) {
    using Environment = std::map<std::string, std::string>;
    struct Case {
        Environment environment;
        std::vector<std::string> arguments;
        bool missing;
    };
    // An empty variable counts as no display. Naming xcb or wayland does not help without one,
    // while offscreen, from the variable or the arguments, needs none.
    const std::vector<Case> cases = {
        {{}, {}, true},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, {}, true},
        {{{"QT_QPA_PLATFORM", "xcb"}}, {}, true},
        {{{"QT_QPA_PLATFORM", "wayland"}}, {}, true},
        {{{"DISPLAY", ":81"}}, {}, false},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, {}, false},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, {}, false},
        {{}, {"-platform", "offscreen"}, false},
    };
    for (const Case& c : cases) {
        // Stands in for the process's environment, so the outcome does not depend on where the
        // tests run. A name the case lacks gives nullopt, which differs from one set to an empty
        // value.
        const auto variable = [&](const char* name) -> std::optional<std::string> {
            const auto found = c.environment.find(name);
            if (found == c.environment.end()) return std::nullopt;
            return found->second;
        };
        const auto sentence = CommandLine::noDisplay(c.arguments, variable);
        EXPECT_EQ(sentence.has_value(), c.missing) << c.environment.size() << " " << c.arguments.size();
    }
}

}  // namespace

namespace {

// Every option's description starts in the same column, so the list reads as a table.
TEST(CommandLineHelp, OptionsLineUp) {
    const std::string text = velk::CommandLine::helpText();
    std::vector<std::size_t> starts;
    std::size_t from = 0;
    while (from < text.size()) {
        // The last line may lack a line end: `end` is then npos, substr stops at the end of the
        // text, and `from` moves there to finish the loop.
        const std::size_t end = text.find('\n', from);
        const std::string line = text.substr(from, end - from);
        from = end == std::string::npos ? text.size() : end + 1;
        if (!line.starts_with("  ")) continue;
        // The first double space after the option's names ends them. In "  -h, --help  Show" the
        // names start at 2, the gap is at 12 and the description starts at 14; single spaces
        // between names don't count.
        const std::size_t gap = line.find("  ", line.find_first_not_of(' '));
        ASSERT_NE(gap, std::string::npos) << line;
        starts.push_back(line.find_first_not_of(' ', gap));
    }
    // Adding an option means raising this count. It also guards the comparison below, which would
    // pass over an empty list without checking anything.
    ASSERT_EQ(starts.size(), 4u) << text;
    for (const std::size_t start : starts) EXPECT_EQ(start, starts.front()) << text;
}

}  // namespace
