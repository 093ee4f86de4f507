#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <set>
#include <thread>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "../HostJobFixture.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Effects/EffectsJson.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3Process.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk {
namespace {

using namespace velk::test;
using JobJson = nlohmann::json;

VST3HostReply sendToTestHost(const char* mode, const VST3HostRequest& request = inspectRequest(), double timeout = 20) {
    const ScopedEnv chosen("VELK_TEST_HOST_MODE", mode);
    return VST3HostRequest::send(request, timeout, testHost());
}

TEST(HostJobTest, RequestsHoldOnlyTheirFields) {
    const JobJson written = JobJson::parse(inspectRequest().encoded());
    std::set<std::string> keys;
    for (const auto& item : written.items()) keys.insert(item.key());
    // The whole key set is compared, so an unset field must be left out: written as null, it would
    // still add its key here.
    EXPECT_EQ(keys, (std::set<std::string>{"operation", "bundle"}));
    EXPECT_EQ(written["bundle"], "file:///Library/Audio/Plug-Ins/VST3/Echo.vst3/");

    // A round trip reveals a lost field only if that field held a value, hence one request with so
    // many filled in.
    VST3HostRequest full = renderRequest();
    full.chain = EffectChain{EffectSlot::make({"/p/E.vst3", "C", "E", PluginKind::effect}, {{1, "Mix", 0.5, 0}})};
    full.plugin = full.chain->front().plugin;
    full.slot = full.chain->front();
    full.bundle = "/p/E.vst3";
    full.sessionDirectory = "/tmp/live session/";
    full.socketPort = 65535;
    full.socketToken = "6BA7B810-9DAD-11D1-80B4-00C04FD430C8";
    full.heartbeat = "/tmp/job/heartbeat";
    EXPECT_EQ(VST3HostRequest::decoded(full.encoded()), full);
    const VST3HostReply reply{{{full.chain->front().plugin}}, {{{2, "Gain", 1, 4}}}, full.slot, "No."};
    EXPECT_EQ(VST3HostReply::decoded(reply.encoded()), reply);

    JobJson port = written;
    // One above the largest 16-bit port: plain narrowing would turn 65536 into 0 and accept it.
    port["socketPort"] = 65536;
    EXPECT_THROW(VST3HostRequest::decoded(port.dump()), EffectsJsonError);
}

TEST(HostJobTest, AnUnknownOperationIsAnsweredWithTheDecodersText) {
    const std::string request = R"({"operation": "pause"})";
    const std::string description = failureOf<EffectsJsonError>([&] { VST3HostRequest::decoded(request); });
    // failureOf returns an empty string when nothing was thrown, and the comparisons below would
    // then prove nothing.
    ASSERT_NE(description, "");

    const TempDir job;
    writeFile(job / "request.json", request);
    // The raw text goes through run, because send starts from a VST3HostRequest and its known
    // operations. The refusal is no failed run: run returns normally and the reply file holds the
    // text.
    VST3Process::run(testHost(), {(job / "request.json").string(), (job / "reply.json").string()}, 20, std::nullopt,
                     std::nullopt, nullptr);
    const VST3HostReply answer = VST3HostReply::decoded(VST3HostJob::readReply(job / "reply.json"));
    EXPECT_EQ(answer, (VST3HostReply{{}, {}, {}, description}));

    const ScopedEnv canned("VELK_TEST_HOST_REPLY", answer.encoded().c_str());
    EXPECT_EQ(failureOf<VST3Error>([] { sendToTestHost("reply"); }), description);
}

TEST(HostJobTest, RepliesAreBoundedAndMustBeRegularFiles) {
    // 67108864 is 64 * 1024 * 1024, and the limit includes it; the next line goes one byte over.
    EXPECT_EQ(sendToTestHost("bytes:67108864").plugins, std::vector<VST3Plugin>{});
    EXPECT_EQ(failureOf<VST3Error>([] { sendToTestHost("bytes:67108865"); }), "The plug-in returned too much data.");
    // A link to a FIFO would block a plain open for ever.
    try {
        sendToTestHost("link-fifo");
        ADD_FAILURE() << "a linked reply was read";
    } catch (const PosixError& error) {
        // ELOOP is the errno of an open that refuses to follow a link, so the FIFO behind it was
        // not opened.
        EXPECT_EQ(error.code(), ELOOP);
    }
    const TempDir folder;
    ::mkfifo((folder / "reply.json").c_str(), 0600);
    EXPECT_THROW(VST3HostJob::readReply(folder / "reply.json"), EffectsJsonError);
}

TEST(HostJobTest, OnlyRenderEditorAndLiveJobsCarryAHeartbeat) {
    EXPECT_NO_THROW(sendToTestHost("beat:0.2:reply", renderRequest()));
    EXPECT_EQ(failureOf<VST3Error>([] { sendToTestHost("beat:0.2:reply", inspectRequest()); }), "No heartbeat.");
}

TEST(HostJobTest, TheJobFolderIsGoneHoweverTheJobEnds) {
    const char* modes[] = {"reply", "exit2", "crash", "bytes:67108865", "link-fifo", "descriptors"};
    for (const char* mode : modes) {
        try {
            sendToTestHost(mode);
        } catch (const Error&) {
            // Every ending counts here; the other tests tell them apart.
        }
        EXPECT_EQ(jobFolders(), std::vector<std::filesystem::path>{}) << mode;
    }
    VST3HostRequest unwritable = inspectRequest();
    // A relative path cannot be encoded, and the program named below cannot be started: two
    // failures without a running host, which must leave no folder either.
    unwritable.bundle = "relative.vst3";
    EXPECT_THROW(VST3HostRequest::send(unwritable, 20, testHost()), EffectsJsonError);
    EXPECT_THROW(VST3HostRequest::send(inspectRequest(), 20, std::filesystem::path("/nonexistent/VelkVSTHost")),
                 PosixError);
    EXPECT_EQ(jobFolders(), std::vector<std::filesystem::path>{});
}

TEST(HostJobTest, JobsStartedTogetherGetFoldersOfTheirOwn) {
    // Set once before the threads start, since the environment belongs to the whole process and
    // two threads must not change it together.
    const ScopedEnv chosen("VELK_TEST_HOST_MODE", "hang");
    const auto first = CancelToken::make(), second = CancelToken::make();
    std::string firstEnd, secondEnd;
    const auto job = [](const CancelToken& token, std::string& end) {
        end = failureOf<CancellationError>([&] { VST3HostRequest::send(inspectRequest(), 60, testHost(), &token); });
    };
    std::thread a(job, std::cref(*first), std::ref(firstEnd));
    std::thread b(job, std::cref(*second), std::ref(secondEnd));
    // Two markers at once prove that both hosts run side by side in separate folders. The jobs' 60
    // s limit outlasts the 20 s wait.
    const bool bothStarted = waitFor([] {
        int started = 0;
        for (const auto& folder : jobFolders()) started += std::filesystem::exists(folder / "started");
        return started == 2;
    });
    for (const auto& folder : jobFolders())
        EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
    first->cancel();
    second->cancel();
    a.join();
    b.join();
    // Checked after the joins: leaving the test early with a joinable thread would terminate the
    // program.
    EXPECT_TRUE(bothStarted);
    EXPECT_EQ(firstEnd, CancellationError().what());
    EXPECT_EQ(secondEnd, CancellationError().what());
    EXPECT_EQ(jobFolders(), std::vector<std::filesystem::path>{});
}

}  // namespace
}  // namespace velk
