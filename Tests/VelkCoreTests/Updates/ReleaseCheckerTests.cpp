/*
 * Tests how an update is chosen from a signed feed and how a failed check is reported. The first
 * fixture signs feeds with its own key and hands them straight to `ReleaseChecker::update`,
 * without a network. The second builds a whole checker that trusts the same key and runs `latest`
 * against a loopback server or a transport that answers from memory. Outcomes are told apart by
 * error case, exception type and logged line, since a refused feed, a dead connection and a
 * cancelled check must not be confused.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../Support/Network/DownloadTestSupport.hpp"
#include "ReleaseFeedFixtures.hpp"
#include "TestSupport/LoggedLines.hpp"
#include "VelkCore/Features/Updates/ReleaseChecker.hpp"
#include "VelkCore/Support/Network/HTTPTransport.hpp"

namespace velk {
namespace {

using test::releaseBase;
using test::releaseEntry;
using CheckCase = ReleaseCheckError::Case;

// Only for tags that `fromTag` can parse: the optional is dereferenced without a check.
ReleaseVersion tagged(const char* tag) { return *ReleaseVersion::fromTag(tag); }

class ReleaseCheckerTest : public ::testing::Test {
protected:
    test::FeedSigner signer;
    // Passed along with an empty list of post-quantum keys. Feeds are still accepted that way in
    // these tests, so the signature for `signer.publicKey` is enough here.
    test::StandInPostQuantum unavailable{false};

    // The decision for a feed of these entries, as the program makes it.
    std::optional<ReleaseUpdate> offered(const std::vector<ReleaseFeedEntry>& entries, const char* installed,
                                         ReleaseChannel channel = ReleaseChannel::stable,
                                         SystemVersion system = {2, 36, 0}) const {
        // The status is fixed at 200 and the feed is signed with the key that is passed in, so the
        // result depends on the entries, the installed version, the channel and the system.
        return ReleaseChecker::update(signer.signedFeed(ReleaseFeed{entries}), 200, tagged(installed), channel,
                                      signer.publicKey, {}, system, ProductIdentity::installable(), unavailable,
                                      releaseBase);
    }
    std::optional<std::string> offeredTag(const std::vector<ReleaseFeedEntry>& entries, const char* installed,
                                          ReleaseChannel channel = ReleaseChannel::stable,
                                          SystemVersion system = {2, 36, 0}) const {
        // An empty result means that no update is offered; a refused feed still leaves as an
        // exception.
        const auto update = offered(entries, installed, channel, system);
        return update ? std::optional(update->tag) : std::nullopt;
    }
};

TEST_F(ReleaseCheckerTest, OffersTheNewestBuildOfTheChannel) {
    // One feed serves both channels. A stable install at v1.4.0 gets v1.5.0 although the beta
    // v2.0.0 is higher, a beta install gets v2.0.0, and a beta install already at v2.0.0 gets
    // nothing, because an equal version is not an update.
    const std::vector<ReleaseFeedEntry> feed{releaseEntry("v2.0.0", ReleaseChannel::beta), releaseEntry("v1.5.0")};
    EXPECT_EQ(offeredTag(feed, "v1.4.0"), "v1.5.0");
    EXPECT_EQ(offeredTag(feed, "v1.4.0", ReleaseChannel::beta), "v2.0.0");
    EXPECT_EQ(offeredTag(feed, "v2.0.0", ReleaseChannel::beta), std::nullopt);

    const auto update = offered(feed, "v1.4.0");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->version, tagged("v1.5.0"));
    EXPECT_EQ(update->releaseNotes, "Notes of v1.5.0");
    // The address, hash and size must all come from the chosen entry, which is the second in the
    // feed.
    EXPECT_EQ(update->download, (ReleaseDownload{feed[1].download, feed[1].sha256, feed[1].size}));
    EXPECT_EQ(update->channel, ReleaseChannel::stable);
}

TEST_F(ReleaseCheckerTest, BuildNumbersDecideBetweenEqualVersions) {
    EXPECT_EQ(offeredTag({releaseEntry("v1.4.0-build.13")}, "v1.4.0-build.12"), "v1.4.0-build.13");
    // Neither entry beats the installed build 12: one is equal to it, and v1.4.0 without a build
    // number does not count as newer.
    EXPECT_EQ(offeredTag({releaseEntry("v1.4.0-build.12"), releaseEntry("v1.4.0")}, "v1.4.0-build.12"), std::nullopt);
    // Two equal tags: the first in the feed.
    ReleaseFeedEntry first = releaseEntry("v1.5.0");
    ReleaseFeedEntry second = releaseEntry("v1.5.0");
    // With equal tags, only the differing hash shows which of the two entries was taken.
    second.sha256 = std::string(64, 'b');
    EXPECT_EQ(offered({first, second}, "v1.4.0")->download.sha256, first.sha256);
}

TEST_F(ReleaseCheckerTest, BuildsForANewerCLibraryAreSkipped) {
    // The system is 2.36.0, so a minimum of 2.36.1 is already too new, while 2.36 counts the same
    // as 2.36.0. A minimum that cannot be read, "two", only skips its entry; it does not raise an
    // error as a malformed size does.
    for (const auto& [minimum, offeredThere] : std::vector<std::pair<std::string, bool>>{
             {"2.37", false}, {"2.36.1", false}, {"2.36.0", true}, {"2.36", true}, {"2.17", true}, {"two", false}}) {
        EXPECT_EQ(offeredTag({releaseEntry("v1.5.0", ReleaseChannel::stable, minimum)}, "v1.4.0").has_value(),
                  offeredThere)
            << minimum;
    }
}

TEST_F(ReleaseCheckerTest, AMalformedEntryWithholdsEveryUpdate) {
    ReleaseFeedEntry broken = releaseEntry("v2.0.0", ReleaseChannel::beta);
    // A size of 0 makes the entry malformed. It belongs to the beta channel and could not be
    // offered to this stable install anyway, yet the whole feed is refused and the sound v1.5.0 is
    // withheld too.
    broken.size = 0;
    try {
        offered({releaseEntry("v1.5.0"), broken}, "v1.4.0");
        FAIL() << "a malformed beta entry was passed over";
    } catch (const ReleaseCheckError& error) {
        EXPECT_EQ(error.errorCase(), CheckCase::invalidRelease);
    }
}

TEST_F(ReleaseCheckerTest, StatusesOtherThanOKAreTheirOwnSentences) {
    struct StatusCase {
        int status;
        CheckCase expected;
        const char* sentence;
    };
    // The body is the same unreadable text each time. With 404 and 500 the status decides the
    // error; only with 200 is the body to blame, which gives `invalidRelease`.
    const StatusCase cases[] = {
        {404, CheckCase::noPublicRelease, "No public Tessmere release is available yet."},
        {500, CheckCase::requestFailed, "The update server could not be reached. Try again later."},
        {200, CheckCase::invalidRelease, "The list of updates could not be verified, so no update was offered."},
    };
    for (const auto& c : cases) {
        try {
            ReleaseChecker::update("not a feed", c.status, tagged("v1.4.0"), ReleaseChannel::stable, signer.publicKey,
                                   {}, {2, 36, 0}, ProductIdentity::installable(), unavailable, releaseBase);
            ADD_FAILURE() << c.status;
        } catch (const ReleaseCheckError& error) {
            EXPECT_EQ(error.errorCase(), c.expected);
            EXPECT_STREQ(error.what(), c.sentence);
        }
    }
}

// A transport that answers from memory in chunks and records what it was
// asked and how much of the body the reader took.
class ChunkedTransport final : public HTTPTransport {
public:
    int status = 200;
    std::string body;
    std::size_t chunk = 64 * 1024;
    std::vector<HTTPRequest> requests;
    std::size_t delivered = 0;

    void perform(const HTTPRequest& request, HTTPResponseHandler& handler, const CancelToken*) override {
        // Recorded before anything is answered, so an empty list proves that no request was made.
        requests.push_back(request);
        // A handler that returns false wants no more, here and for each chunk below.
        if (!handler.response(status, -1)) return;
        for (std::size_t at = 0; at < body.size(); at += chunk) {
            const std::size_t count = std::min(chunk, body.size() - at);
            // Counted before the handler answers, so the total includes the chunk at which the
            // reader stops.
            delivered += count;
            if (!handler.data({reinterpret_cast<const std::uint8_t*>(body.data() + at), count})) return;
        }
    }
};

class ReleaseCheckTest : public ReleaseCheckerTest {
protected:
    // The checker is returned by value but points at the fixture's `unavailable`, so it must not
    // outlive the test. `feedURL` is left alone: tests with a server set it, and the others rely
    // on the address made from `base`.
    ReleaseChecker checker() {
        ReleaseChecker made;
        made.base = releaseBase;
        made.key = signer.publicKey;
        made.postQuantumKeys = {};
        made.postQuantum = &unavailable;
        made.system = {2, 36, 0};
        made.allowLocal = true;
        return made;
    }
    // The failure of one check, and what it logged in the updates category.
    std::pair<std::optional<CheckCase>, std::vector<std::string>> failing(const ReleaseChecker& made) {
        std::optional<CheckCase> failure;
        const auto lines = test::linesLoggedDuring([&] {
            try {
                made.latest(tagged("v1.4.0"), ReleaseChannel::stable);
            } catch (const ReleaseCheckError& error) {
                failure = error.errorCase();
            }
        });
        std::vector<std::string> logged;
        for (const auto& line : lines) {
            // Lines of other categories are dropped, because the tests compare the whole list
            // exactly.
            if (line.category == "updates") logged.push_back(line.level + " " + line.message);
        }
        return {failure, logged};
    }
};

TEST_F(ReleaseCheckTest, AsksTheServerOnceAndLogsTheOutcome) {
    const std::string feed = signer.signedFeed(ReleaseFeed{{releaseEntry("v1.5.0")}});
    // The server's handlers hold references to `feed` and `agents`, so both are declared before
    // the server and destroyed after it.
    std::vector<std::string> agents;
    test::LoopbackServer server([&](httplib::Server& s) {
        s.Get("/release-feed.json", [&](const httplib::Request& req, httplib::Response& res) {
            agents.push_back(req.get_header_value("User-Agent"));
            res.set_content(feed, "application/json");
        });
        s.Get("/current.json", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(signer.signedFeed(ReleaseFeed{{releaseEntry("v1.4.0")}}), "application/json");
        });
        s.Get("/missing.json", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        s.Get("/broken.json", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
        s.Get("/huge.json", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(10'000'000, ' '), "application/json");
        });
        s.Get("/moved.json", [&](const httplib::Request&, httplib::Response& res) {
            // The redirect must not be followed: the expected log names HTTP 302 itself, which a
            // request to the new address would not produce.
            res.set_redirect("http://127.0.0.1:1/release-feed.json", 302);
        });
    });
    ReleaseChecker made = checker();
    made.feedURL = server.url("/release-feed.json");
    std::optional<ReleaseUpdate> found;
    const auto lines = test::linesLoggedDuring([&] { found = made.latest(tagged("v1.4.0-build.9"), ReleaseChannel::stable); });
    ASSERT_TRUE(found);
    EXPECT_EQ(found->tag, "v1.5.0");
    // A list of exactly one entry shows that the feed was asked for once. The agent carries the
    // version without its build number: v1.4.0-build.9 becomes 1.4.0.
    EXPECT_EQ(agents, std::vector<std::string>{"Tessmere/1.4.0"});
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().message, "Checked the signed feed: found v1.5.0");

    made.feedURL = server.url("/current.json");
    const auto upToDate = test::linesLoggedDuring([&] { EXPECT_FALSE(made.latest(tagged("v1.4.0"), ReleaseChannel::stable)); });
    ASSERT_FALSE(upToDate.empty());
    EXPECT_EQ(upToDate.back().message, "Checked the signed feed: up to date");

    struct FailureCase {
        const char* path;
        CheckCase expected;
        const char* logged;
    };
    // The log gives the HTTP status and not the error case. An oversized body therefore appears as
    // a failure with HTTP 200, since the request itself succeeded.
    const FailureCase cases[] = {
        {"/missing.json", CheckCase::noPublicRelease, "error Signed feed check failed with HTTP 404"},
        {"/broken.json", CheckCase::requestFailed, "error Signed feed check failed with HTTP 500"},
        {"/moved.json", CheckCase::requestFailed, "error Signed feed check failed with HTTP 302"},
        {"/huge.json", CheckCase::invalidRelease, "error Signed feed check failed with HTTP 200"},
    };
    for (const auto& c : cases) {
        made.feedURL = server.url(c.path);
        const auto [failure, logged] = failing(made);
        EXPECT_EQ(failure, c.expected) << c.path;
        EXPECT_EQ(logged, std::vector<std::string>{c.logged}) << c.path;
    }
}

TEST_F(ReleaseCheckTest, AnUnreachableServerFailsWithTheTransportsOwnSentence) {
    std::string url;
    {
        // The server lives only in this block. Once it is gone the address still has the right
        // form, but nothing listens on its port.
        test::LoopbackServer server([](httplib::Server&) {});
        url = server.url("/release-feed.json");
    }
    ReleaseChecker made = checker();
    made.feedURL = url;
    try {
        made.latest(tagged("v1.4.0"), ReleaseChannel::stable);
        FAIL() << "a closed port answered";
    } catch (const TransportFailure& error) {
        // The transport's exception comes out of `latest` unchanged, so its text must differ from
        // the general sentence used for a bad HTTP status.
        EXPECT_NE(std::string(error.what()), ReleaseCheckError(CheckCase::requestFailed).what());
        EXPECT_FALSE(std::string(error.what()).empty());
    }
}

TEST_F(ReleaseCheckTest, ALongBodyIsCutOneBytePastTheLimit) {
    ChunkedTransport transport;
    transport.body = std::string(10'000'000, ' ');
    // Small chunks show closely where reading stops. The expected 263,000 bytes are 263 chunks:
    // 262,000 bytes were still within the limit and the next 1,000 crossed it, so almost all of
    // the 10,000,000 bytes are never delivered.
    transport.chunk = 1000;
    ReleaseChecker made = checker();
    made.transport = &transport;
    const auto [failure, logged] = failing(made);
    EXPECT_EQ(failure, CheckCase::invalidRelease);
    EXPECT_EQ(logged, std::vector<std::string>{"error Signed feed check failed with HTTP 200"});
    // The reader stopped in the chunk that crossed the limit.
    EXPECT_EQ(transport.delivered, 263'000u);
    // An oversized answer is not asked for a second time.
    ASSERT_EQ(transport.requests.size(), 1u);
    EXPECT_EQ(transport.requests[0].url, releaseBase + "/release-feed.json");
    EXPECT_EQ(transport.requests[0].idleTimeout, std::chrono::seconds(20));
    EXPECT_EQ(transport.requests[0].method, "GET");
}

// Cancels the check while its request runs.
class CancellingTransport final : public HTTPTransport {
public:
    // Keeps a reference, so the token must outlive the transport.
    explicit CancellingTransport(CancelToken& token) : token_(token) {}
    void perform(const HTTPRequest&, HTTPResponseHandler& handler, const CancelToken*) override {
        // The 404 is delivered before the cancellation. Judged by its status, this check would end
        // as `noPublicRelease`, so the test shows that `latest` looks at the token after the
        // request and lets cancellation win.
        handler.response(404, 0);
        token_.cancel();
    }

private:
    CancelToken& token_;
};

TEST_F(ReleaseCheckTest, ACheckCancelledDuringTheRequestEndsAsCancelled) {
    // The transport and `latest` share this one token; that is how a cancellation during the
    // request reaches the check.
    CancelToken token;
    CancellingTransport transport(token);
    ReleaseChecker made = checker();
    made.transport = &transport;
    EXPECT_THROW(made.latest(tagged("v1.4.0"), ReleaseChannel::stable, &token), CancellationError);
}

TEST_F(ReleaseCheckTest, NoTrustedKeyMeansNoRequest) {
    ChunkedTransport transport;
    ReleaseChecker made = checker();
    made.transport = &transport;
    // With no key a feed could not be verified, so the check fails before it asks the server, and
    // with the same case as a feed that fails verification.
    made.key = std::nullopt;
    EXPECT_EQ(failing(made).first, CheckCase::invalidRelease);
    EXPECT_TRUE(transport.requests.empty());
    // Without an HTTP response there is nothing to log.
    made.key = signer.publicKey;
    // A status of 0 means that no HTTP response came. The key is set again first, as the check
    // would otherwise stop before reaching the transport. The result is `requestFailed`, as for a
    // 500, but without a log line.
    transport.status = 0;
    const auto [failure, logged] = failing(made);
    EXPECT_EQ(failure, CheckCase::requestFailed);
    EXPECT_TRUE(logged.empty());
}

}  // namespace
}  // namespace velk
