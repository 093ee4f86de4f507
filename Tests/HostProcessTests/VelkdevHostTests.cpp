// `velkdev host`: one job through the supervisor and the real host.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HostProcessFixture.hpp"
#include "TestSupport/ProgramOutput.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"

namespace {

using nlohmann::json;
using namespace velk::test;

// The status is kept as a raw wait status, so an exit with 1 is stored as 256 and WEXITSTATUS
// gives back the 1.
struct HostRun {
    int status = -1;
    json line;
};

// Parses the whole output as one JSON value. Output that is not exactly that becomes a discarded
// value and no exception, so the caller's own checks fail and can print it.
HostRun runHostCommand(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"host"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const ProgramOutput output = runProgram(VELKDEV_PROGRAM, all);
    return HostRun{output.status, json::parse(output.text, nullptr, false)};
}

const std::string gainID = "56454C4B544553540000000100000000";
constexpr const char* hostStoppedSentence =
        "The plug-in stopped unexpectedly. You can remove it or try another effect. Original samples are unchanged.";

// The last JSON line a command printed.
json lastLine(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // Trailing newlines are gone by now, so "a\nb\n" gives "b", and a text without a newline is
    // parsed whole.
    const std::size_t start = text.rfind('\n');
    return json::parse(start == std::string::npos ? text : text.substr(start + 1), nullptr, false);
}

// Processes still running with `variable` in their environment: a host left
// behind by a command run with it.
int processesWith(const std::string& variable) {
    // An error on opening /proc leaves nothing to loop over, and the count stays 0.
    int found = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        // Entries that are not processes, or whose environment may not be read, fail to open and
        // give an empty text, so they are not counted.
        std::ifstream environment(entry.path() / "environ", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(environment)), {});
        if (text.find(std::string("\0") + variable + '\0') != std::string::npos || text.starts_with(variable + '\0'))
            ++found;
    }
    return found;
}

// Everything left below `folder`, as paths relative to it.
std::vector<std::string> leftBelow(const std::filesystem::path& folder) {
    // Folders are listed as well as files, so even an empty folder left behind shows up.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        left.push_back(std::filesystem::relative(entry.path(), folder).string());
    return left;
}

}  // namespace

TEST(VelkdevHost, InspectsReadsAClassAndRendersThroughIt) {
    const HostRun inspected = runHostCommand({"inspect", vst3Bundle("VelkTestEffects")});
    ASSERT_EQ(inspected.status, 0) << inspected.line;
    EXPECT_GE(inspected.line["seconds"].get<double>(), 0);
    // Relies on the gain class being the first one the module lists.
    EXPECT_EQ(inspected.line["reply"]["plugins"][0]["classID"], gainID);

    const HostRun read = runHostCommand({"parameters", vst3Bundle("VelkTestEffects"), gainID});
    ASSERT_EQ(read.status, 0) << read.line;
    // The slot goes into the chain file just as the host returned it, which also checks that the
    // command's output can serve as its input.
    const json slot = read.line["reply"]["slot"];
    EXPECT_EQ(slot["plugin"]["name"], "Velk Test Gain");

    TempDir folder("velkdev-host");
    writeFile(folder / "chain.json", json::array({slot}).dump());
    // 2000 samples are 1000 stereo frames. With no tail the output must have the same 2000,
    // neither padded nor cut.
    ASSERT_TRUE(writeSoundFile(folder / "in.wav", SoundFormat::wavFloat, 48000, 2, std::vector<float>(2000, 0.5f)));
    const HostRun rendered = runHostCommand({"render", (folder / "chain.json").string(), (folder / "in.wav").string(),
                                             (folder / "out.wav").string(), "--tail", "0"});
    ASSERT_EQ(rendered.status, 0) << rendered.line;
    EXPECT_EQ(rendered.line["reply"], json::object());
    EXPECT_EQ(readSoundFile(folder / "out.wav").size(), 2000u);
}

TEST(VelkdevHost, FailuresPrintTheSentenceAndExitOne) {
    TempDir folder("velkdev-host-errors");
    // An object where a list of slots is expected, for the render case below.
    writeFile(folder / "chain.json", "{}");
    const HostRun read = runHostCommand({"parameters", vst3Bundle("VelkTestEffects"), gainID});
    // A single slot without a list around it, which is the form the editor case passes.
    writeFile(folder / "gain.json", read.line["reply"]["slot"].dump());
    struct Case {
        std::vector<std::string> arguments;
        std::string sentence;
    };
    // Covers a missing module, an unknown class, a malformed chain, a plug-in without an editor
    // and an unknown subcommand. The last has no fixed sentence, so only the start of its usage
    // text is compared.
    const Case cases[] = {
            {{"inspect", "/nonexistent/Missing.vst3"},
             "Could not load Missing.vst3. Check that the plugin supports this computer."},
            {{"parameters", vst3Bundle("VelkTestEffects"), "00"}, "No class 00 in " + vst3Bundle("VelkTestEffects") + "."},
            {{"render", (folder / "chain.json").string(), "a.wav", "b.wav"},
             (folder / "chain.json").string() + " is not a JSON list of effect slots."},
            {{"editor", (folder / "gain.json").string()},
             "This plug-in has no native Linux editor. Use its parameter controls."},
            {{"resize"}, ""},
    };
    for (const Case& c : cases) {
        const HostRun run = runHostCommand(c.arguments);
        EXPECT_EQ(WEXITSTATUS(run.status), 1) << c.arguments[0];
        // Also stops on output that was not JSON, since a discarded value contains no keys, before
        // the lookups below.
        ASSERT_TRUE(run.line.contains("error")) << run.line;
        if (c.sentence.empty()) {
            EXPECT_TRUE(run.line["error"].get<std::string>().starts_with("Usage: velkdev host")) << run.line;
        } else {
            EXPECT_EQ(run.line["error"], c.sentence) << c.arguments[0];
        }
    }
}

