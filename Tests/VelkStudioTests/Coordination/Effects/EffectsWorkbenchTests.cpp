// The effects workbench: adding effects, chain edits, the catalogue and the
// live preview kept in step with the chain.

#include <gtest/gtest.h>

#include "EffectsWorkbenchFixture.hpp"
#include "VelkCore/Features/Music/Effects/Catalog/PluginCatalog.hpp"

namespace velk {
namespace {

using Operation = VST3LiveCommand::Operation;
using test::EffectsWorkbenchTest;

// Keeps the order of the chain, so comparing the names also checks the order of the slots.
std::vector<std::string> namesOf(const EffectChain& chain) {
    std::vector<std::string> names;
    for (const EffectSlot& slot : chain) names.push_back(slot.plugin.name);
    return names;
}

TEST_F(EffectsWorkbenchTest, AddingABundleOffersItsClassesByTheirKinds) {
    const std::string bundle = "/p/Mixed.vst3/";
    const VST3Plugin gain = plugin(bundle, "G", "Gain");
    const VST3Plugin delay = plugin(bundle, "D", "Delay");
    const VST3Plugin synth = plugin(bundle, "S", "Synth", PluginKind::instrument);
    struct Case {
        const char* name;
        std::vector<VST3Plugin> classes;
        bool showAll;
        std::vector<std::vector<std::string>> menus;
        std::vector<std::string> added;
        bool withoutEffects;
        std::optional<std::string> message;
    };
    // A single effect is added without asking, even beside an instrument; two effects bring up a
    // menu. With all shown, a menu comes even for one class, and its titles carry the kind. A
    // bundle of instruments alone is remembered as one without effects, while a bundle with no
    // classes gives a message instead.
    const Case cases[] = {
            {"one effect", {gain, synth}, false, {}, {"Gain"}, false, std::nullopt},
            {"two effects", {gain, delay}, false, {{"Gain", "Delay"}}, {}, false, std::nullopt},
            {"one class, all shown", {gain}, true, {{"Gain (Effect)"}}, {}, false, std::nullopt},
            {"instruments only", {synth}, false, {}, {}, true, std::nullopt},
            {"no class", {}, false, {}, {}, false, EffectsWorkbench::noPlugins},
            {"no class, all shown", {}, true, {}, {}, false, EffectsWorkbench::noPlugins},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workbench->setChain({});
        platform.menus.clear();
        plugins.bundles[bundle] = c.classes;
        workbench->setShowAllPlugins(c.showAll);
        // Every case uses the same bundle path, and a catalogued bundle is not read again. Reading
        // the catalogue afresh drops the entry, so each case gets its own classes and not those of
        // the case before.
        workbench->readCatalog(false);
        ASSERT_TRUE(runUntil([&] { return !workbench->scanning(); }));
        workbench->addBundle(bundle);
        // The text is set before addBundle returns, while the read still goes on in the
        // background.
        EXPECT_EQ(workbench->progress(), EffectsWorkbench::loadingEffect);
        ASSERT_TRUE(runUntil([&] { return idle(); }));
        EXPECT_EQ(platform.menus, c.menus);
        // For the cases with a menu the chain stays empty: the workbench is idle again, and
        // nothing is added until the menu is answered.
        EXPECT_EQ(namesOf(workbench->chain()), c.added);
        EXPECT_EQ(workbench->bundleWithoutEffects().has_value(), c.withoutEffects);
        EXPECT_EQ(workbench->message(), c.message);
        EXPECT_EQ(workbench->progress(), "");
    }
}

TEST_F(EffectsWorkbenchTest, AClassChosenFromTheMenuIsAddedAndShowingAllOffersEveryClassOfTheBundle) {
    const std::string bundle = "/p/Synths.vst3/";
    plugins.bundles[bundle] = {plugin(bundle, "A", "Alpha", PluginKind::instrument),
                               plugin(bundle, "B", "Beta", PluginKind::instrument)};
    workbench->addBundle(bundle);
    ASSERT_TRUE(runUntil([&] { return idle(); }));
    // Both classes are instruments and only effects are shown, so there is nothing to offer; the
    // bundle is kept for the call below.
    ASSERT_EQ(workbench->bundleWithoutEffects(), std::filesystem::path(bundle));
    EXPECT_TRUE(platform.menus.empty());

    // One call does four things: it turns on showing all, saves that choice, clears the remembered
    // bundle and offers the classes of that bundle in a menu.
    workbench->showAllInBundle();
    EXPECT_TRUE(workbench->showAllPlugins());
    EXPECT_EQ(preferences.boolValue(EffectsWorkbench::showAllKey), true);
    EXPECT_FALSE(workbench->bundleWithoutEffects());
    ASSERT_TRUE(runUntil([&] { return idle() && !platform.menus.empty(); }));
    EXPECT_EQ(platform.menus.back(), (std::vector<std::string>{"Alpha (Instrument)", "Beta (Instrument)"}));

    // The answer is an index from 0 into the titles, so 1 picks Beta.
    platform.menuAnswer(1);
    ASSERT_TRUE(runUntil([&] { return idle() && !workbench->chain().empty(); }));
    EXPECT_EQ(namesOf(workbench->chain()), std::vector<std::string>{"Beta"});
}

TEST_F(EffectsWorkbenchTest, ABundleIsReadOnceAndItsEntryOutlivesALaterCancel) {
    const std::string bundle = "/p/Gain.vst3/";
    plugins.bundles[bundle] = {plugin(bundle, "G", "Gain")};
    workbench->addBundle(bundle);
    ASSERT_TRUE(runUntil([&] { return idle(); }));
    EXPECT_EQ(plugins.reads, 1);
    ASSERT_NE(workbench->catalog().classes(bundle), nullptr);
    // The catalogue file may be written after the drawer is idle again, so it is waited for and
    // not just checked.
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(folder / "plugins.json"); }));

    // Emptied so that the size of 1 below can only come from the second add.
    workbench->setChain({});
    workbench->addBundle(bundle);
    ASSERT_TRUE(runUntil([&] { return idle(); }));
    EXPECT_EQ(plugins.reads, 1) << "a catalogued bundle is not read again";
    EXPECT_EQ(workbench->chain().size(), 1u);

    // Cancelled while it is read: nothing is recorded.
    const std::string other = "/p/Other.vst3/";
    plugins.bundles[other] = {plugin(other, "O", "Other")};
    plugins.hold();
    workbench->addBundle(other);
    // Makes sure the read has begun and is held, so the cancel hits a running read and not one
    // still to start.
    ASSERT_TRUE(runUntil([&] { return plugins.waiting() == 1; }));
    // The fake ignores the token and still returns the class after the release. The workbench
    // itself has to drop that result.
    workbench->cancel();
    plugins.release();
    ASSERT_TRUE(runUntil([&] { return plugins.reads == 2; }));
    queue.runPending();
    EXPECT_EQ(workbench->catalog().classes(other), nullptr);
    EXPECT_EQ(workbench->progress(), "");

    // Cancelled once it was read (its menu is up): the entry stays.
    const std::string two = "/p/Two.vst3/";
    // Two effects make the workbench stop at a menu. By then the read is over and its entry
    // recorded, so the cancel ends only the adding.
    plugins.bundles[two] = {plugin(two, "A", "A"), plugin(two, "B", "B")};
    workbench->addBundle(two);
    ASSERT_TRUE(runUntil([&] { return idle() && !platform.menus.empty(); }));
    workbench->cancel();
    EXPECT_NE(workbench->catalog().classes(two), nullptr);
}

