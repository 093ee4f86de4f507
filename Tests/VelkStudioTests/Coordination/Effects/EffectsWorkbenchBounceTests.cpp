// Bouncing the drawer's samples: the panels, free file names, the failure
// summary, cancelling, and the chain the host holds.

#include <gtest/gtest.h>

#include <sstream>

#include "EffectsWorkbenchFixture.hpp"

namespace velk {
namespace {

using test::EffectsWorkbenchTest;

class EffectsBounceTest : public EffectsWorkbenchTest {
protected:
    // Ids count from 1 in the order of the names, so tests can address a sample by its place: in
    // {"Kick", "Snare", "Snare"} a trim stored under id 2 belongs to the first Snare only. Samples
    // named alike differ in id but share one source path.
    std::vector<SampleRecord> named(const std::vector<std::string>& names) {
        std::vector<SampleRecord> samples;
        std::int64_t id = 1;
        for (const std::string& name : names) samples.push_back(sample(id++, name));
        return samples;
    }
    // Names run from S1 to S<count>, so the source files are "S1.wav", "S2.wav" and so on. These
    // are the names that failingRenders and holdRenderOf match against.
    std::vector<SampleRecord> numbered(int count) {
        std::vector<std::string> names;
        for (int i = 1; i <= count; ++i) names.push_back("S" + std::to_string(i));
        return named(names);
    }
    // Needs two or more samples in the drawer: with a single one the workbench asks for a file,
    // and the folder answer would not belong to this bounce. The folder must exist already;
    // callers create it first.
    void bounceInto(const std::filesystem::path& into) {
        workbench->bounce();
        ASSERT_TRUE(workbench->effectsActivity().isChoosingBounceTarget());
        platform.folderAnswer(into);
    }
};

TEST_F(EffectsBounceTest, OneSampleAsksForAFileAndSeveralForAFolder) {
    workbench->refresh(named({"Kick"}), {}, std::nullopt);
    workbench->bounce();
    ASSERT_EQ(platform.savePanels.size(), 1u);
    EXPECT_EQ(platform.savePanels[0].name, "Kick - effects.wav");
    // An empty answer is a dismissed panel. It must end the choosing state, or the drawer would
    // stay busy for the steps that follow.
    platform.fileAnswer(std::nullopt);
    EXPECT_TRUE(idle());

    // A bundle without classes leaves the noPlugins message standing. The dismissed folder panel
    // further down can then be shown not to clear it.
    plugins.bundles["/p/Empty.vst3/"] = {};
    workbench->addBundle("/p/Empty.vst3/");
    ASSERT_TRUE(runUntil([&] { return idle(); }));
    ASSERT_EQ(workbench->message(), EffectsWorkbench::noPlugins);
    workbench->refresh(named({"Kick", "Snare"}), {}, std::nullopt);
    workbench->bounce();
    ASSERT_EQ(platform.folderPanels.size(), 1u);
    EXPECT_EQ(platform.folderPanels[0].prompt, "Bounce Here");
    EXPECT_TRUE(platform.folderPanels[0].canCreateFolders);
    platform.folderAnswer(std::nullopt);
    EXPECT_TRUE(idle());
    EXPECT_EQ(workbench->message(), EffectsWorkbench::noPlugins) << "a dismissed panel leaves the message";

    // No window, or no samples: nothing is asked.
    platform.window = false;
    workbench->bounce();
    platform.window = true;
    workbench->refresh({}, {}, std::nullopt);
    workbench->bounce();
    // One save panel and one folder panel were asked for above, which makes 2. Had either of the
    // last two calls asked, the sum would be 3.
    EXPECT_EQ(platform.savePanels.size() + platform.folderPanels.size(), 2u);
}

TEST_F(EffectsBounceTest, AFolderGetsFreeNamesAndSamplesNamedAlikeGetTwoFiles) {
    const std::filesystem::path into = folder / "out";
    std::filesystem::create_directories(into);
    // Takes the name the first bounce would use, so Kick has to move on to "Kick - effects 2.wav".
    FileBytes::writeAtomically(into / "Kick - effects.wav", "old");
    workbench->refresh(named({"Kick", "Snare", "Snare"}), {{2, SampleTrim(0.1, 0.5, 0)}},
                       std::vector<std::filesystem::path>{folder / "Kick.wav"});
    bounceInto(into);
    ASSERT_TRUE(runUntil([&] { return idle(); }));
    const auto writes = plugins.writes();
    // The fake records writes in the order they run, so the indexes below also check that samples
    // are bounced in drawer order.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].destination, into / "Kick - effects 2.wav");
    EXPECT_EQ(writes[1].destination, into / "Snare - effects.wav");
    // Nothing called Snare was in the folder beforehand. This name is taken only by the bounce
    // just before it in the same run, so free names have to be found anew for each sample or
    // remembered along the way.
    EXPECT_EQ(writes[2].destination, into / "Snare - effects 2.wav");
    EXPECT_FALSE(writes[0].trim);
    // The trim map holds id 2 alone, the first Snare. Kick, with id 1, is written whole.
    EXPECT_TRUE(writes[1].trim);
    EXPECT_EQ(writes[0].protectedSources, std::vector<std::filesystem::path>{folder / "Kick.wav"});
    EXPECT_EQ(workbench->progress(), "Bounced 3 of 3 samples.");
    EXPECT_FALSE(workbench->message());
    // The very first status names sample 1 of 3, so progress is reported as a sample starts and
    // not only once it is done.
    EXPECT_EQ(statuses.front(), "Bouncing 1 of 3\u2026");
}

TEST_F(EffectsBounceTest, FailuresAreCountedAndTheFirstTenListed) {
    struct Case {
        int samples;
        int failures;
        std::string progress;
        std::optional<std::string> closing;
    };
    // The list stops at ten failures. With 12 there are ten lines and a closing one for the
    // remaining 12 - 10 = 2; with exactly 10 all are listed and no closing line may appear; with
    // none there is no message at all.
    const Case cases[] = {
            {20, 12, "Bounced 8 of 20 samples.", "\u2026 and 2 more failures."},
            {20, 10, "Bounced 10 of 20 samples.", std::nullopt},
            {3, 0, "Bounced 3 of 3 samples.", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        const std::filesystem::path into = folder / ("out" + std::to_string(c.failures));
        std::filesystem::create_directories(into);
        // The cases share one fixture, so the failures of the case before must go first. Otherwise
        // the last case would still have S1 to S10 failing.
        plugins.failingRenders.clear();
        for (int i = 1; i <= c.failures; ++i) plugins.failingRenders.insert("S" + std::to_string(i) + ".wav");
        workbench->refresh(numbered(c.samples), {}, std::nullopt);
        bounceInto(into);
        ASSERT_TRUE(runUntil([&] { return idle(); }));
        EXPECT_EQ(workbench->progress(), c.progress);
        if (c.failures == 0) {
            EXPECT_FALSE(workbench->message());
            continue;
        }
        ASSERT_TRUE(workbench->message());
        std::vector<std::string> lines;
        std::stringstream text(*workbench->message());
        // The message is split at line breaks: one line for each listed failure, then the closing
        // line if there is one.
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        ASSERT_EQ(lines.size(), c.closing ? 11u : 10u);
        EXPECT_EQ(lines[0], "S1: The plug-in failed to process audio.");
        EXPECT_EQ(lines[9], "S10: The plug-in failed to process audio.");
        if (c.closing) {
            EXPECT_EQ(lines[10], *c.closing);
        }
        // The summary also goes to the error sink, with the same text as the message.
        EXPECT_EQ(errors.back(), *workbench->message());
    }
}

TEST_F(EffectsBounceTest, CancellingKeepsWhatWasSavedAndReportsNoSummary) {
    const std::filesystem::path into = folder / "out";
    std::filesystem::create_directories(into);
    workbench->refresh(numbered(5), {}, std::nullopt);
    // S1 and S2 pass the gate and are written; the render of S3 stops there. That fixes the number
    // of saved samples at 2 before the cancel.
    plugins.holdRenderOf("S3.wav");
    bounceInto(into);
    ASSERT_TRUE(runUntil([&] { return plugins.waiting() == 1; }));
    // The progress text for the third sample may have been posted after runUntil last emptied the
    // queue, so the queue is run once more before it is read.
    queue.runPending();
    EXPECT_EQ(workbench->progress(), "Bouncing 3 of 5\u2026");
    workbench->cancel();
    // Cancelling takes effect at once, although the render of S3 is still held at the gate on its
    // own thread.
    EXPECT_TRUE(idle());
    EXPECT_EQ(workbench->progress(), "Canceled. Bounced 2 of 5 samples; saved copies were kept.");
    // Once let through, the fake sees the cancelled token and throws before it records a write.
    // The count below therefore stays at 2, and the late failure must not replace the cancel text
    // or show a message.
    plugins.release();
    ASSERT_TRUE(runUntil([&] { return plugins.waiting() == 0; }));
    queue.runPending();
    EXPECT_EQ(workbench->progress(), "Canceled. Bounced 2 of 5 samples; saved copies were kept.");
    EXPECT_EQ(plugins.writes().size(), 2u);
    EXPECT_FALSE(workbench->message());
    EXPECT_TRUE(std::filesystem::exists(into / "S1 - effects.wav"));
    EXPECT_TRUE(idle());
}

TEST_F(EffectsBounceTest, AFileAnswerBouncesOnlyTheSampleItWasOfferedFor) {
    workbench->refresh(named({"Kick"}), {}, std::nullopt);
    workbench->bounce();
    // The drawer's samples change while the panel is up.
    workbench->refresh(named({"Kick", "Snare"}), {{1, SampleTrim(0.1, 0.5, 0)}}, std::nullopt);
    // Kick has id 1 in both lists, so the answer still finds it. Snare came after the panel was
    // offered and is left out, while the trim that arrived with it is used.
    platform.fileAnswer(folder / "mine.wav");
    ASSERT_TRUE(runUntil([&] { return idle(); }));
    const auto writes = plugins.writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].source.filename(), "Kick.wav");
    EXPECT_TRUE(writes[0].trim) << "the trim as held when answered";
    EXPECT_EQ(workbench->progress(), "Bounced 1 of 1 samples.");

