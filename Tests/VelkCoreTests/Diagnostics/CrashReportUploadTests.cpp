/*
 * Checks how a crash report is posted, how each server answer turns into an error, and how the
 * flow around one offered report changes state. The upload tests hand CrashReportUploader::send a
 * transport that touches no network, then look at the requests it kept or the error that send
 * threw. The flow test needs no transport: it drives CrashReportFlow by hand through show,
 * beginSending, sendFailed, sent and close, in the order a user and a slow server could cause.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelkCore/Features/App/Diagnostics/CrashReportUpload.hpp"
#include "VelkCore/Support/Network/HTTPTransport.hpp"

namespace velk {
namespace {

// Answers every request with one status (or a transport failure) and keeps it.
class RecordingTransport final : public HTTPTransport {
public:
    // The request is stored before the failure is thrown, so a send that times out still counts as
    // one that reached the transport. Only a status is handed to the handler, never any body.
    void perform(const HTTPRequest& request, HTTPResponseHandler& handler, const CancelToken*) override {
        requests.push_back(request);
        if (fails) throw TransportFailure("timed out");
        handler.response(status, 0);
    }
    int status = 200;
    bool fails = false;
    std::vector<HTTPRequest> requests;
};

const CrashReport report{CrashReport::Kind::hang, "Tessmere hang report\n"};

TEST(CrashReportUploadTest, PostsTheTextWithTheServersHeaders) {
    RecordingTransport transport;
    CrashReportUploader::send(report, "development", "https://reports.example/v1/reports", transport);
    ASSERT_EQ(transport.requests.size(), 1u);
    const HTTPRequest& sent = transport.requests[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.url, "https://reports.example/v1/reports");
    EXPECT_EQ(sent.body, report.text);
    EXPECT_EQ(sent.totalTimeout, std::chrono::seconds(30));
    // Vectors of pairs compare element by element, so the order of the headers is checked as well
    // as their names and values.
    const std::vector<std::pair<std::string, std::string>> headers{
        {"Content-Type", "text/plain; charset=utf-8"}, {"User-Agent", "Tessmere/development"}, {"X-Product", "tessmere"}};
    EXPECT_EQ(sent.headers, headers);
}

TEST(CrashReportUploadTest, AnswersBecomeErrorsWithTheirSentences) {
    struct Case {
        int status;
        bool fails;
        std::optional<CrashReportError> error;
    };
    // Any 2xx listed here is a success, while 302 and 0 are refusals that carry their own number.
    // The last row pairs status 200 with a failure: the transport throws before it reports the
    // status, so the result must be unreachable.
    const Case cases[] = {
        {200, false, std::nullopt},
        {201, false, std::nullopt},
        {204, false, std::nullopt},
        {413, false, CrashReportError::tooLarge()},
        {429, false, CrashReportError::busy()},
        {500, false, CrashReportError::rejected(500)},
        {0, false, CrashReportError::rejected(0)},
        {302, false, CrashReportError::rejected(302)},
        {200, true, CrashReportError::unreachable()},
    };
    for (const auto& c : cases) {
        RecordingTransport transport;
        transport.status = c.status;
        transport.fails = c.fails;
        try {
            // Reaching the next line means send accepted the answer, so the case must expect no
            // error. Only CrashReportError is caught here, so send has to turn the transport's own
            // failure into one.
            CrashReportUploader::send(report, "1.0", "https://x/v1/reports", transport);
            EXPECT_FALSE(c.error) << c.status;
        } catch (const CrashReportError& error) {
            ASSERT_TRUE(c.error) << c.status;
            EXPECT_EQ(error, *c.error) << c.status;
        }
    }
    EXPECT_STREQ(CrashReportError::rejected(500).what(),
                 "The report server refused the report (error 500). Use Copy Report and email it instead.");
    EXPECT_STREQ(CrashReportError::busy().what(),
                 "The report server has had too many reports from your network. Try again in an hour, or use Copy "
                 "Report.");
}

TEST(CrashReportUploadTest, ATextOverTheLimitIsNeverSent) {
    RecordingTransport transport;
    // The limit counts bytes and is inclusive: one byte over throws before the transport is
    // called, and a text of exactly maximumBytes goes out as one request.
    const CrashReport large{CrashReport::Kind::crash, std::string(CrashReport::maximumBytes + 1, 'x')};
    EXPECT_THROW(CrashReportUploader::send(large, "1.0", "https://x/v1/reports", transport), CrashReportError);
    EXPECT_TRUE(transport.requests.empty());
    const CrashReport exact{CrashReport::Kind::crash, std::string(CrashReport::maximumBytes, 'x')};
    CrashReportUploader::send(exact, "1.0", "https://x/v1/reports", transport);
    EXPECT_EQ(transport.requests.size(), 1u);
}

// The least a flow item needs here: id() is what answers are matched against, and equality lets
// the tests compare the returned items.
struct Item {
    std::string key;
    const std::string& id() const { return key; }
    bool operator==(const Item&) const = default;
};

TEST(CrashReportFlowTest, OnlyTheOfferBeingSentIsAnsweredFor) {
    CrashReportFlow<Item> flow;
    EXPECT_FALSE(flow.beginSending());
    EXPECT_TRUE(flow.show({"a"}));
    EXPECT_FALSE(flow.show({"b"}));
    EXPECT_EQ(flow.offer()->key, "a");

    EXPECT_EQ(flow.beginSending(), Item{"a"});
    EXPECT_FALSE(flow.beginSending());
    EXPECT_FALSE(flow.close());  // a send cannot be closed
    // Answers for an id other than the one being sent are dropped. "b" was refused while "a" was
    // on offer, so neither its failure nor its success may end the sending of "a".
    flow.sendFailed("b", "late");
    EXPECT_FALSE(flow.sent("b"));
    EXPECT_TRUE(flow.isSending());

    // A failure keeps the offer and its problem text, so the same item can be sent again. Starting
    // that second send clears the problem.
    flow.sendFailed("a", "busy");
    EXPECT_EQ(flow.problem(), "busy");
    EXPECT_EQ(flow.beginSending(), Item{"a"});  // again, from failed
    EXPECT_FALSE(flow.problem());
    EXPECT_EQ(flow.sent("a"), Item{"a"});
    EXPECT_TRUE(flow.isNone());

    // After a successful send the flow is empty again and takes a new offer. Closing one that is
    // not being sent hands the item back and leaves nothing on offer.
    EXPECT_TRUE(flow.show({"c"}));
    EXPECT_EQ(flow.close(), Item{"c"});
    EXPECT_FALSE(flow.offer());
}

}  // namespace
}  // namespace velk
