/*
 * Checks the session that opens a plug-in's native editor and the activity that decides which
 * effects operation may start next. The session tests run on a fake bridge whose counters show
 * whether effects, modules and editors were released. They separate an instance the session made,
 * which it closes, from one handed in, which it leaves running. The activity test is a table: a
 * row builds a phase, runs one operation on it, and compares the answer, the phase and the
 * generation afterwards. Tokens are compared relative to the current generation, so rows don't
 * depend on absolute numbers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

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

// The bundle and the slot hold different settings: the fake plug-in starts with Mix at 0.1 and the
// state "made", while the slot has 0.6 and "old". A test that reads back the slot's values
// therefore knows they were restored into the plug-in. The folder is declared first, so it is
// destroyed last, after the bridge.
struct EditorDelayBundle {
    TempDir folder;
    FakePluginBridge bridge;
    EffectSlot slot;

    explicit EditorDelayBundle(bool editor) {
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
    EditorDelayBundle bundle(false);
    // The constructor throws, so no session object exists to clean up later. The two zero counts
    // show that the instance and its module were released before the error left.
    EXPECT_EQ(failureOf<VST3Error>([&] { VST3EditorSession{bundle.slot}; }),
              "This plug-in has no native Linux editor. Use its parameter controls.");
    EXPECT_EQ(bundle.bridge.liveEffects(), 0);
    EXPECT_EQ(bundle.bridge.openModules(), 0);

    // A running instance handed in stays running.
    auto running = std::make_shared<VST3Instance>(bundle.slot);
    EXPECT_THROW(VST3EditorSession(running, bundle.slot), VST3Error);
    EXPECT_FALSE(running->closed());
    // The refused session did not take over the instance, so closing it stays with the caller.
    running->close();
}

TEST(EditorSessionTest, SnapshotsReplaceSettingsAndKeepTheRest) {
    EditorDelayBundle bundle(true);
    VST3EditorSession session(bundle.slot);
    ASSERT_NE(session.editor(), nullptr);
    // Identity and flags must match the slot, while parameters and states are read back from the
    // live plug-in.
    const EffectSlot snapshot = session.snapshot();
    EXPECT_EQ(snapshot.id, bundle.slot.id);
    EXPECT_EQ(snapshot.plugin, bundle.slot.plugin);
    EXPECT_TRUE(snapshot.bypass);
    EXPECT_TRUE(snapshot.hasEditor);
    // 0.1 here would mean that the plug-in had kept its bundle's default and never received the
    // slot's setting.
    EXPECT_EQ(snapshot.parameters, (std::vector<VST3Parameter>{{1, "Mix", 0.6, 0}}));
    EXPECT_EQ(snapshot.componentState, bundle.slot.componentState);  // restored into the plug-in, read back
    // Neither the bundle nor the slot sets a controller state, so the snapshot has to report none.
    EXPECT_EQ(snapshot.controllerState, std::nullopt);
    EXPECT_EQ(session.slot(), bundle.slot);

    session.close();
    // After the close there is no plug-in left to read. The second close must do nothing, which is
    // why both destroy counts stay at 1.
    EXPECT_EQ(failureOf<VST3Error>([&] { session.snapshot(); }), "The plug-in editor was closed.");
    session.close();
    EXPECT_EQ(bundle.bridge.count("editor_destroy"), 1);
    EXPECT_EQ(bundle.bridge.count("effect_destroy"), 1);
    EXPECT_EQ(bundle.bridge.openEditors(), 0);
    EXPECT_EQ(bundle.bridge.liveEffects(), 0);
}

TEST(EditorSessionTest, ASessionAroundARunningInstanceLeavesItOpen) {
    EditorDelayBundle bundle(true);
    auto running = std::make_shared<VST3Instance>(bundle.slot);
    {
        // The explicit close and the destructor both run within this block, and neither may close
        // the shared instance: the editor goes, the effect stays live.
        VST3EditorSession session(running, bundle.slot);
        session.close();
    }
    EXPECT_FALSE(running->closed());
    EXPECT_EQ(bundle.bridge.openEditors(), 0);
    EXPECT_EQ(bundle.bridge.liveEffects(), 1);
    running->close();
}

using DrawerActivity = EffectsActivity;
using DrawerToken = DrawerActivity::Token;

// An activity in a phase, with the token that is current there.
struct DrawerStart {
    const char* name;
    // Writes the token of the returned phase into its argument, so an operation can use that token
    // or one beside it.
    std::function<DrawerActivity(DrawerToken&)> make;
};

// The current generation, found without reading it: from idle the next
// token is one past it; in any other phase only it finishes.
DrawerToken activityGeneration(DrawerActivity activity) {
    // The activity is passed by value, so this start changes a private copy. If it returns 3, the
    // generation was 2.
    if (!activity.isBusy()) return *activity.beginLoadingEffect() - 1;
    for (DrawerToken token = 0; token < 100; ++token) {
        // A successful finish changes the phase, so each guess gets a fresh copy. If no token from
        // 0 to 99 fits, the result is -1, which matches no row.
        DrawerActivity copy = activity;
        if (copy.finish(token)) return token;
    }
    return -1;
}

std::string shownActivityResult(const std::optional<DrawerToken>& token, DrawerToken g) {
    // Prints the distance from g, so one expected text serves phases of different generations.
    // With g = 2, token 3 gives "g+1" and token 1 gives "g-1", its minus sign coming from
    // to_string.
    return token ? "g" + std::string(*token >= g ? "+" : "") + std::to_string(*token - g) : "none";
}
std::string shownActivityResult(const std::optional<DrawerActivity::Counts>& counts, DrawerToken) {
    return counts ? "(" + std::to_string(counts->first) + ", " + std::to_string(counts->second) + ")" : "none";
}
// An optional converts to bool only explicitly, so tokens and counts can't end up in this
// overload.
std::string shownActivityResult(bool answer, DrawerToken) { return answer ? "true" : "false"; }

TEST(EffectsActivityTest, EveryTransitionAndEveryRefusal) {
    // Idle is reached through a start and a cancel. Each moves the generation by one, hence g = 2.
    const DrawerStart idle{"idle", [](DrawerToken& g) {
                               DrawerActivity activity;
                               activity.beginLoadingEffect();
                               activity.cancel();
                               g = 2;
                               return activity;
                           }};
    const DrawerStart loading{"loading", [](DrawerToken& g) {
                                  DrawerActivity activity;
                                  g = *activity.beginLoadingEffect();
                                  return activity;
                              }};
    const DrawerStart changing{"changing", [](DrawerToken& g) {
                                   DrawerActivity activity;
                                   g = *activity.beginChangingChain();
                                   return activity;
                               }};
    const DrawerStart choosing{"choosing", [](DrawerToken& g) {
                                   DrawerActivity activity;
                                   g = *activity.beginChoosingBounceTarget();
                                   return activity;
                               }};
    const DrawerStart bouncing{"bouncing (3, 5)", [](DrawerToken& g) {
                                   DrawerActivity activity;
                                   // Choosing a target yields token 1, and the bounce that
                                   // consumes it yields token 2. The save must carry token 2 to be
                                   // counted, which gives the phase Bouncing{3, 5}.
                                   g = *activity.beginBounce(5, *activity.beginChoosingBounceTarget());
                                   activity.markSaved(3, g);
                                   return activity;
                               }};
    using Operation = std::function<std::string(DrawerActivity&, DrawerToken g)>;
    const Operation loadEffect = [](DrawerActivity& a, DrawerToken g) { return shownActivityResult(a.beginLoadingEffect(), g); };
    const Operation changeChain = [](DrawerActivity& a, DrawerToken g) { return shownActivityResult(a.beginChangingChain(), g); };
    const Operation chooseTarget = [](DrawerActivity& a, DrawerToken g) {
        return shownActivityResult(a.beginChoosingBounceTarget(), g);
    };
    const Operation bounce = [](DrawerActivity& a, DrawerToken g) { return shownActivityResult(a.beginBounce(5, g), g); };
    // The stale operations pass a neighbour of the current token: g - 1 for bounce, save and
    // finish, g + 1 for decline. Tokens on both sides must be refused.
    const Operation staleBounce = [](DrawerActivity& a, DrawerToken g) { return shownActivityResult(a.beginBounce(5, g - 1), g); };
    const Operation decline = [](DrawerActivity& a, DrawerToken g) { return shownActivityResult(a.declineBounceTarget(g), g); };
    const Operation staleDecline = [](DrawerActivity& a, DrawerToken g) {
        return shownActivityResult(a.declineBounceTarget(g + 1), g);
    };
    // A save is judged by the phase and not by an answer, so its text is a fixed "-". From
    // Bouncing{3, 5} it leads to Bouncing{4, 5}.
    const Operation save4 = [](DrawerActivity& a, DrawerToken g) {
        a.markSaved(4, g);
        return std::string("-");
    };
    const Operation staleSave4 = [](DrawerActivity& a, DrawerToken g) {
        a.markSaved(4, g - 1);
        return std::string("-");
    };
    const Operation finish = [](DrawerActivity& a, DrawerToken g) { return shownActivityResult(a.finish(g), g); };
    const Operation staleFinish = [](DrawerActivity& a, DrawerToken g) { return shownActivityResult(a.finish(g - 1), g); };
    const Operation cancel = [](DrawerActivity& a, DrawerToken g) { return shownActivityResult(a.cancel(), g); };

    using Phase = DrawerActivity::Phase;
    // Refers to the starts and operations above without copying them, so they must outlive the
    // table. generationStep is 1 for a begin that succeeds and 0 for a finish, a decline or a
    // refusal.
    struct Row {
        const DrawerStart& start;
        const char* operation;
        const Operation& run;
        std::string result;
        std::optional<Phase> after;  // none: the phase stays
        DrawerToken generationStep;
    };
    const std::optional<Phase> same;
    // Cancel depends on the phase. From idle it keeps the phase but still moves the generation, so
    // older tokens expire; loading, changing and bouncing fall back to idle and move it too;
    // choosing ignores it. Only a cancelled bounce answers with its counts.
    const Row rows[] = {
        {idle, "begin loading", loadEffect, "g+1", DrawerActivity::LoadingEffect{}, 1},
        {idle, "begin changing", changeChain, "g+1", DrawerActivity::ChangingChain{}, 1},
        {idle, "begin choosing", chooseTarget, "g+1", DrawerActivity::ChoosingBounceTarget{}, 1},
        {idle, "bounce", bounce, "none", same, 0},
        {idle, "finish", finish, "false", same, 0},
        {idle, "cancel", cancel, "none", same, 1},
        {loading, "begin loading", loadEffect, "none", same, 0},
        {loading, "begin choosing", chooseTarget, "none", same, 0},
        {loading, "decline", decline, "false", same, 0},
        {loading, "finish", finish, "true", DrawerActivity::Idle{}, 0},
        {loading, "stale finish", staleFinish, "false", same, 0},
        {loading, "cancel", cancel, "none", DrawerActivity::Idle{}, 1},
        {changing, "begin changing", changeChain, "none", same, 0},
        {changing, "finish", finish, "true", DrawerActivity::Idle{}, 0},
        {changing, "cancel", cancel, "none", DrawerActivity::Idle{}, 1},
        {choosing, "bounce", bounce, "g+1", DrawerActivity::Bouncing{0, 5}, 1},
        {choosing, "stale bounce", staleBounce, "none", same, 0},
        {choosing, "decline", decline, "true", DrawerActivity::Idle{}, 0},
        {choosing, "stale decline", staleDecline, "false", same, 0},
        {choosing, "save", save4, "-", same, 0},
        {choosing, "finish", finish, "true", DrawerActivity::Idle{}, 0},
        {choosing, "cancel", cancel, "none", same, 0},
        {choosing, "begin loading", loadEffect, "none", same, 0},
        {bouncing, "begin loading", loadEffect, "none", same, 0},
        {bouncing, "bounce", bounce, "none", same, 0},
        {bouncing, "decline", decline, "false", same, 0},
        {bouncing, "save", save4, "-", DrawerActivity::Bouncing{4, 5}, 0},
        {bouncing, "stale save", staleSave4, "-", same, 0},
        {bouncing, "finish", finish, "true", DrawerActivity::Idle{}, 0},
        {bouncing, "cancel", cancel, "(3, 5)", DrawerActivity::Idle{}, 1},
    };
    for (const Row& row : rows) {
        const std::string name = std::string(row.start.name) + ", " + row.operation;
        DrawerToken g = 0;
        DrawerActivity activity = row.start.make(g);
        // The builder's token and the probe must agree before the operation runs, or the
        // generation check after it would prove nothing.
        ASSERT_EQ(activityGeneration(activity), g) << name;
        const DrawerActivity before = activity;
        EXPECT_EQ(row.run(activity, g), row.result) << name;
        EXPECT_EQ(activity.phase(), row.after.value_or(before.phase())) << name;
        EXPECT_EQ(activityGeneration(activity), g + row.generationStep) << name;
        // A refusal must leave the whole object equal, not just its phase. Cancel from idle is
        // exempt because its generation moves.
        if (!row.after && row.generationStep == 0) {
            EXPECT_EQ(activity, before) << name;
        }
        // Two rules that hold in whatever phase a row ends: closing is barred exactly while a
        // target is being chosen, and progress exists exactly during a bounce.
        EXPECT_EQ(activity.canClose(), !activity.isChoosingBounceTarget()) << name;
        EXPECT_EQ(activity.isBouncing(), activity.bounceProgress().has_value()) << name;
    }

    // After a cancel, a bounce's token no longer saves, and the next start
    // is two past it.
    DrawerToken g = 0;
    DrawerActivity activity = bouncing.make(g);
    EXPECT_EQ(activity.bounceProgress(), (DrawerActivity::Counts{3, 5}));
    // The bounce holds token 2. Cancelling moves the generation to 3, so the late save with token
    // 2 is dropped, and the next start returns 4, which is g + 2.
    activity.cancel();
    activity.markSaved(4, g);
    EXPECT_EQ(activity.bounceProgress(), std::nullopt);
    EXPECT_EQ(activity.beginLoadingEffect(), g + 2);
}

}  // namespace
}  // namespace velk