TEST_F(EffectsWorkbenchTest, WhileTheDrawerIsBusyEveryChainOperationIsRefused) {
    const std::string bundle = "/p/Gain.vst3/";
    plugins.bundles[bundle] = {plugin(bundle, "G", "Gain")};
    holdChain({"First", "Second"});
    // With the session up, an edit command would have a host to reach. Its absence later shows a
    // refusal, not a missing connection.
    ASSERT_TRUE(runUntil([&] { return connected(); }));
    const EffectChain before = workbench->chain();
    const auto editsBefore = liveHost.commandsOf(Operation::edit).size();

    // Holds the read of the first addBundle, which keeps the drawer busy through the five calls
    // that follow it.
    plugins.hold();
    workbench->addBundle(bundle);
    ASSERT_TRUE(runUntil([&] { return plugins.waiting() == 1; }));
    workbench->addBundle(bundle);
    workbench->add(plugin(bundle, "G", "Gain"));
    // The ids are those of slots in the chain and the move stays within it, so these calls would
    // work in an idle drawer. Only the busy state can refuse them.
    workbench->removeEffect(before[0].id);
    workbench->moveEffect(before[0].id, 1);
    workbench->edit(before[0].id);
    plugins.release();
    // First, Second and the one bundle let through make 3 slots. A single read shows that the
    // second addBundle did not even look into the bundle.
    ASSERT_TRUE(runUntil([&] { return idle() && workbench->chain().size() == 3; }));
    queue.runPending();
    EXPECT_EQ(plugins.reads, 1);
    EXPECT_EQ(namesOf(workbench->chain()), (std::vector<std::string>{"First", "Second", "Gain"}));
    EXPECT_EQ(liveHost.commandsOf(Operation::edit).size(), editsBefore);
}

