/*
 * Runs the place search against an HTTP server on the loopback interface and a main queue whose
 * time the tests move by hand. A query given to search is trimmed, encoded into the address
 * template and sent; the canned answer is parsed into candidates, and the outcome comes back
 * through the queue. The tests therefore have to run the queue before they look at outcomes. The
 * parsing and address tests call static functions directly and need neither server nor queue.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "TestSupport/LoopbackServer.hpp"
#include "VelkCore/Features/Places/PlaceSearchService.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;

// Canned answers; each request's query text (as sent) and the virtual time
// it went out at are recorded.
struct SearchServer {
    // Held by the handler while it records the query and builds the response, and by count().
    std::mutex lock;
    std::string answer = "[]";
    int status = 200;
    std::vector<std::string> queries;
    // Declared last, so it is destroyed first, while the members its handler uses still exist.
    test::LoopbackServer server{[this](httplib::Server& s) {
        s.Get("/search", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard guard(lock);
            // Keeps the raw, still encoded target from behind q= to its end, so the parameters
            // after the query are recorded too.
            queries.push_back(request.target.substr(request.target.find("q=") + 2));
            response.status = status;
            response.set_content(answer, "application/json");
        });
    }};

    std::string address() const { return server.url("/search?q={query}&format=jsonv2"); }
    std::size_t count() {
        std::lock_guard guard(lock);
        return queries.size();
    }
};

struct SearchFixture {
    SearchServer search;
    ManualMainQueue queue;
    PlaceSearchService service{{search.address(), true}, queue};
    std::vector<PlaceSearchOutcome> outcomes;

    void ask(std::string_view typed) {
        service.search(typed, [this](const PlaceSearchOutcome& outcome) { outcomes.push_back(outcome); });
    }
    // Outcomes arrive as queue work, so each poll runs what is pending before it counts them.
    bool waitFor(std::size_t count) {
        return test::eventually([&] {
            queue.runPending();
            return outcomes.size() >= count;
        });
    }
};

TEST(PlaceSearchAnswer, ReadsCandidatesInOrderWithTheirNames) {
    const auto found = PlaceSearchService::candidates(R"([
        {"lat": "59.9133", "lon": "10.7389", "name": "Oslo", "display_name": "Oslo, Norway"},
        {"lat": -33.5, "lon": 151.25, "name": "", "display_name": "Sydney, Australia"},
        {"lat": "1e1", "lon": "-0.5"}
    ])");
    // Coordinates may be numbers or numeric strings ("1e1" is 10). An empty name gives way to
    // display_name; with neither, the candidate has no name.
    const std::vector<PlaceCandidate> expected = {
        {"Oslo", 59.9133, 10.7389}, {"Sydney, Australia", -33.5, 151.25}, {std::nullopt, 10, -0.5}};
    EXPECT_EQ(found, expected);

    for (const char* malformed : {"", "{}", "[1]", R"([{"lat": "59,9", "lon": "10"}])", R"([{"lat": 1}])",
                                  R"([{"lat": true, "lon": 1}])", "[{\"lat\": 1, \"lon\": 2}"})
        EXPECT_TRUE(PlaceSearchService::candidates(malformed).empty()) << malformed;
}

TEST(PlaceSearchAnswer, EncodesTheQueryAndAcceptsOnlyHttpsTemplates) {
    EXPECT_EQ(PlaceSearchService::searchAddress("https://s.example/?q={query}&limit=10", "São Paulo"),
              "https://s.example/?q=S%C3%A3o%20Paulo&limit=10");
    // The characters ~ _ . - stay as they are, while & = / are encoded, so typed text can't add a
    // parameter of its own.
    EXPECT_EQ(PlaceSearchService::searchAddress("https://s.example/?q={query}", "a&b=c/~d_e.f-g"),
              "https://s.example/?q=a%26b%3Dc%2F~d_e.f-g");
    EXPECT_TRUE(PlaceSearchService::acceptsAddress("https://s.example/search?q={query}", false));
    EXPECT_FALSE(PlaceSearchService::acceptsAddress("http://s.example/search?q={query}", false));
    EXPECT_FALSE(PlaceSearchService::acceptsAddress("https://s.example/search?q={query}{query}", false));
    EXPECT_FALSE(PlaceSearchService::acceptsAddress("https://s.example/search?q={q}", false));
}

TEST(PlaceSearchRequests, SendsTheEncodedQueryAndDeliversTheOutcome) {
    SearchFixture f;
    f.search.answer = R"([{"lat": "59.9133", "lon": "190.5", "name": "São Paulo"}])";
    f.ask("  São Paulo \n");
    ASSERT_TRUE(f.waitFor(1));
    EXPECT_EQ(f.search.queries, std::vector<std::string>{"S%C3%A3o%20Paulo&format=jsonv2"});
    EXPECT_EQ(f.outcomes[0], (PlaceSearchOutcome{GeoPoint::make(59.9133, -169.5), "Found São Paulo."}));
    f.search.answer = R"([{"lat": 1, "lon": 2, "display_name": "First"}, {"lat": "3", "lon": "4"}])";
    // fetch returns the candidates directly, without a callback, and makes the second request
    // counted below.
    EXPECT_EQ(f.service.fetch("Oslo"),
              (std::vector<PlaceCandidate>{{"First", 1, 2}, {std::nullopt, 3, 4}}));
    f.ask(" \n ");  // no query: nothing is sent
    // Moves past the one-second spacing, so that a request merely held back would show up in the
    // count.
    f.queue.advance(2s);
    EXPECT_EQ(f.search.count(), 2u);
}

TEST(PlaceSearchRequests, ASecondSearchWithinASecondWaitsForIt) {
    SearchFixture f;
    f.ask("Oslo");
    ASSERT_TRUE(f.waitFor(1));
    f.queue.advance(300ms);
    f.ask("Bergen");
    // 300 + 699 ms is one millisecond short of the second, so the request is still held.
    f.queue.advance(699ms);
    EXPECT_EQ(f.search.count(), 1u);
    f.queue.advance(1ms);  // 1.0 s after the first
    ASSERT_TRUE(f.waitFor(2));
    EXPECT_EQ(f.search.count(), 2u);
    EXPECT_EQ(f.outcomes[1].note, "Nothing found for \u201CBergen\u201D.");
}

// A valid answer of exactly `size` bytes naming Far.
std::string answerOfSize(std::size_t size) {
    const std::string entry = R"({"lat": 1, "lon": 2, "name": "Far"})";
    // Spaces inside the brackets don't change the JSON. The entry has 35 characters, so size 100
    // takes 100 - 2 - 35 = 63 spaces; size must be at least 37, or the unsigned subtraction wraps.
    return "[" + std::string(size - 2 - entry.size(), ' ') + entry + "]";
}

// A request that failed is not an empty answer: the note says the search
// could not be reached, not that nothing was found.
TEST(PlaceSearchRequests, FailedOrOversizedAnswersAreNoCandidates) {
    struct Case {
        const char* name;
        std::string answer;
        std::optional<std::string> note;
        int status = 200;
    };
    const std::string unreachable = "The place search could not be reached.";
    // An answer of exactly the limit is read; one byte more counts as unreachable. A body that
    // isn't JSON but came with status 200 reads as nothing found, while status 503 outweighs a
    // valid body.
    const std::vector<Case> cases = {
        {"256 KiB", answerOfSize(PlaceSearchService::answerLimit), "Found Far."},
        {"256 KiB + 1", answerOfSize(PlaceSearchService::answerLimit + 1), unreachable},
        {"not JSON", "<html>busy</html>", "Nothing found for \u201COslo\u201D."},
        {"empty", "[]", "Nothing found for \u201COslo\u201D."},
        {"refused", "[]", unreachable, 503},
    };
    for (const Case& c : cases) {
        // A new fixture per case, so no search has to wait for the spacing after the one before.
        SearchFixture f;
        f.search.answer = c.answer;
        f.search.status = c.status;
        f.ask("Oslo");
        ASSERT_TRUE(f.waitFor(1)) << c.name;
        EXPECT_EQ(f.outcomes[0].note, c.note) << c.name;
    }
}

TEST(PlaceSearchRequests, WithoutAnAddressNothingIsSent) {
    SearchServer search;
    ManualMainQueue queue;
    PlaceSearchService service({std::nullopt, true}, queue);
    std::vector<PlaceSearchOutcome> outcomes;
    service.search("Oslo", [&](const PlaceSearchOutcome& outcome) { outcomes.push_back(outcome); });
    queue.advance(2s);
    EXPECT_FALSE(service.isOn());
    // The caller still gets its one outcome, without a point.
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].point, std::nullopt);
    EXPECT_EQ(search.count(), 0u);
}

}  // namespace
}  // namespace velk
