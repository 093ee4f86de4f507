#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "HostJobFixture.hpp"
#include "TestSupport/FakePluginBridge.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Effects/EffectsActivity.hpp"
#include "VelkCore/Features/Music/Effects/VST3EditorSession.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/VST3Instance.hpp"

namespace velk {
namespace {

using namespace velk::test;

struct EditorBundle {
    TempDir folder;
    FakePluginBridge bridge;
    EffectSlot slot;

    explicit EditorBundle(bool editor) {
        FakePluginBridge::writeBundle(
                folder / "Delay.vst3",
                nlohmann::json{{"classes",
                                {{{"id", "D"},
                                  {"name", "Delay"},
                                  {"editor", editor},
                                  {"componentState", "made"},
                                  {"parameters", {{{"id", 1}, {"title", "Mix"}, {"value", 0.1}}}}}}}}
                        .dump());
        slot = EffectSlot::make(VST3Plugin{folder / "Delay.vst3", "D", "Delay", PluginKind::effect},
                                {{1, "Mix", 0.6, 0}});
        slot.bypass = true;
        slot.hasEditor = editor;
        slot.componentState = std::vector<std::uint8_t>{'o', 'l', 'd'};
    }
};

TEST(EditorSessionTest, NoEditorClosesTheInstanceMadeForIt) {
    EditorBundle bundle(false);
    EXPECT_EQ(failureOf<VST3Error>([&] { VST3EditorSession{bundle.slot}; }),
              "This plug-in has no native Linux editor. Use its parameter controls.");
    EXPECT_EQ(bundle.bridge.liveEffects(), 0);
    EXPECT_EQ(bundle.bridge.openModules(), 0);

    // A running instance handed in stays running.
    auto running = std::make_shared<VST3Instance>(bundle.slot);
    EXPECT_THROW(VST3EditorSession(running, bundle.slot), VST3Error);
    EXPECT_FALSE(running->closed());
    running->close();
}

TEST(EditorSessionTest, SnapshotsReplaceSettingsAndKeepTheRest) {
    EditorBundle bundle(true);
    VST3EditorSession session(bundle.slot);
    ASSERT_NE(session.editor(), nullptr);
    const EffectSlot snapshot = session.snapshot();
    EXPECT_EQ(snapshot.id, bundle.slot.id);
    EXPECT_EQ(snapshot.plugin, bundle.slot.plugin);
    EXPECT_TRUE(snapshot.bypass);
    EXPECT_TRUE(snapshot.hasEditor);
    EXPECT_EQ(snapshot.parameters, (std::vector<VST3Parameter>{{1, "Mix", 0.6, 0}}));
    EXPECT_EQ(snapshot.componentState, bundle.slot.componentState);  // restored into the plug-in, read back
    EXPECT_EQ(snapshot.controllerState, std::nullopt);
    EXPECT_EQ(session.slot(), bundle.slot);

    session.close();
    EXPECT_EQ(failureOf<VST3Error>([&] { session.snapshot(); }), "The plug-in editor was closed.");
    session.close();
    EXPECT_EQ(bundle.bridge.count("editor_destroy"), 1);
    EXPECT_EQ(bundle.bridge.count("effect_destroy"), 1);
    EXPECT_EQ(bundle.bridge.openEditors(), 0);
    EXPECT_EQ(bundle.bridge.liveEffects(), 0);
}

TEST(EditorSessionTest, ASessionAroundARunningInstanceLeavesItOpen) {
    EditorBundle bundle(true);
    auto running = std::make_shared<VST3Instance>(bundle.slot);
    {
        VST3EditorSession session(running, bundle.slot);
        session.close();
    }
    EXPECT_FALSE(running->closed());
    EXPECT_EQ(bundle.bridge.openEditors(), 0);
    EXPECT_EQ(bundle.bridge.liveEffects(), 1);
    running->close();
}

using DrawerActivity = EffectsActivity;

TEST(EffectsActivityTest, OnlyOneThingRunsAtATime) {
    // Each start from idle, then every start refused while it runs.
    using Begin = std::optional<DrawerActivity::Token> (DrawerActivity::*)();
    const std::pair<Begin, DrawerActivity::Phase> starts[] = {
        {&DrawerActivity::beginLoadingEffect, DrawerActivity::LoadingEffect{}},
        {&DrawerActivity::beginChangingChain, DrawerActivity::ChangingChain{}},
        {&DrawerActivity::beginChoosingBounceTarget, DrawerActivity::ChoosingBounceTarget{}},
    };
    for (const auto& [begin, phase] : starts) {
        DrawerActivity activity;
        EXPECT_EQ((activity.*begin)(), 1);
        EXPECT_EQ(activity.phase(), phase);
        EXPECT_TRUE(activity.isBusy());
        const DrawerActivity running = activity;
        for (const auto& [other, ignored] : starts) EXPECT_EQ((activity.*other)(), std::nullopt);
        EXPECT_EQ(activity, running);
        EXPECT_EQ(activity.canClose(), !activity.isChoosingBounceTarget());
        EXPECT_TRUE(activity.finish(1));
        EXPECT_EQ(activity.phase(), DrawerActivity::Phase{DrawerActivity::Idle{}});
        EXPECT_FALSE(activity.finish(1));  // idle, even with the current token
    }
}

TEST(EffectsActivityTest, BouncesFollowTheirTargetChoice) {
    DrawerActivity activity;
    const auto choosing = activity.beginChoosingBounceTarget();
    EXPECT_FALSE(activity.canClose());
    EXPECT_EQ(activity.beginBounce(5, *choosing - 1), std::nullopt);
    const auto bouncing = activity.beginBounce(5, *choosing);
    EXPECT_EQ(bouncing, *choosing + 1);
    EXPECT_EQ(activity.bounceProgress(), (DrawerActivity::Counts{0, 5}));
    EXPECT_TRUE(activity.canClose());
    EXPECT_EQ(activity.beginLoadingEffect(), std::nullopt);
    activity.markSaved(3, *bouncing);
    EXPECT_EQ(activity.bounceProgress(), (DrawerActivity::Counts{3, 5}));
    EXPECT_FALSE(activity.declineBounceTarget(*bouncing));

    EXPECT_EQ(activity.cancel(), (DrawerActivity::Counts{3, 5}));
    EXPECT_FALSE(activity.isBusy());
    activity.markSaved(4, *bouncing);  // from before the cancel
    EXPECT_EQ(activity.bounceProgress(), std::nullopt);
    EXPECT_EQ(activity.beginLoadingEffect(), *bouncing + 2);
}

TEST(EffectsActivityTest, OnlyItsAnswerEndsATargetChoice) {
    DrawerActivity activity;
    const auto choosing = activity.beginChoosingBounceTarget();
    EXPECT_EQ(activity.cancel(), std::nullopt);
    EXPECT_TRUE(activity.isChoosingBounceTarget());
    EXPECT_FALSE(activity.declineBounceTarget(*choosing + 1));
    EXPECT_TRUE(activity.declineBounceTarget(*choosing));
    EXPECT_FALSE(activity.isBusy());
    EXPECT_EQ(activity.beginChangingChain(), *choosing + 1);  // the generation did not move

    // A cancel outside a bounce outdates the running work's token.
    EXPECT_EQ(activity.cancel(), std::nullopt);
    EXPECT_FALSE(activity.finish(*choosing + 1));
    EXPECT_EQ(activity.beginLoadingEffect(), *choosing + 3);
    EXPECT_EQ(DrawerActivity().cancel(), std::nullopt);
}

}  // namespace
}  // namespace velk
