// The default recording place's edit state, driven as the Species tab drives
// it: clicks start a delayed save on the manual queue's virtual clock, the tab
// closing flushes at once, and lookups answer with their tokens.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/State/Settings/SpeciesSettingsState.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"

using namespace velk;
using namespace std::chrono_literals;

namespace {

using State = SpeciesSettingsState;
using Place = std::optional<GeoPoint>;

// Three different places, so a stored or shown value tells which edit it came from.
const Place berlin = GeoPoint::make(52.52, 13.405);
const Place munich = GeoPoint::make(48.137, 11.575);
const Place vienna = GeoPoint::make(48.208, 16.372);

// The tab around the state: the stored place, what reached the store, and
// the delayed saves as the tab starts them.
struct Tab {
    ManualMainQueue queue;
    State state;
    // What the store holds now. It is passed to the state with each save, which lets the state
    // skip a write that would change nothing.
    Place saved;
    std::vector<Place> stores;
    std::vector<State::Token> clickTokens;

    void store(const std::optional<State::Save>& save) {
        // No save means that there is nothing to write. A save whose place is empty is different:
        // it is written and clears the stored place.
        if (!save) return;
        stores.push_back(save->place);
        saved = save->place;
    }
    // The order follows the state's rules: the click gives a token, the delayed save captures it,
    // and the task is then registered under the same token. The queue runs nothing until it is
    // advanced, so registering after posting is early enough.
    void click(const Place& place) {
        const State::Token token = state.click(place);
        clickTokens.push_back(token);
        auto task = CancelToken::make();
        queue.postAfter(1s, [this, task, token] {
            // Two guards stand before a store: the task may have been cancelled, and flush returns
            // nothing for a token that is no longer the newest.
            if (!task->isCancelled()) store(state.flush(saved, token));
        });
        state.setPendingChange(task, token);
    }
    void open() { state.show(saved); }
    void close() {
        // Without a token, flush takes whatever is pending now. The lookup is cancelled afterwards
        // so that its result cannot reach a closed tab.
        store(state.flush(saved, std::nullopt));
        state.cancelFinding();
    }
    void finish(const State::Found& found, State::Token token) { store(state.finishFinding(found, token, saved)); }
};

// Turns the phase into text so that the table can compare it, with the problem's name added to a
// failure. The last line may read the failure directly because the other two alternatives have
// returned by then.
std::string phaseName(const State::Phase& phase) {
    if (std::holds_alternative<State::Idle>(phase)) return "idle";
    if (std::holds_alternative<State::Finding>(phase)) return "finding";
    return "failed " + toString(std::get<State::Failed>(phase).problem);
}

// One run of the tab. The expected stores list each write in order, and an empty entry there is a
// write that clears the place.
struct SettingsCase {
    std::string name;
    Place stored;  // before the tab opens
    std::function<void(Tab&)> act;
    std::vector<Place> stores;
    Place shown;
    std::string phase;
    bool pending = false;
};

TEST(SpeciesSettingsStateTest, DelayedSavesAndLookupsStoreOnlyTheNewestEdit) {
    const std::vector<SettingsCase> cases = {
        {"two quick clicks store the second once",
         std::nullopt,
         [](Tab& t) {
             t.click(munich);
             t.queue.advance(300ms);
             t.click(vienna);
             // The first click's save, should it still run, is stale.
             EXPECT_EQ(t.state.flush(t.saved, t.clickTokens.front()), std::nullopt);
             // The second click came at 300ms, so its save is due at 1300ms. This stops at 1299ms,
             // after the first click's save at 1000ms has passed without storing.
             t.queue.advance(999ms);
             EXPECT_TRUE(t.stores.empty());
             t.queue.advance(1ms);
             t.queue.advance(5s);
         },
         {vienna},
         vienna,
         "idle"},
        {"closing within the second stores the click at once and the delayed save nothing",
         std::nullopt,
         [](Tab& t) {
             t.click(munich);
             t.queue.advance(400ms);
             t.close();
             EXPECT_EQ(t.stores, std::vector<Place>{munich});
             EXPECT_FALSE(t.state.hasPendingChange());
             // The close has already taken the click, so even the click's own token finds nothing
             // left to store.
             EXPECT_EQ(t.state.flush(t.saved, t.clickTokens.back()), std::nullopt);
             t.queue.advance(5s);
         },
         {munich},
         munich,
         "idle"},
        {"clicking back to the stored place stores nothing",
         berlin,
         [](Tab& t) {
             t.click(munich);
             // This click is pending like any other, but its place equals the stored one, so
             // neither the delayed save nor the close writes.
             t.click(berlin);
             t.queue.advance(2s);
             t.close();
         },
         {},
         berlin,
         "idle"},
        {"Clear with nothing stored stores nothing",
         std::nullopt,
         [](Tab& t) { EXPECT_EQ(t.state.setNow(std::nullopt, t.saved), std::nullopt); },
         {},
         std::nullopt,
         "idle"},
        {"Clear with a place stored stores none, and cancels a pending click",
         berlin,
         [](Tab& t) {
             t.click(munich);
             // Clearing takes effect at once and yields a save with no place. The click's delayed
             // save then comes due during the two seconds and must not bring Munich back.
             t.store(t.state.setNow(std::nullopt, t.saved));
             t.queue.advance(2s);
         },
         {std::nullopt},
         std::nullopt,
         "idle"},
        {"a second lookup is refused while one runs",
         std::nullopt,
         [](Tab& t) {
             EXPECT_EQ(t.state.beginFinding(), 2);  // opening raised the token once
             EXPECT_EQ(t.state.beginFinding(), std::nullopt);
         },
         {},
         std::nullopt,
         "finding"},
        {"a result after the tab closed and reopened is ignored",
         std::nullopt,
         [](Tab& t) {
             const auto token = t.state.beginFinding();
             t.close();
             t.open();
             // Both the close and the reopening came after this token was given out, so the late
             // result changes neither the place nor the phase.
             t.finish(*berlin, *token);
         },
         {},
         std::nullopt,
         "idle"},
        {"a found place equal to the stored one stores nothing",
         berlin,
         [](Tab& t) {
             t.click(munich);
             const auto token = t.state.beginFinding();
             // The result discards the pending click, and since it equals the stored place there
             // is nothing to write. The tab ends up showing Berlin again.
             t.finish(*berlin, *token);
             EXPECT_FALSE(t.state.hasPendingChange());
             t.queue.advance(2s);
         },
         {},
         berlin,
         "idle"},
        {"a found place replaces a click and is stored at once",
         std::nullopt,
         [](Tab& t) {
             const auto token = t.state.beginFinding();
             // A click during a lookup does not make the lookup's token stale. Its result still
             // arrives, wins over the click and is stored without the delay.
             t.click(munich);
             t.finish(*berlin, *token);
             t.queue.advance(2s);
         },
         {berlin},
         berlin,
         "idle"},
        {"a lookup failing after a click leaves the click and its save",
         std::nullopt,
         [](Tab& t) {
             const auto token = t.state.beginFinding();
             t.click(munich);
             // A failure changes the phase and leaves the place alone, so the click stays pending
             // and is stored when its second is over.
             t.finish(LocationProblem::noFix, *token);
             EXPECT_TRUE(t.state.deferred().hasPending());
             EXPECT_TRUE(t.stores.empty());
             t.queue.advance(1s);
         },
         {munich},
         munich,
         "failed noFix"},
        {"showing while a click is pending drops it unstored",
         berlin,
         [](Tab& t) {
             t.click(munich);
             // Showing the stored place again discards the click. Its delayed save and the flush
             // on closing both find nothing to write.
             t.open();
             EXPECT_FALSE(t.state.hasPendingChange());
             t.queue.advance(2s);
             t.close();
         },
         {},
         berlin,
         "idle"},
        {"a problem shown elsewhere makes the running lookup's result stale",
         std::nullopt,
         [](Tab& t) {
             const auto token = t.state.beginFinding();
             t.state.showLocationProblem(LocationProblem::denied);
             // The problem shown before has ended this lookup, so its result is dropped. A new
             // lookup can start at once, and its token is two higher than the old one.
             t.finish(*berlin, *token);
             EXPECT_EQ(t.state.beginFinding(), *token + 2);  // the problem raised it too
             t.finish(LocationProblem::servicesOff, *token + 2);
         },
         {},
         std::nullopt,
         "failed servicesOff"},
        {"a click left pending",
         std::nullopt,
         [](Tab& t) {
             t.click(munich);
             // One millisecond before the save is due: the tab already shows the click while the
             // store is still untouched.
             t.queue.advance(999ms);
         },
         {},
         munich,
         "idle",
         true},
    };
    for (const SettingsCase& c : cases) {
        // A new tab for each case, with its own clock. The stored place is set before opening
        // because opening shows it.
        Tab tab;
        tab.saved = c.stored;
        tab.open();
        c.act(tab);
        EXPECT_EQ(tab.stores, c.stores) << c.name;
        EXPECT_EQ(tab.state.place(), c.shown) << c.name;
        EXPECT_EQ(phaseName(tab.state.phase()), c.phase) << c.name;
        EXPECT_EQ(tab.state.deferred().hasPending(), c.pending) << c.name;
    }
}

TEST(SpeciesSettingsStateTest, AStaleRegistrationIsCancelledAndTheHeldTaskKept) {
    State state;
    const State::Token first = state.click(munich);
    const auto held = CancelToken::make();
    state.setPendingChange(held, first);
    const State::Token second = state.click(vienna);
    EXPECT_TRUE(held->isCancelled());  // the newer click cancelled it
    const auto current = CancelToken::make();
    state.setPendingChange(current, second);
    const auto late = CancelToken::make();
    // The first click's task arrives after the second's has been registered. The token decides:
    // the newcomer is cancelled and the held task stays.
    state.setPendingChange(late, first);
    EXPECT_TRUE(late->isCancelled());
    EXPECT_FALSE(current->isCancelled());
    EXPECT_TRUE(state.hasPendingChange());
    // The flush returns the pending place and also cancels the delayed task, which would otherwise
    // come due for a change already stored.
    EXPECT_EQ(state.flush(std::nullopt, second), State::Save{vienna});
    EXPECT_TRUE(current->isCancelled());
    EXPECT_FALSE(state.hasPendingChange());
    // Nothing pending any more: a flush without a token stores nothing.
    EXPECT_EQ(state.flush(std::nullopt, std::nullopt), std::nullopt);
    // A flush makes the click's token stale: its save registered late is cancelled.
    const State::Token third = state.click(munich);
    EXPECT_EQ(state.flush(std::nullopt, std::nullopt), State::Save{munich});
    const auto afterFlush = CancelToken::make();
    state.setPendingChange(afterFlush, third);
    EXPECT_TRUE(afterFlush->isCancelled());
    EXPECT_FALSE(state.hasPendingChange());
}

TEST(SpeciesSettingsStateTest, ObserversHearThePlaceAndPhaseButNotAPhaseThatStays) {
    State state(berlin);
    int places = 0, phases = 0;
    Observation watchPlace;
    Observation watchPhase;
    // Starts both observations anew, since each calls back for one change and is then spent. The
    // handles live outside the lambda so that they stay active after it returns.
    const auto track = [&] {
        watchPlace = Observation::track([&] { (void)state.deferred(); }, [&] { ++places; });
        watchPhase = Observation::track([&] { (void)state.phase(); }, [&] { ++phases; });
    };
    track();
    state.show(berlin);  // the same place and phase: nothing to tell
    EXPECT_EQ(places, 0);
    EXPECT_EQ(phases, 0);
    // A click changes the place and leaves the phase alone, so a view that reads just the phase is
    // not redrawn.
    state.click(munich);
    EXPECT_EQ(places, 1);
    EXPECT_EQ(phases, 0);
    track();
    // Starting a lookup is the opposite case: the phase changes and the place does not, so the
    // count of places stays at 1.
    ASSERT_TRUE(state.beginFinding());
    EXPECT_EQ(phases, 1);
    EXPECT_EQ(places, 1);
}

}  // namespace
