// Sending one batch of labels to a loopback server, and when to ask.

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "TestSupport/LoggedLines.hpp"
#include "TestSupport/LoopbackServer.hpp"
#include "VelkCore/Features/App/Contribution/ContributionPrompt.hpp"
#include "VelkCore/Features/App/Contribution/ContributionUploader.hpp"
#include "VelkCore/Features/App/Contribution/ModelContribution.hpp"
#include "VelkCore/Support/Network/HTTPTransport.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

namespace velk::test::contribution {
namespace {

// The smallest useful batch, with one row. The header test relies on its 1.4.0 turning up in the
// User-Agent.
ContributionBatch smallBatch() {
    return ContributionBatch{1,         "1.4.0", "laion-clap-htsat-v2", "cat-v19", "mood-v1", 1,
                             {ContributionRow({0, 0, 128, 63}, "Kick")}};
}

// What the server answers and what it saw.
class ContributionService {
public:
    ContributionService()
        : server_([this](httplib::Server& s) {
              s.Post("/v1/contributions", [this](const httplib::Request& request, httplib::Response& response) {
                  // Handlers run on the server's thread, so the list of requests is guarded. The
                  // request is stored before the answer is filled in, so a test that has its
                  // answer also finds the request in the list.
                  std::lock_guard guard(lock_);
                  seen.push_back(request);
                  response.status = status;
                  // Left out when empty, so ordinary answers carry no redirect target.
                  if (!location.empty()) response.set_header("Location", location);
                  response.set_content(body, "application/json");
              });
              // A client that follows a 302 may repeat the POST or switch to GET, so both are
              // counted.
              s.Post("/elsewhere", [this](const httplib::Request&, httplib::Response&) { ++redirectedTo; });
              s.Get("/elsewhere", [this](const httplib::Request&, httplib::Response&) { ++redirectedTo; });
          }) {}

    std::string url() const { return server_.url("/v1/contributions"); }
    std::string elsewhere() const { return server_.url("/elsewhere"); }
    void stop() { server_.stop(); }
    // Returns a copy made under the lock, which the caller can read while the server keeps
    // running.
    std::vector<httplib::Request> requests() {
        std::lock_guard guard(lock_);
        return seen;
    }

    // Set before a request, read by the server's thread during it.
    int status = 200;
    std::string body;
    std::string location;
    // Raised on the server's thread and read by the test, hence atomic.
    std::atomic<int> redirectedTo{0};

private:
    std::mutex lock_;
    std::vector<httplib::Request> seen;
    // Members are built in declaration order and destroyed in reverse. Coming last, the server
    // starts after the lock, the list and the answer fields exist, and goes away before they do.
    LoopbackServer server_;
};

using Outcome = std::variant<ContributionUploadResult, std::string>;

// Folds a result or an error sentence into one value, so a table can compare either with a single
// check. Other exception types are not caught and fail the test.
Outcome uploadTo(const std::string& url, const ContributionBatch& batch = smallBatch(),
                 HTTPTransport& transport = HTTPTransport::live()) {
    try {
        return ContributionUploader::upload(batch, url, transport);
    } catch (const ContributionUploadError& error) {
        return std::string(error.what());
    }
}

TEST(ContributionUploaderTest, TheServiceAnswerBecomesCountsOrASentence) {
    ContributionService service;
    struct Case {
        int status;
        std::string body;
        Outcome outcome;
    };
    // Well-formed JSON with both counts, but more than 70,000 bytes long. The upload still
    // succeeds, yet its counts are expected as zero, so an answer of this size is not read for
    // them.
    const std::string longAnswer =
        R"({"accepted": 3, "duplicates": 1, "padding": ")" + std::string(70'000, 'x') + R"("})";
    // The status decides first: a 404 with perfect counts is still a refusal, and a 2xx succeeds
    // whatever its body says. Counts are taken when both are present as whole numbers; if accepted
    // stands alone or is 2.5, both become zero. A negative count is raised to zero by itself, so 3
    // and -1 give 3 and 0.
    const std::vector<Case> cases = {
        {200, R"({"accepted": 3, "duplicates": -1})", ContributionUploadResult(3, 0)},
        {201, R"({"accepted": 3, "duplicates": 2})", ContributionUploadResult(3, 2)},
        {200, "", ContributionUploadResult(0, 0)},
        {202, "thanks", ContributionUploadResult(0, 0)},
        {200, R"({"accepted": 3})", ContributionUploadResult(0, 0)},
        {200, R"({"accepted": 2.5, "duplicates": 1})", ContributionUploadResult(0, 0)},
        {200, longAnswer, ContributionUploadResult(0, 0)},
        {400, "", std::string("The labels could not be prepared for sharing. Nothing was sent.")},
        {413, "", std::string("There are too many labels to share at once. Try again after changing a few.")},
        {429, "", std::string("The sharing server has had too many shares from your network. Try again in an hour.")},
        {500, "", std::string("The sharing server refused the labels (error 500). Nothing was sent.")},
        {404, R"({"accepted": 3, "duplicates": 0})",
         std::string("The sharing server refused the labels (error 404). Nothing was sent.")},
    };
    for (const Case& c : cases) {
        service.status = c.status;
        service.body = c.body;
        EXPECT_EQ(uploadTo(service.url()), c.outcome) << c.status << " " << c.body.substr(0, 40);
    }
    // One request per case shows that refusals, including 429 and 500, are not retried.
    EXPECT_EQ(service.requests().size(), cases.size());
}

TEST(ContributionUploaderTest, TheServerSeesTheBatchAndTheProductHeaders) {
    ContributionService service;
    service.body = R"({"accepted": 1, "duplicates": 0})";
    const ContributionBatch batch = smallBatch();
    // Stops the test here if the upload failed, since the checks below need a request to look at.
    ASSERT_EQ(uploadTo(service.url(), batch), Outcome(ContributionUploadResult(1, 0)));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].get_header_value("User-Agent"), "Tessmere/1.4.0");
    EXPECT_EQ(requests[0].get_header_value("X-Product"), "tessmere");
    EXPECT_FALSE(requests[0].has_header("Cookie"));
    // Decodes the body and compares batches, so the check does not depend on how the JSON is laid
    // out.
    EXPECT_EQ(ModelContribution::decoded(requests[0].body), batch);
}