TEST_F(EffectsWorkbenchTest, MovingAndRemovingSlots) {
    holdChain({"A", "B", "C"});
    const EffectChain slots = workbench->chain();
    struct Case {
        const char* name;
        std::string id;
        std::int64_t offset;
        std::vector<std::string> after;
    };
    // A move trades the slot with the one at the target place and does not shift those between: A
    // moved by 2 in A, B, C gives C, B, A, not B, C, A. A target outside the chain (place -1 or 3)
    // or an unknown id changes nothing.
    const Case cases[] = {
            {"first up", slots[0].id, -1, {"A", "B", "C"}},
            {"last down", slots[2].id, 1, {"A", "B", "C"}},
            {"unknown id", "00000000-0000-0000-0000-000000000000", 1, {"A", "B", "C"}},
            {"one down", slots[0].id, 1, {"B", "A", "C"}},
            {"two places exchange", slots[0].id, 2, {"C", "B", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the same slots back with the same ids, so each case starts from A, B, C and the ids
        // in the table stay valid.
        workbench->setChain(slots);
        workbench->moveEffect(c.id, c.offset);
        ASSERT_TRUE(runUntil([&] { return idle(); }));
        EXPECT_EQ(namesOf(workbench->chain()), c.after);
    }
    workbench->setChain(slots);
    workbench->removeEffect(slots[1].id);
    ASSERT_TRUE(runUntil([&] { return idle(); }));
    EXPECT_EQ(namesOf(workbench->chain()), (std::vector<std::string>{"A", "C"}));
}

TEST_F(EffectsWorkbenchTest, TheLivePreviewFollowsTheChain) {
    holdChain({"A"});
    ASSERT_TRUE(runUntil([&] { return connected(); }));
    EXPECT_EQ(liveHost.sessions(), 1);
    // Later checks count from here, because setting the first chain has already moved the
    // revision.
    const int revision = static_cast<int>(workbench->pictureRevision());

    // An editor opens for a slot of the chain only.
    workbench->edit("00000000-0000-0000-0000-000000000000");
    workbench->edit(workbench->chain()[0].id);
    ASSERT_TRUE(runUntil([&] { return !liveHost.commandsOf(Operation::edit).empty(); }));
    queue.runPending();
    // Two edits were asked for, and the one with the unknown id sent nothing. The command names
    // just the slot; the chain is not sent along.
    ASSERT_EQ(liveHost.commandsOf(Operation::edit).size(), 1u);
    EXPECT_EQ(liveHost.commandsOf(Operation::edit)[0].effectID, workbench->chain()[0].id);
    EXPECT_FALSE(liveHost.commandsOf(Operation::edit)[0].chain);

    // Bypass and parameters: one update of the same session, without states.
    EffectChain changed = workbench->chain();
    changed[0].bypass = true;
    // Set together with the bypass, so the one update shows both rules: the bypass travels to the
    // host, the state bytes are left out.
    changed[0].componentState = PluginState{std::vector<std::uint8_t>{1, 2, 3}};
    workbench->setChain(changed);
    ASSERT_TRUE(runUntil([&] { return liveHost.commandsOf(Operation::update).size() == 1; }));
    const VST3LiveCommand update = liveHost.commandsOf(Operation::update)[0];
    ASSERT_TRUE(update.chain);
    EXPECT_TRUE(update.chain->at(0).bypass);
    EXPECT_FALSE(update.chain->at(0).componentState);
    EXPECT_FALSE(update.chain->at(0).controllerState);
    // Still the first session: changed settings are sent to the running host and do not start it
    // anew.
    EXPECT_EQ(liveHost.sessions(), 1);
    EXPECT_EQ(workbench->pictureRevision(), revision + 1);

    // An equal chain: the session runs and hears an update; the picture stays.
    workbench->setChain(changed);
    ASSERT_TRUE(runUntil([&] { return liveHost.commandsOf(Operation::update).size() == 2; }));
    EXPECT_EQ(workbench->pictureRevision(), revision + 1);

    // Another plug-in in a slot that keeps its id: a new session.
    changed[0].plugin = plugin("/p/B.vst3", "B", "B");
    workbench->setChain(changed);
    ASSERT_TRUE(runUntil([&] { return liveHost.sessions() == 2 && connected(); }));
    EXPECT_EQ(liveHost.commandsOf(Operation::update).size(), 2u);

    // The last slot removed: the session closes and the stopped state is reported.
    playbacks.clear();
    workbench->removeEffect(changed[0].id);
    ASSERT_TRUE(runUntil([&] { return idle() && workbench->chain().empty(); }));
    EXPECT_FALSE(live->isLive());
    ASSERT_FALSE(playbacks.empty());
    EXPECT_EQ(playbacks.back(), PlaybackState{});
}

TEST_F(EffectsWorkbenchTest, SettingsTheHostReportsComeIntoTheChainOnlyForTheSameSlots) {
    holdChain({"A"});
    ASSERT_TRUE(runUntil([&] { return connected(); }));
    // A chain edit takes the host's settings first.
    EffectChain host = workbench->chain();
    // The workbench's own chain still has 0.5 here. Reading 0.9 later shows that the value came
    // from the host.
    host[0].setParameterValue(0.9, host[0].parameters[0]);
    liveHost.setHostChain(host);
    const auto sessions = liveHost.sessions();
    // A move by 0 changes no order but still takes the path of a chain edit, which asks the host
    // for its settings first. That isolates the taking over of settings from any change of the
    // chain.
    workbench->moveEffect(host[0].id, 0);
    ASSERT_TRUE(runUntil([&] { return idle(); }));
    EXPECT_EQ(workbench->chain()[0].parameters[0].value, 0.9);
    EXPECT_EQ(liveHost.sessions(), sessions) << "settings from the host are not sent back";

    // A host chain of other slots is ignored.
    liveHost.setHostChain({EffectSlot::make(plugin("/p/X.vst3", "X", "X"), {})});
    workbench->moveEffect(host[0].id, 0);
    ASSERT_TRUE(runUntil([&] { return idle(); }));
    EXPECT_EQ(namesOf(workbench->chain()), std::vector<std::string>{"A"});
}

TEST_F(EffectsWorkbenchTest, ARescanSupersedesTheReadThatRuns) {
    // The scan finds bundles on disk, so an empty folder of the right name is enough; its classes
    // come from the fake.
    std::filesystem::create_directories(folder / "plugins" / "One.vst3");
    // The scan passes bundle paths with a slash at the end, and the fake's map finds only the
    // exact path.
    const std::string one = (folder / "plugins" / "One.vst3").string() + "/";
    plugins.bundles[one] = {plugin(one, "O", "One")};
    plugins.hold();
    workbench->readCatalog(false);
    ASSERT_TRUE(runUntil([&] { return plugins.waiting() == 1; }));
    EXPECT_TRUE(workbench->scanning());
    // Starts over while the first read is still held. The catalogue is empty, and the scan counts
    // as running without a gap.
    workbench->readCatalog(false);
    EXPECT_TRUE(workbench->catalog().entries.empty());
    EXPECT_TRUE(workbench->scanning());
    // Both reads stand at the gate together, so the new scan does not wait for the old one to end.
    ASSERT_TRUE(runUntil([&] { return plugins.waiting() == 2; }));
    plugins.release();
    ASSERT_TRUE(runUntil([&] { return !workbench->scanning(); }));
    // Two reads have finished by now, yet the bundle is listed once: the overtaken scan adds
    // nothing of its own.
    EXPECT_EQ(workbench->bundles(), std::vector<std::filesystem::path>{one});
    ASSERT_NE(workbench->catalog().classes(one), nullptr);

    // Reusing the saved catalogue reads nothing again.
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(folder / "plugins.json"); }));
    workbench->readCatalog(true);
    ASSERT_TRUE(runUntil([&] { return !workbench->scanning(); }));
    // Two reads were made by the scan and the rescan. The count stays at 2, because the entry
    // comes from the saved file.
    EXPECT_EQ(plugins.reads, 2);
}