    // Gone by the answer: nothing is bounced.
    workbench->refresh(named({"Hat"}), {}, std::nullopt);
    workbench->bounce();
    // The panel was offered for Hat with id 1. The drawer now holds only id 9, so the answer finds
    // no sample and the count of writes stays at 1.
    workbench->refresh({sample(9, "Other")}, {}, std::nullopt);
    platform.fileAnswer(folder / "hat.wav");
    queue.runPending();
    EXPECT_TRUE(idle());
    EXPECT_EQ(plugins.writes().size(), 1u);
}

TEST_F(EffectsBounceTest, WithAPreviewRunningTheHostsSettingsAreBounced) {
    holdChain({"Gain"});
    ASSERT_TRUE(runUntil([&] { return connected(); }));
    EffectChain host = workbench->chain();
    // holdChain gives the parameter the value 0.5, and only the host's copy is set to 0.8. The
    // bounce can write 0.8 only by asking the host for a snapshot first.
    host[0].setParameterValue(0.8, host[0].parameters[0]);
    liveHost.setHostChain(host);
    workbench->refresh(named({"Kick"}), {}, std::nullopt);
    workbench->bounce();
    platform.fileAnswer(folder / "kick-out.wav");
    ASSERT_TRUE(runUntil([&] { return idle() && plugins.writes().size() == 1; }));
    EXPECT_EQ(plugins.writes()[0].chain[0].parameters[0].value, 0.8);
}

TEST_F(EffectsBounceTest, NoBounceWhileAnEffectLoads) {
    const std::string bundle = "/p/Gain.vst3/";
    plugins.bundles[bundle] = {plugin(bundle, "G", "Gain")};
    workbench->refresh(named({"Kick"}), {}, std::nullopt);
    plugins.hold();
    workbench->addBundle(bundle);
    // The read is held at the gate, so the drawer is busy. With one sample loaded and a window
    // present, the loading effect is the only reason for no panel.
    workbench->bounce();
    EXPECT_TRUE(platform.savePanels.empty());
    plugins.release();
    ASSERT_TRUE(runUntil([&] { return idle(); }));
}

}  // namespace
}  // namespace velk