TEST(ContributionUploaderTest, ARedirectIsRefusedWithItsCodeAndNeverFollowed) {
    ContributionService service;
    service.status = 302;
    service.location = service.elsewhere();
    EXPECT_EQ(uploadTo(service.url()),
              Outcome(std::string("The sharing server refused the labels (error 302). Nothing was sent.")));
    // Calls upload directly because uploadTo keeps just the sentence, while this compares the
    // error value with its code. Without the added failure, a call that throws nothing would pass
    // unnoticed.
    try {
        ContributionUploader::upload(smallBatch(), service.url(), HTTPTransport::live());
        ADD_FAILURE() << "no error";
    } catch (const ContributionUploadError& error) {
        EXPECT_EQ(error, ContributionUploadError::rejected(302));
    }
    // Covers both uploads above, as the counter is not reset between them.
    EXPECT_EQ(service.redirectedTo, 0);
}

TEST(ContributionUploaderTest, AServerThatIsGoneIsUnreachable) {
    ContributionService service;
    // Taken while the server still runs, so the address is one that did answer before stop.
    const std::string url = service.url();
    service.stop();
    const auto lines = linesLoggedDuring([&] {
        EXPECT_EQ(uploadTo(url), Outcome(std::string("Nothing was shared. Check your connection and try again.")));
    });
    // Calling back() on an empty vector is undefined, so the test has to end here if nothing was
    // logged.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().category, "contributions");
    EXPECT_EQ(lines.back().level, "error");
    EXPECT_EQ(lines.back().message, "Sharing labels failed: the server could not be reached");
}

TEST(ContributionUploaderTest, EachAnswerIsLoggedWithItsStatus) {
    ContributionService service;
    auto lines = linesLoggedDuring([&] { uploadTo(service.url()); });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().level, "info");
    EXPECT_EQ(lines.back().message, "Shared a batch of labels: HTTP 200");
    // The same server now refuses, so the second upload must log an error where the first logged
    // plain information.
    service.status = 500;
    lines = linesLoggedDuring([&] { uploadTo(service.url()); });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().category, "contributions");
    EXPECT_EQ(lines.back().level, "error");
    EXPECT_EQ(lines.back().message, "Sharing labels failed: HTTP 500");
}

// Answers 200 to whatever it is asked, and remembers the addresses.
class RecordingTransport final : public HTTPTransport {
public:
    // Reports a status and no body, which upload turns into zero counts as it does for an empty
    // answer. The address is noted first, so an empty list proves that the transport was not used.
    void perform(const HTTPRequest& request, HTTPResponseHandler& handler, const CancelToken*) override {
        asked.push_back(request.url);
        handler.response(200, -1);
    }
    std::vector<std::string> asked;
};