TEST_F(EffectsWorkbenchTest, ABundleCopiedInWhileRunningIsReadWhenTheMenuOpens) {
    std::filesystem::create_directories(folder / "plugins" / "One.vst3");
    const std::string one = (folder / "plugins" / "One.vst3").string() + "/";
    const std::string two = (folder / "plugins" / "Two.vst3").string() + "/";
    plugins.bundles[one] = {plugin(one, "O", "One")};
    // The fake knows Two from the start, but the folder does not hold it yet. What is on disk
    // decides what gets read.
    plugins.bundles[two] = {plugin(two, "T", "Two")};
    workbench->readCatalog(false);
    ASSERT_TRUE(runUntil([&] { return !workbench->scanning(); }));
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(folder / "plugins.json"); }));
    EXPECT_EQ(plugins.reads, 1);

    // Nothing changed: opening the menu reads nothing.
    workbench->menuOpening();
    queue.runPending();
    ASSERT_TRUE(runUntil([&] { return !workbench->scanning(); }));
    EXPECT_EQ(plugins.reads, 1);

    std::filesystem::create_directories(folder / "plugins" / "Two.vst3");
    workbench->menuOpening();
    // Before the copy there was one bundle and no scan running. Waiting for two bundles as well
    // keeps the wait from ending on that old state.
    ASSERT_TRUE(runUntil([&] { return workbench->bundles().size() == 2 && !workbench->scanning(); }));
    ASSERT_NE(workbench->catalog().classes(two), nullptr);
    ASSERT_NE(workbench->catalog().classes(one), nullptr);
    // One read in the first scan and one for Two make 2; One is kept from the catalogue.
    EXPECT_EQ(plugins.reads, 2) << "only the new bundle is read";
}