TEST(VelkdevLive, PlaysThroughTheRealHostWithTheGivenValues) {
    const ScopedEnv noDisplay{"DISPLAY", nullptr};
    const HostRun read = runHostCommand({"parameters", vst3Bundle("VelkTestEffects"), gainID});
    ASSERT_EQ(read.status, 0) << read.line;
    TempDir folder("velkdev-live");
    writeFile(folder / "chain.json", json::array({read.line["reply"]["slot"]}).dump());
    // 48000 samples in two channels are 24000 frames, or 0.5 seconds. With the one-second tail and
    // a rate of 2, the duration is (0.5 + 1) / 2 = 0.75; the cents and the gain do not change it.
    ASSERT_TRUE(writeSoundFile(folder / "in.wav", SoundFormat::wavFloat, 48000, 2, std::vector<float>(48000, 0.5f)));
    const ProgramOutput output =
            runProgram(VELKDEV_PROGRAM, {"live", "--chain", (folder / "chain.json").string(), "--play",
                                         (folder / "in.wav").string(), "--rate", "2", "--cents", "5000", "--gain",
                                         "-6", "--tail", "1", "--null", "--seconds", "5"});
    ASSERT_EQ(output.status, 0) << output.text;
    std::vector<json> lines;
    std::size_t from = 0;
    // Takes only text that ends in a newline. A line that is not JSON throws here and fails the
    // test.
    for (std::size_t end; (end = output.text.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(json::parse(output.text.substr(from, end - from)));
    ASSERT_GE(lines.size(), 3u) << output.text;
    // Half a second of sound and a second of tail at twice the speed.
    EXPECT_EQ(lines[1]["duration"], 0.75) << output.text;
    EXPECT_FALSE(lines[1]["playbackToken"].is_null());
    // The host's clean reply and what it played on.
    const json& last = lines.back();
    EXPECT_EQ(last["state"], "stopped") << last;
    EXPECT_EQ(last["reply"], json::object()) << last;
    EXPECT_EQ(last["output"], "null") << last;
    ASSERT_TRUE(last["underruns"].is_number_integer()) << last;
    EXPECT_GE(last["underruns"].get<int>(), 0);
    // The four are state, reply, output and underruns, so a clean stop must not add an error key.
    EXPECT_EQ(last.size(), 4u) << last;
}

TEST(VelkdevLive, AChainTheHostCannotBuildEndsWithTheHostsSentence) {
    const ScopedEnv noDisplay{"DISPLAY", nullptr};
    const HostRun read = runHostCommand({"parameters", vst3Bundle("VelkTestEffects"), gainID});
    ASSERT_EQ(read.status, 0) << read.line;
    TempDir folder("velkdev-live-broken");
    json slot = read.line["reply"]["slot"];
    // Everything else in the slot stays real, so the chain parses and the failure can only come
    // from the bundle, which was never created.
    slot["plugin"]["bundle"] = "file://" + (folder / "Gone.vst3").string() + "/";
    writeFile(folder / "chain.json", json::array({slot}).dump());
    const ProgramOutput output =
            runProgram(VELKDEV_PROGRAM, {"live", "--chain", (folder / "chain.json").string(), "--null"});
    // 1 << 8 is the wait status of a normal exit with 1. Death by a signal would set the low bits,
    // so this also shows that velkdev itself did not crash.
    EXPECT_EQ(output.status, 1 << 8) << output.text;
    // The search starts before the final newline, so it finds the one ahead of the last line. With
    // a single line, npos + 1 wraps to 0 and the whole text is parsed.
    const json last = json::parse(output.text.substr(output.text.rfind('\n', output.text.size() - 2) + 1));
    EXPECT_EQ(last["state"], "failed") << last;
    // The error must be text, because the next check builds the expected reply from it.
    ASSERT_TRUE(last["error"].is_string()) << last;
    // The host ended before it played anything: its reply carries the
    // sentence, and there is no output to report.
    EXPECT_EQ(last["reply"], json({{"error", last["error"]}})) << last;
    EXPECT_EQ(last["output"], nullptr) << last;
    EXPECT_EQ(last["underruns"], nullptr) << last;
}

TEST(VelkdevLive, ValuesWithoutASampleAreRefused) {
    TempDir folder("velkdev-live-refused");
    // An empty list is still a list, so the chain file is well formed and the complaint has to be
    // about the rate given without a sample.
    writeFile(folder / "chain.json", "[]");
    const ProgramOutput output =
            runProgram(VELKDEV_PROGRAM, {"live", "--chain", (folder / "chain.json").string(), "--rate", "2"});
    EXPECT_EQ(output.status, 1 << 8);
    EXPECT_NE(output.text.find("go with --play"), std::string::npos) << output.text;
}

TEST(VelkdevLive, APlugInThatEndsTheHostWhilePlayingFailsWithThePlugInSentence) {
    const ScopedEnv noDisplay{"DISPLAY", nullptr};
    // A crash only while playing live, and a plug-in that ends the host with
    // status 0 before any reply.
    for (const char* module : {"VelkTestCrashLive", "VelkTestExitProcess"}) {
        SCOPED_TRACE(module);
        // Reading the parameters must work even with these modules; that ties the later failure to
        // playing and not to loading.
        const HostRun read = runHostCommand({"parameters", vst3Bundle(module), gainID});
        ASSERT_EQ(read.status, 0) << read.line;
        TempDir folder("velkdev-live-crash");
        // Kept apart from the folder with the inputs, so whatever is found in it afterwards was
        // left by the command.
        TempDir temporary("velkdev-live-tmp");
        writeFile(folder / "chain.json", json::array({read.line["reply"]["slot"]}).dump());
        ASSERT_TRUE(writeSoundFile(folder / "in.wav", SoundFormat::wavFloat, 48000, 2, std::vector<float>(48000, 0.5f)));
        // Declared outside the block so that the output survives it, while the environment is
        // restored before the checks.
        ProgramOutput output;
        {
            // Does two jobs: it is where the command puts its temporary files, and its unique path
            // marks the processes started by this run so that processesWith can find them.
            const ScopedEnv ownTemporary{"TMPDIR", temporary.path().c_str()};
            const ScopedEnv noTestTemporary{"TESSMERE_TEST_TMPDIR", nullptr};
            output = runProgram(VELKDEV_PROGRAM, {"live", "--chain", (folder / "chain.json").string(), "--play",
                                                  (folder / "in.wav").string(), "--null", "--seconds", "10"});
        }
        EXPECT_EQ(output.status, 1 << 8) << output.text;
        // Status lines come before the result, so the output as a whole is not one JSON value.
        const json last = lastLine(output.text);
        EXPECT_EQ(last["state"], "failed") << output.text;
        EXPECT_EQ(last["error"], hostStoppedSentence) << output.text;
        // Counts no process that still carries this run's mark, so the host must be gone by the
        // time the command returns.
        EXPECT_EQ(processesWith("TMPDIR=" + temporary.path().string()), 0);
        // The request, reply and other working files must be removed on the failure path too.
        EXPECT_EQ(leftBelow(temporary.path()), std::vector<std::string>{});
    }
}

// Offline counterpart of the live test above: exit status 0 from the host does not count as
// success when no reply was written.
TEST(VelkdevBounce, APlugInThatEndsTheHostWithStatusZeroFailsWithThePlugInSentence) {
    const HostRun read = runHostCommand({"parameters", vst3Bundle("VelkTestExitProcess"), gainID});
    // This module answers the parameters job normally, so only processing sound ends the host.
    ASSERT_EQ(read.status, 0) << read.line;
    TempDir folder("velkdev-bounce-exit");
    TempDir temporary("velkdev-bounce-tmp");
    writeFile(folder / "chain.json", json::array({read.line["reply"]["slot"]}).dump());
    ASSERT_TRUE(writeSoundFile(folder / "in.wav", SoundFormat::wavFloat, 48000, 2, std::vector<float>(4800, 0.5f)));
    ProgramOutput output;
    {
        const ScopedEnv ownTemporary{"TMPDIR", temporary.path().c_str()};
        const ScopedEnv noTestTemporary{"TESSMERE_TEST_TMPDIR", nullptr};
        output = runProgram(VELKDEV_PROGRAM, {"bounce", (folder / "in.wav").string(), (folder / "out.wav").string(),
                                              "--chain", (folder / "chain.json").string(), "--tail", "0"});
    }
    EXPECT_EQ(output.status, 1 << 8) << output.text;
    // Compares the whole object, so the last line must hold the error and nothing else.
    EXPECT_EQ(lastLine(output.text), (json{{"error", hostStoppedSentence}})) << output.text;
    // A failed bounce must not leave a file that could be taken for a finished one.
    EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));
    EXPECT_EQ(processesWith("TMPDIR=" + temporary.path().string()), 0);
    EXPECT_EQ(leftBelow(temporary.path()), std::vector<std::string>{});
}