TEST(ContributionUploaderTest, LabelsLeaveThisMachineOnlyEncryptedAndOnlyWhenTheyEncode) {
    RecordingTransport transport;
    const std::string unreachable = "Nothing was shared. Check your connection and try again.";
    // Plain http to another host, other schemes and text that is no address are all turned away
    // before the transport is asked. The caller gets the same sentence as for a server that cannot
    // be reached.
    for (const std::string url : {"http://labels.example.org/v1/contributions", "file:///tmp/labels",
                                  "ftp://labels.example.org/", "not an address", ""})
        EXPECT_EQ(uploadTo(url, smallBatch(), transport), Outcome(unreachable)) << url;
    EXPECT_TRUE(transport.asked.empty());

    ContributionBatch unencodable = smallBatch();
    // JSON has no form for NaN, so encoding this batch fails. The address is a valid https one,
    // which leaves the batch as the sole reason for the refusal.
    unencodable.rows[0].categoryConfidence = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(uploadTo("https://labels.example.org/v1/contributions", unencodable, transport),
              Outcome(std::string("The labels could not be prepared for sharing. Nothing was sent.")));
    EXPECT_TRUE(transport.asked.empty());

    // The same address with a batch that encodes does get through, so the empty lists above come
    // from the refusals and not from a recorder that misses calls.
    EXPECT_EQ(uploadTo("https://labels.example.org/v1/contributions", smallBatch(), transport),
              Outcome(ContributionUploadResult(0, 0)));
    EXPECT_EQ(transport.asked, std::vector<std::string>{"https://labels.example.org/v1/contributions"});
}

TEST(ContributionUploadResultTest, CountsAreNeverNegativeAndTheTotalNeverOverflows) {
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    // Negative counts become zero when the result is built, so they cannot lower the total later.
    EXPECT_EQ(ContributionUploadResult(-4, 2), ContributionUploadResult(0, 2));
    EXPECT_EQ(ContributionUploadResult(3, -1).total(), 3);
    // The sum stops at the largest 64-bit value, since signed overflow is undefined in C++. The
    // next case reaches that same value exactly, without needing the limit.
    EXPECT_EQ(ContributionUploadResult(most, 1).total(), most);
    EXPECT_EQ(ContributionUploadResult(most - 1, 1).total(), most);
    EXPECT_EQ(ContributionUploadError::rejected(500), ContributionUploadError::rejected(500));
    // Two rejections are equal only if their status codes match, which the redirect test relies
    // on.
    EXPECT_FALSE(ContributionUploadError::rejected(500) == ContributionUploadError::rejected(502));
    EXPECT_FALSE(ContributionUploadError::busy() == ContributionUploadError::tooLarge());
}

TEST(ContributionPromptTest, AsksOnceWhenEnoughLabelsWaitAndSharingIsOff) {
    struct Case {
        std::int64_t eligible;
        bool enabled;
        bool shown;
        bool asks;
    };
    // The limit is 20 waiting labels and includes 20 itself: 19 does not ask, 20 does. Sharing
    // that is already on, or a prompt already shown, each prevents the question however many
    // labels wait.
    for (const Case& c : std::vector<Case>{{19, false, false, false},
                                           {20, false, false, true},
                                           {5000, false, false, true},
                                           {20, true, false, false},
                                           {20, false, true, false},
                                           {5000, true, true, false}}) {
        EXPECT_EQ(ContributionPrompt::shouldAsk(c.eligible, c.enabled, c.shown), c.asks) << c.eligible;
        // Runs the same case through the overload that reads the flag from preferences. The store
        // is new for each case, so an absent flag has to count as not shown.
        InMemoryPreferences defaults;
        if (c.shown) ContributionPrompt::rememberShown(defaults);
        EXPECT_EQ(ContributionPrompt::shouldAsk(c.eligible, c.enabled, defaults), c.asks) << c.eligible;
    }
    InMemoryPreferences defaults;
    ContributionPrompt::rememberShown(defaults);
    EXPECT_EQ(defaults.boolValue("contribution.promptShown"), true);
    // A stored false has the same effect as no value, so the question may come again.
    defaults.set("contribution.promptShown", false);
    EXPECT_TRUE(ContributionPrompt::shouldAsk(20, false, defaults));
}

}  // namespace
}  // namespace velk::test::contribution