TEST_F(EffectsWorkbenchTest, OpeningReadsEveryBundleOnlyWhenNoneIsKnownAndNotInASnapshotRun) {
    std::filesystem::create_directories(folder / "plugins" / "One.vst3");
    plugins.bundles[(folder / "plugins" / "One.vst3").string() + "/"] = {};
    {
        // The variable is set for this block only. Opening inside it must not start a scan, even
        // though no bundle is known yet.
        const test::ScopedEnv snapshot("TESSMERE_SNAPSHOT", "");
        workbench->open({sample(1, "Kick")}, {}, std::nullopt);
        EXPECT_FALSE(workbench->scanning());
    }
    // The same call outside the block starts the scan, so it was the variable that held it back
    // and not the samples.
    workbench->open({sample(1, "Kick")}, {}, std::nullopt);
    EXPECT_TRUE(workbench->scanning());
    ASSERT_TRUE(runUntil([&] { return !workbench->scanning(); }));
    EXPECT_EQ(plugins.reads, 1);
    workbench->open({sample(1, "Kick")}, {}, std::nullopt);
    // The bundle has no classes but is in the catalogue now. Having been read is what counts, so a
    // third opening scans nothing.
    EXPECT_FALSE(workbench->scanning());
}

TEST_F(EffectsWorkbenchTest, OpeningAndClosingTheDrawerMarkIt) {
    // Set for the whole test, so that opening the drawer starts no scan in the background.
    const test::ScopedEnv snapshot("TESSMERE_SNAPSHOT", "");
    EXPECT_FALSE(workbench->isOpen());
    workbench->open({sample(1, "Kick")}, {}, std::nullopt);
    EXPECT_TRUE(workbench->isOpen());
    // It stays open while a bounce target is being chosen.
    workbench->bounce();
    ASSERT_TRUE(workbench->effectsActivity().isChoosingBounceTarget());
    // Refused without a word while the panel is up. Closing works only once the panel is answered,
    // even if the answer is empty.
    workbench->closeDrawer();
    EXPECT_TRUE(workbench->isOpen());
    platform.fileAnswer(std::nullopt);
    workbench->closeDrawer();
    EXPECT_FALSE(workbench->isOpen());
}

TEST_F(EffectsWorkbenchTest, RefreshSetsThePreviewSampleAndKeepsProtectedSourcesWhenNoneAreGiven) {
    workbench->refresh({sample(4, "Kick"), sample(5, "Snare")}, {}, std::vector<std::filesystem::path>{"/a.wav"});
    // The first sample of the list becomes the one to preview.
    EXPECT_EQ(workbench->previewID(), 4);
    workbench->preview();
    // Sample 4 is gone, so the preview moves to the first one left, 5. With an empty list there is
    // no id, and asking for a preview reports nothing, which leaves the count at 2.
    workbench->refresh({sample(5, "Snare")}, {}, std::nullopt);
    workbench->preview();
    EXPECT_EQ(previewed, (std::vector<std::int64_t>{4, 5}));
    workbench->refresh({}, {}, std::nullopt);
    EXPECT_EQ(workbench->previewID(), std::nullopt);
    workbench->preview();
    EXPECT_EQ(previewed.size(), 2u);
}

