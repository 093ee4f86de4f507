#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "BounceFixture.hpp"
#include "HostJobFixture.hpp"
#include "VelkCore/Features/Music/Effects/EffectBounce.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3HostWorker.hpp"
#include "VelkCore/Features/Music/Effects/VST3PluginReading.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3Process.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"

namespace velk {
namespace {

using namespace velk::test;
namespace fs = std::filesystem;

const std::string notVerifiedSentence = "The bounce could not be verified. Nothing was saved.";

TEST(HostWorkerTest, JobsWithoutTheirRecipeAndWindowJobsAreRefused) {
    BounceBench bench;
    struct Case {
        const char* name;
        VST3HostRequest request;
        std::string sentence;
    };
    // A request left at its defaults is an inspection: the sentence it gets asks for the bundle.
    VST3HostRequest inspect;
    VST3HostRequest parameters;
    // This request has no bundle either, yet its refusal names the missing class.
    parameters.operation = VST3HostRequest::Operation::parameters;
    VST3HostRequest noDestination = renderRequest();
    noDestination.destination.reset();
    VST3HostRequest noChain = renderRequest();
    noChain.chain.reset();
    VST3HostRequest editor;
    editor.operation = VST3HostRequest::Operation::editor;
    VST3HostRequest live;
    live.operation = VST3HostRequest::Operation::live;
    const Case cases[] = {
        {"inspect", inspect, "Missing plug-in bundle."},
        {"parameters", parameters, "Missing plug-in class."},
        {"render without destination", noDestination, "Missing render recipe."},
        {"render without chain", noChain, "Missing render recipe."},
        {"editor", editor, "Native editors require the window host."},
        {"live", live, "Native editors require the window host."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf<VST3Error>([&] { VST3HostWorker::run(c.request); }), c.sentence) << c.name;
    EXPECT_FALSE(fs::exists("/samples/kick fx.wav"));
}

TEST(HostWorkerTest, RendersTheWholeSourceWithTwoSecondsOfTailWhenNoneIsAsked) {
    BounceBench bench;
    VST3HostRequest request;
    request.operation = VST3HostRequest::Operation::render;
    request.chain = EffectChain{bench.slot("offset")};
    // 700 frames at 1000 Hz plus two seconds, or 2000 frames, make the 2700 expected below. The
    // offset effect keeps the tail from being silent, so none of it is cut.
    request.source = bench.sound("input.wav", 2, 1000, 700);
    request.destination = bench.folder / "output.wav";
    request.heartbeat = bench.folder / "heartbeat";
    EXPECT_EQ(VST3HostWorker::run(request), VST3HostReply{});
    EXPECT_EQ(BounceBench::read(bench.folder / "output.wav").frames(), 2700u);
    EXPECT_TRUE(fs::exists(bench.folder / "heartbeat"));

    VST3HostRequest inspect;
    inspect.bundle = bench.folder / "Rack.vst3";
    EXPECT_EQ(VST3HostWorker::run(inspect).plugins->size(), bench.effects.size());
}

// Bounces through the stand-in host running the worker on the fake bridge;
// it notes each job it is given in a file.
struct HostBounce : ::testing::Test {
    // The order of these members matters: the jobs file lies in the bench's folder, and the second
    // variable needs the file's path. Both variables are set before the constructor body chooses
    // the host.
    BounceBench bench;
    ScopedEnv mode{"VELK_TEST_HOST_MODE", "bridge"};
    fs::path jobsFile = bench.folder / "jobs.txt";
    ScopedEnv jobs{"VELK_TEST_HOST_JOBS", jobsFile.c_str()};
    HostBounce() { VST3Process::useHostExecutable(testHost()); }
    ~HostBounce() override { VST3Process::useHostExecutable(std::nullopt); }

    // The host writes one line per job. If no job ran and the file does not exist, the stream
    // fails to open and the count is 0.
    int jobsStarted() const {
        std::ifstream lines(jobsFile);
        int count = 0;
        for (std::string line; std::getline(lines, line);) ++count;
        return count;
    }
    // Gives the sentence of a VST3Error, or an empty string when the bounce succeeds. Any other
    // exception passes through and fails the test.
    std::string failure(const std::function<void()>& bounce) {
        try {
            bounce();
            return {};
        } catch (const VST3Error& error) {
            return error.what();
        }
    }
};

TEST_F(HostBounce, ChainsWithoutActiveEffectsStartNoJob) {
    const fs::path mono = bench.sound("mono.wav", 1, 8000, 3000);
    // A chain whose slots are all bypassed counts as empty. Neither gets the 4 second tail asked
    // for, so 3000 frames stay 3000, but mono still becomes stereo.
    for (const EffectChain& chain : {EffectChain{}, EffectChain{bench.slot("gain", true), bench.slot("nan", true)}}) {
        EffectBounce::write(mono, std::nullopt, chain, bench.folder / "plain.wav", 4, {});
        const auto out = BounceBench::read(bench.folder / "plain.wav");
        EXPECT_EQ(out.channels, 2);
        EXPECT_EQ(out.frames(), 3000u);
    }
    EXPECT_EQ(jobsStarted(), 0);
}

TEST_F(HostBounce, RendersThroughOneJobWithTheRequestsTail) {
    const fs::path source = bench.sound("source.wav", 1, 1000, 600);
    // At 1000 Hz the 600 source frames gain 2000 for NaN, which selects the two second default,
    // none for a negative tail, and 10,000 for 25 seconds, which is capped at ten.
    for (const auto& [tailSeconds, frames] :
         std::vector<std::pair<double, std::size_t>>{{std::nan(""), 2600}, {-1, 600}, {25, 10'600}}) {
        EffectBounce::write(source, std::nullopt, {bench.slot("offset"), bench.slot("gain", true)},
                            bench.folder / "out.wav", tailSeconds, {});
        const auto out = BounceBench::read(bench.folder / "out.wav");
        EXPECT_EQ(out.channels, 2);
        EXPECT_EQ(out.frames(), frames) << tailSeconds;
        // The offset effect raises 0.5 to 0.75. Had the bypassed gain run as well, its halving
        // would have given 0.375.
        EXPECT_EQ(out.interleaved.front(), 0.75f);
    }
    // Three bounces make three jobs, although each chain has two slots.
    EXPECT_EQ(jobsStarted(), 3);
    EXPECT_EQ(jobFolders(), std::vector<fs::path>{});
}

TEST_F(HostBounce, ForbiddenDestinationsFailBeforeAnyJob) {
    const fs::path source = bench.sound("source.wav", 2, 8000, 100);
    const fs::path original = bench.sound("original.wav", 2, 8000, 100);
    ASSERT_EQ(::symlink(source.c_str(), (bench.folder / "link.wav").c_str()), 0);
    ASSERT_EQ(::link(original.c_str(), (bench.folder / "hard.wav").c_str()), 0);
    // The symbolic link leads to the source, which is protected without being listed. The hard
    // link shares its file with a listed original. Comparing path names alone would miss both.
    for (const fs::path& destination : {bench.folder / "link.wav", bench.folder / "hard.wav"})
        EXPECT_EQ(failure([&] {
                      EffectBounce::write(source, std::nullopt, {bench.slot("gain")}, destination, 0, {original});
                  }),
                  "Choose a new file name. Original samples are only read, never changed.");
    EXPECT_EQ(jobsStarted(), 0);
}

TEST_F(HostBounce, FailuresAndFaultyOutputsLeaveTheDestinationAndNoFolders) {
    const fs::path source = bench.sound("source.wav", 2, 1000, 800);
    const fs::path destination = bench.folder / "out.wav";
    writeFile(destination, "earlier bytes");
    struct Case {
        const char* mode;
        const char* effect;
        std::string sentence;
    };
    // In the two bridge rows the effect itself fails, and its sentence has to reach the caller
    // unchanged from the host. In the output rows the effect is a plain gain and the host's file
    // is refused when it is verified.
    const Case cases[] = {
        {"bridge", "nan", "The effect produced invalid audio. Nothing was saved."},
        {"bridge", "failing", "The effect could not process this sample. The original file is unchanged."},
        {"output:long", "gain", notVerifiedSentence},
        {"output:mono", "gain", notVerifiedSentence},
        {"output:rate", "gain", notVerifiedSentence},
        {"output:link", "gain", notVerifiedSentence},
    };
    for (const Case& c : cases) {
        // Replaces the fixture's mode for this one case.
        const ScopedEnv chosen("VELK_TEST_HOST_MODE", c.mode);
        EXPECT_EQ(failure([&] { EffectBounce::write(source, std::nullopt, {bench.slot(c.effect)}, destination, 0, {}); }),
                  c.sentence)
                << c.mode << " " << c.effect;
        EXPECT_EQ(readFile(destination), "earlier bytes") << c.mode;
        EXPECT_EQ(bench.leftovers(), std::vector<std::string>{}) << c.mode;
        EXPECT_EQ(jobFolders(), std::vector<fs::path>{}) << c.mode;
    }
    // The longest output the effects may make is taken.
    EffectBounce::write(source, std::nullopt, {bench.slot("long tail")}, destination, 0, {});
    // 800 source frames plus the ten second limit at 1000 Hz make 10,800, although the caller
    // asked for no tail.
    EXPECT_EQ(BounceBench::read(destination).frames(), 10'800u);
}

TEST_F(HostBounce, CancellingAtAnyCheckpointLeavesNothing) {
    const fs::path source = bench.sound("source.wav", 2, 8000, 2000);
    const fs::path destination = bench.folder / "out.wav";
    writeFile(destination, "earlier bytes");
    std::vector<std::string> checkpoints;
    EffectBounce::Watch listing;
    listing.checkpoint = [&](std::string_view name) { checkpoints.emplace_back(name); };
    EffectBounce::write(source, std::nullopt, {bench.slot("gain")}, destination, 0, {source}, nullptr, listing);
    // The job's input is new: only the existing destination is compared with
    // the originals, the host's output among them at the end.
    EXPECT_EQ(checkpoints, (std::vector<std::string>{"protect", "protect", "read", "rendered", "replace", "job", "read",
                                                     "protect", "protect", "protect", "rendered", "replace"}));
    // The listing run succeeded and replaced the file, so the marker bytes are needed again.
    writeFile(destination, "earlier bytes");
    for (std::size_t at = 0; at < checkpoints.size(); ++at) {
        const auto cancel = CancelToken::make();
        std::size_t reached = 0;
        EffectBounce::Watch watch;
        watch.checkpoint = [&](std::string_view) {
            // Cancels by position because names such as "read" and "protect" recur. With at = 5
            // the token is cancelled at "job"; with at = 11 it is cancelled at the last "replace",
            // where the destination must still hold its earlier bytes.
            if (reached++ == at) cancel->cancel();
        };
        EXPECT_THROW(EffectBounce::write(source, std::nullopt, {bench.slot("gain")}, destination, 0, {source},
                                         cancel.get(), watch),
                     CancellationError)
                << at;
        EXPECT_EQ(readFile(destination), "earlier bytes") << at;
        EXPECT_EQ(bench.leftovers(), std::vector<std::string>{}) << at;
        EXPECT_EQ(jobFolders(), std::vector<fs::path>{}) << at;
    }
}

}  // namespace
}  // namespace velk
