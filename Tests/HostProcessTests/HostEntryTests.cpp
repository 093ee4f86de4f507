/*
 * Runs the host program itself with a request file and a reply file and checks its exit status
 * against what it leaves on disk. Status 2 means a wrong argument count, 3 a reply that could not
 * be written, and 0 that a reply exists, even if that reply only holds an error. Each test writes
 * its request into a fresh folder, waits for the host to end, and only then decodes the reply.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HostProcessFixture.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"

namespace fs = std::filesystem;
using namespace velk;
using namespace velk::test;

namespace {

// Gives -1 for a host ended by a signal, so a crash never passes for one of the expected statuses.
int exitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

VST3HostReply replyIn(const fs::path& file) { return VST3HostReply::decoded(readFile(file)); }

}  // namespace

TEST(HostEntry, AnyArgumentCountButTwoEndsWithStatusTwoAndWritesNothing) {
    TempDir folder("host-args");
    const std::string request = (folder / "request.json").string(), reply = (folder / "reply.json").string();
    // The request is a valid one, which leaves the argument count as the only reason to refuse.
    writeFile(request, inspectOf(vst3Bundle("VelkTestEffects")).encoded());
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {request}, {request, reply, (folder / "third").string()}}) {
        EXPECT_EQ(exitCode(hostStatus(arguments)), 2) << arguments.size() << " arguments";
        // The one entry is request.json, so neither the reply nor the third path was created.
        EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(folder.path()), {}).size(), 1u)
                << arguments.size() << " arguments";
    }
}

TEST(HostEntry, RequestsThatCannotBeRunAreAnsweredWithAnErrorAndStatusZero) {
    struct Case {
        const char* name;
        std::string request;  // empty: no request file
        std::string sentence;  // empty: any non-empty sentence
    };
    const Case cases[] = {
            {"missing file", "", "No such file or directory"},
            {"malformed JSON", "{\"operation\": ", ""},
            {"unknown operation", R"({"operation": "format"})", ""},
    };
    for (const Case& c : cases) {
        TempDir folder("host-errors");
        if (!c.request.empty()) writeFile(folder / "request.json", c.request);
        // A request that fails still ends with 0, because the failure travels in the reply.
        EXPECT_EQ(exitCode(hostStatus({(folder / "request.json").string(), (folder / "reply.json").string()})), 0)
                << c.name;
        ASSERT_TRUE(fs::exists(folder / "reply.json")) << c.name;
        const VST3HostReply reply = replyIn(folder / "reply.json");
        ASSERT_TRUE(reply.error.has_value()) << c.name;
        if (!c.sentence.empty()) {
            EXPECT_EQ(*reply.error, c.sentence) << c.name;
        }
        EXPECT_FALSE(reply.error->empty()) << c.name;
        // An error reply carries no partial result beside the error.
        EXPECT_FALSE(reply.plugins || reply.parameters || reply.slot) << c.name;
    }
}

TEST(HostEntry, AReplyThatCannotBeWrittenEndsWithStatusThree) {
    TempDir folder("host-unwritable");
    writeFile(folder / "request.json", inspectOf(vst3Bundle("VelkTestEffects")).encoded());
    // The parent folder does not exist, and the host must not create it to get its reply written.
    const fs::path reply = folder / "missing" / "reply.json";
    EXPECT_EQ(exitCode(hostStatus({(folder / "request.json").string(), reply.string()})), 3);
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

// The instance reads a value that is not a number as 0, so the reply can
// always be encoded.
TEST(HostEntry, AParameterThatIsNotANumberReachesTheReplyAsZero) {
    TempDir folder("host-nan");
    const VST3Plugin gain{vst3Bundle("VelkTestNanParameter"), "56454C4B544553540000000100000000", "Velk Test Gain",
                          PluginKind::effect};
    writeFile(folder / "request.json", parametersOf(gain).encoded());
    EXPECT_EQ(exitCode(hostStatus({(folder / "request.json").string(), (folder / "reply.json").string()})), 0);
    const VST3HostReply reply = replyIn(folder / "reply.json");
    ASSERT_TRUE(reply.slot.has_value());
    // Stops the test before the index below would read past an empty list.
    ASSERT_FALSE(reply.slot->parameters.empty());
    EXPECT_EQ(reply.slot->parameters[0].value, 0.0);
}
