/*
 * Drives a SoundSearchState through sequences of begin, succeed, fail and invalidate, and compares
 * everything it exposes once the last step is done. The scores carry the query they came from,
 * apart from the current query, because a running or failed search goes on showing the last
 * success. One table holds the transitions, and a second test settles which characters trimming
 * removes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "VelkCore/Features/Search/SoundSearchState.hpp"

using namespace velk;

namespace {

const RowScores windScores({1, 2}, {0.4f, 0.9f});
const RowScores rainScores({3}, {0.7f});

// scoresQuery names the search the scores came from and query the one asked for last. They differ
// while a new search runs or after it failed: "wind" against "rain".
struct Shown {
    bool running;
    std::vector<float> scores;
    std::string scoresQuery;
    std::optional<std::string> problem;
    std::optional<std::string> query;
};

void expectShows(const SoundSearchState& state, const Shown& shown) {
    EXPECT_EQ(state.isRunning(), shown.running);
    EXPECT_EQ(state.scores().values, shown.scores);
    EXPECT_EQ(state.scoresQuery(), shown.scoresQuery);
    EXPECT_EQ(state.problem(), shown.problem);
    EXPECT_EQ(state.query(), shown.query);
}

TEST(SoundSearchStateTest, TransitionsKeepTheLastGoodScoresOnShow) {
    using Step = std::function<void(SoundSearchState&)>;
    // Succeeds with no begin before it, so the cases also rely on a success being accepted from
    // idle.
    const Step windDone = [](SoundSearchState& s) { s.succeed("wind", windScores); };
    const Step beginRain = [](SoundSearchState& s) { s.begin("  rain\t"); };
    // Padded differently from beginRain, yet both must come out as "rain": begin and fail trim
    // their query alike.
    const Step failRain = [](SoundSearchState& s) { s.fail(" rain ", "Search could not run: x. The list still shows the last search."); };
    const Step blank = [](SoundSearchState& s) { s.begin(" \t "); };
    const std::string message = "Search could not run: x. The list still shows the last search.";
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Shown shown;
    };
    const std::vector<Case> cases{
        {"idle at first", {}, {false, {}, "", std::nullopt, std::nullopt}},
        {"rain after wind shows wind's scores", {windDone, beginRain}, {true, {0.4f, 0.9f}, "wind", std::nullopt, "rain"}},
        {"running from idle has nothing to show", {beginRain}, {true, {}, "", std::nullopt, "rain"}},
        {"a failure keeps the previous results", {windDone, beginRain, failRain},
         {false, {0.4f, 0.9f}, "wind", message, "rain"}},
        {"a later begin keeps them again", {windDone, beginRain, failRain, beginRain},
         {true, {0.4f, 0.9f}, "wind", std::nullopt, "rain"}},
        {"a new begin while running keeps them too", {windDone, beginRain, beginRain},
         {true, {0.4f, 0.9f}, "wind", std::nullopt, "rain"}},
        {"fail from idle has no previous results", {failRain}, {false, {}, "", message, "rain"}},
        {"succeed replaces results of another query",
         {windDone, beginRain, [](SoundSearchState& s) { s.succeed(" rain\t", rainScores); }},
         {false, {0.7f}, "rain", std::nullopt, "rain"}},
        {"a blank query from ready is idle", {windDone, blank}, {false, {}, "", std::nullopt, std::nullopt}},
        {"a blank query from running is idle", {windDone, beginRain, blank}, {false, {}, "", std::nullopt, std::nullopt}},
        {"a blank query from failed is idle", {windDone, failRain, blank}, {false, {}, "", std::nullopt, std::nullopt}},
        {"invalidate is idle", {windDone, [](SoundSearchState& s) { s.invalidate(); }},
         {false, {}, "", std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state for each case, so that no case depends on the ones before it.
        SoundSearchState state;
        for (const auto& step : c.steps) step(state);
        expectShows(state, c.shown);
    }
}

TEST(SoundSearchStateTest, LineBreaksAreNotTrimmed) {
    SoundSearchState state;
    state.begin(" rain\n");
    EXPECT_EQ(state.query(), "rain\n");
    // A lone line break counts as text and starts a search, where spaces and tabs alone would have
    // led to idle.
    state.begin("\n");
    EXPECT_TRUE(state.isRunning());
}

}  // namespace