TEST_F(EffectsWorkbenchTest, CancelAndCloseDrawer) {
    workbench->cancel();
    EXPECT_EQ(workbench->progress(), "");
    // Cancelling an idle drawer still moves its activity, so the expected value is a new activity
    // cancelled once, not an untouched one.
    EXPECT_EQ(workbench->effectsActivity(), [] {
        EffectsActivity moved;
        moved.cancel();
        return moved;
    }());
    // The stopped state is reported even though nothing was playing.
    EXPECT_EQ(playbacks.back(), PlaybackState{});

    holdChain({"A"});
    ASSERT_TRUE(runUntil([&] { return connected(); }));
    workbench->closeDrawer();
    ASSERT_TRUE(runUntil([&] { return liveHost.commandsOf(Operation::closeEditor).size() == 1; }));
    // Checked without a wait of its own: by the time the host has the command to close the editor,
    // it must have the stop as well.
    EXPECT_EQ(liveHost.commandsOf(Operation::stop).size(), 1u);
    EXPECT_TRUE(live->isLive()) << "the session stays open";

    // While a bounce target is chosen neither closes nor cancels.
    workbench->refresh({sample(1, "Kick")}, {}, std::nullopt);
    workbench->bounce();
    ASSERT_TRUE(workbench->effectsActivity().isChoosingBounceTarget());
    workbench->closeDrawer();
    workbench->cancel();
    // Both calls were refused and the panel still owns the state. Only the empty answer below
    // brings the drawer back to idle.
    EXPECT_TRUE(workbench->effectsActivity().isChoosingBounceTarget());
    platform.fileAnswer(std::nullopt);
    EXPECT_TRUE(idle());
}

TEST_F(EffectsWorkbenchTest, PreviewSwitchesTailAndVolume) {
    // Nothing live: nothing is sent, and the stopped state is still reported.
    workbench->stopPreview();
    workbench->setVolume(0.5f);
    // The one report comes from stopPreview; setting the volume reports no playback.
    EXPECT_EQ(playbacks.size(), 1u);
    EXPECT_FALSE(workbench->message());
    workbench->prepareLive();
    EXPECT_FALSE(live->isLive()) << "an empty chain starts no session";

    holdChain({"A"});
    ASSERT_TRUE(runUntil([&] { return connected(); }));
    // A session is running for this chain already, so preparing again must not start a second one.
    workbench->prepareLive();
    EXPECT_EQ(liveHost.sessions(), 1);
    workbench->setVolume(0.25f);
    ASSERT_TRUE(runUntil([&] { return liveHost.commandsOf(Operation::volume).size() == 1; }));
    EXPECT_EQ(liveHost.commandsOf(Operation::volume)[0].volume, 0.25f);

    // Setting the chain has called the picture sink already, so the steps below count from here.
    const int before = pictures;
    workbench->setEnabled(false);
    workbench->setEnabled(false);
    // Each call sends a stop to the host, even when the switch already stood at off. The picture
    // changes only with the value: two calls, two stops, one new picture.
    ASSERT_TRUE(runUntil([&] { return liveHost.commandsOf(Operation::stop).size() == 2; }));
    EXPECT_EQ(pictures, before + 1);
    workbench->setTailSeconds(3);
    workbench->setTailSeconds(3);
    // One more picture for the tail, again from the first of two equal calls, which makes 2 since
    // the baseline.
    EXPECT_EQ(pictures, before + 2);
    // The picture sink is called once for each step of the revision, so the two counts agree from
    // the start of the test.
    EXPECT_EQ(workbench->pictureRevision(), pictures);
}

TEST_F(EffectsWorkbenchTest, AStatusErrorWhileTheDrawerIsClosedIsAMessageWithoutPlayback) {
    holdChain({"A"});
    ASSERT_TRUE(runUntil([&] { return connected(); }));
    // The drawer was never opened in this test. The list is emptied so that only a report caused
    // by the status below could fill it again.
    playbacks.clear();
    VST3LiveStatus status;
    status.error = "The effects chain changed. Start a new preview session.";
    // Goes through the channel of the running session and reaches the workbench by way of the
    // queue, so its effect has to be waited for.
    liveHost.status(status);
    ASSERT_TRUE(runUntil([&] { return workbench->message().has_value(); }));
    EXPECT_EQ(workbench->message(), status.error);
    EXPECT_EQ(errors.back(), *status.error);
    // The error shows as a message and in the error sink, but the playback state that comes with
    // the status is kept back while the drawer is closed.
    EXPECT_TRUE(playbacks.empty());
}

}  // namespace
}  // namespace velk
