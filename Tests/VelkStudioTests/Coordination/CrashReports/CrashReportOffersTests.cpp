/*
 * Drives the crash-report area of a real model through its life: payloads come in, are stored
 * once, are offered one at a time, and leave by being sent, dismissed, copied or kept as a file.
 * The tests act on the coordinator and then pump the main queue until the offer settles, because
 * stores and uploads finish elsewhere and their outcome lands on that queue. A recording transport
 * and a recording platform stand in for the network, the clipboard and the mail program. The
 * prompt-check count of the label-sharing area serves as the signal that the search for an offer
 * ended with nothing to show.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "TestSupport/EndedProcess.hpp"
#include "TestSupport/TempDir.hpp"
#include "../ModelLibrary.hpp"
#include "../ModelRoot.hpp"
#include "VelkCore/Features/App/Support/HelpLinks.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Network/HTTPTransport.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingAppPlatform.hpp"
#include "VelkStudio/Coordination/CrashReports/CrashReportsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

using namespace velk;
using namespace velk::test;

namespace {

// Answers uploads with a status and keeps them; never touches the network.
class RecordingTransport final : public HTTPTransport {
public:
    // Answers before it returns, and holds the lock while the handler runs, so a handler that
    // called back into this transport would deadlock. The request is kept before the answer is
    // given, so a test that has seen the outcome also finds the request in the list.
    void perform(const HTTPRequest& request, HTTPResponseHandler& handler, const CancelToken*) override {
        std::lock_guard guard(lock);
        requests.push_back(request);
        handler.response(status, 0);
    }
    std::mutex lock;
    // Atomic because a test changes it between sends without taking the lock: 429 for the first
    // attempt, then 200 for the retry.
    std::atomic<int> status{200};
    std::vector<HTTPRequest> requests;
};

// Builds the smallest payload these tests get a report from. The signal is its one varying part,
// so crash(11) gives the same text, and hence the same identity, wherever it is called, while
// crash(4) and crash(6) count as other reports.
std::string crash(int signal) {
    return R"({"crashDiagnostics": [{"diagnosticMetaData": {"terminationReason": "Namespace SIGNAL, Code )" +
           std::to_string(signal) + R"(", "signal": )" + std::to_string(signal) + "}}]}";
}

// The model pointer does not own: the library keeps the model, so the pointer is good for as long
// as the fixture lives. Collection is not started by the constructor, which lets a test put files
// in the folder first.
struct OfferFixture {
    ModelLibrary library;
    RecordingTransport transport;
    AppModel* model = nullptr;

    OfferFixture() {
        // A build with a report server (the transport answers for it).
        library.crashReportEndpoint = "https://reports.example.org/v1/reports";
        model = library.make().get();
        // The transport must be in place before the first send. It is a plain pointer to a member
        // of this fixture.
        area<CrashReportsCoordinator>(*model).state().transport = &transport;
    }
    CrashReportState& reports() { return area<CrashReportsCoordinator>(*model).state(); }
    RecordingAppPlatform& platform() { return *library.platform; }
    const CrashReportOffer* offer() { return reports().flow().offer(); }
    // Runs the main queue until the offer settles on `id` (or none).
    bool offered(const std::optional<std::string>& id) {
        // A send in progress does not count as settled even when the id matches. Without that
        // check a wait for the report being sent would end at once, before its outcome had landed.
        return pumpUntil(library.queue, [&] {
            const auto* current = offer();
            return !reports().flow().isSending() && (id ? current && current->id() == *id : !current);
        });
    }
    static std::string id(const std::string& payload) { return CrashReportStore::identity(payload); }
    // Starts collection with nothing pending: the first offer finds none.
    bool startEmpty() {
        // Waiting for the first prompt check matters: a payload delivered while the first search
        // is still running could be picked up by that search, and the counts the tests compare
        // later would depend on timing.
        area<CrashReportsCoordinator>(*model).startCrashReports();
        return pumpUntil(library.queue,
                         [&] { return area<LabelSharingCoordinator>(*model).promptChecks() == 1; });
    }
};

int keptLines() {
    // The log is shared by the whole process, so the count can include lines of earlier tests.
    // Callers take it before and after and compare the difference.
    int count = 0;
    for (const auto& line : Log::recentLines(1000))
        count += line.category == "crash-reports" && line.message.starts_with("Kept ");
    return count;
}

TEST(CrashReportOffersTest, APayloadDeliveredTwiceIsStoredLoggedAndOfferedOnce) {
    OfferFixture f;
    ASSERT_TRUE(f.startEmpty());
    const int logged = keptLines();
    const std::string payload = crash(11);
    // The result is the number of payloads newly stored. Two equal payloads in one delivery give
    // 1, and the same payload in a later delivery gives 0.
    EXPECT_EQ(f.reports().collector->didReceive({payload, payload}), 1u);
    EXPECT_EQ(f.reports().collector->didReceive({payload}), 0u);
    EXPECT_EQ(keptLines(), logged + 1);
    ASSERT_TRUE(f.offered(f.id(payload)));
    EXPECT_EQ(f.reports().store->pending().size(), 1u);
    // Still the one check made by startEmpty: while a report is on offer, the next prompt has to
    // wait.
    EXPECT_EQ(area<LabelSharingCoordinator>(*f.model).promptChecks(), 1) << "before the delivery only";
}

TEST(CrashReportOffersTest, StartDeliversEndedRunsAndClearsPayloadsWithoutDiagnostics) {
    OfferFixture f;
    // What an ended run left, and a payload no report can be made of.
    const long ended = endedProcessID;
    const auto incoming = f.library.data / "CrashReports" / "Incoming";
    // The file name carries the id of a process that has ended, which marks the payload as left
    // behind by an earlier run and free to be taken in.
    writeFile(incoming / ("incoming-" + std::to_string(ended) + ".json"), crash(11));
    // A second store over the folder the model uses. It lets the test put a payload there before
    // the start and look at what is pending afterwards without going through the model.
    CrashReportStore store(f.library.data / "CrashReports");
    // Valid JSON with no crash diagnostics in it: the store accepts it, since it does not judge
    // content, and it is left to the offer to find that no report can be made.
    ASSERT_TRUE(store.save("{\"metrics\": 1}"));

    area<CrashReportsCoordinator>(*f.model).startCrashReports();
    ASSERT_TRUE(f.offered(f.id(crash(11))));
    // Once taken in, the incoming file is gone, so the next start cannot deliver the same run
    // again.
    EXPECT_FALSE(std::filesystem::exists(incoming / ("incoming-" + std::to_string(ended) + ".json")));
    // The unusable one is handled unseen once the offer passes it (ids sort it first or last).
    area<CrashReportsCoordinator>(*f.model).dismissCrashReport();
    // The store empties on a worker; the offer goes when its outcome lands.
    EXPECT_TRUE(pumpUntil(f.library.queue, [&] { return store.pending().empty() && !f.offer(); }));
    // Saving the same payload again is refused although the store is empty, so the identity of a
    // handled payload outlives its file. Otherwise a repeated delivery would bring back a report
    // the user had dismissed.
    EXPECT_FALSE(store.save("{\"metrics\": 1}"));
    EXPECT_EQ(test::crashReportStarts(*f.model), 0) << "started here, not by the window";
}

// Files of other names beside the payloads, and a link named like one, are
// never offered, finished or deleted by the walk that clears unusable payloads.
TEST(CrashReportOffersTest, TheWalkLeavesFilesOfOtherNamesAlone) {
    OfferFixture f;
    const auto folder = f.library.data / "CrashReports";
    CrashReportStore store(folder);
    // An unusable payload under a proper name gives the walk something to clear, so the wait for
    // an empty store below shows that the walk did run past the strangers.
    ASSERT_TRUE(store.save("{\"metrics\": 1}"));
    const auto outside = f.library.data / "elsewhere.json";
    // The target of the link holds a usable crash. If the link were followed, it would show up as
    // an offer or the target would be lost.
    writeFile(outside, crash(6));
    // Each name misses the form of a payload name in its own way: no hex digits as such, 32 digits
    // in upper case, and 31 digits where 32 are due.
    const std::vector<std::string> strangers{"notes.json", "ABCDEF0123456789ABCDEF0123456789.json",
                                             "0123456789abcdef0123456789abcde.json"};
    for (const auto& name : strangers) writeFile(folder / name, crash(4));
    // The name has 32 lower-case hex digits, so it passes as a payload name, and being a link is
    // what has to keep it out.
    const auto link = folder / "fedcba9876543210fedcba9876543210.json";
    std::filesystem::create_symlink(outside, link);

    area<CrashReportsCoordinator>(*f.model).startCrashReports();
    ASSERT_TRUE(pumpUntil(f.library.queue,
                          [&] { return area<LabelSharingCoordinator>(*f.model).promptChecks() == 1; }));
    EXPECT_TRUE(pumpUntil(f.library.queue, [&] { return store.pending().empty(); }));
    EXPECT_FALSE(f.offer());
    // The content is compared, not just the presence, so a stranger that was emptied or rewritten
    // fails too.
    for (const auto& name : strangers) EXPECT_EQ(readFile(folder / name), crash(4)) << name;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(outside), crash(6));

    // A real payload beside them is still offered.
    EXPECT_EQ(f.reports().collector->didReceive({crash(11)}), 1u);
    EXPECT_TRUE(f.offered(f.id(crash(11))));
}

TEST(CrashReportOffersTest, SendingCopyingAndDismissingGoThroughThePending) {
    OfferFixture f;
    ASSERT_TRUE(f.startEmpty());
    std::vector<std::string> payloads = {crash(4), crash(6), crash(11)};
    f.reports().collector->didReceive(payloads);
    // Offers come in the order of their ids, not of delivery. Sorting by the same identity tells
    // the test which report to expect first, second and third.
    std::sort(payloads.begin(), payloads.end(),
              [](const auto& a, const auto& b) { return OfferFixture::id(a) < OfferFixture::id(b); });
    ASSERT_TRUE(f.offered(f.id(payloads[0])));

    // 429: the sheet shows why, and sending again is allowed.
    f.transport.status = 429;
    auto& crashReports = area<CrashReportsCoordinator>(*f.model);
    crashReports.sendCrashReport();
    // Sending is marked before the call returns, with no pumping of the queue, so a second click
    // cannot slip in between.
    EXPECT_TRUE(f.reports().flow().isSending());
    crashReports.copyCrashReport();  // nothing while sending
    EXPECT_TRUE(f.platform().copied.empty());
    ASSERT_TRUE(pumpUntil(f.library.queue, [&] { return !f.reports().flow().isSending(); }));
    EXPECT_EQ(f.reports().flow().problem(),
              "The report server has had too many reports from your network. Try again in an hour, or use Copy "
              "Report.");
    f.transport.status = 200;
    crashReports.sendCrashReport();
    // A report that was sent leaves the store and the next one by id takes its place with no
    // further call.
    ASSERT_TRUE(f.offered(f.id(payloads[1])));
    auto& messages = area<MessagesCoordinator>(*f.model);
    EXPECT_EQ(messages.statusMessage(), "Report sent. Thank you: it is deleted from the server after 90 days.");
    // One request for the refused attempt and one for the repeat: the 429 caused no retry of its
    // own.
    ASSERT_EQ(f.transport.requests.size(), 2u);
    EXPECT_TRUE(f.transport.requests[0].url.ends_with("/v1/reports"));

    crashReports.dismissCrashReport();
    ASSERT_TRUE(f.offered(f.id(payloads[2])));

    // A refused clipboard offers the same report again.
    f.platform().refuseCopy = true;
    crashReports.copyCrashReport();
    EXPECT_EQ(f.offer()->id(), f.id(payloads[2]));
    EXPECT_EQ(messages.errorMessage(), "Could not copy. Select the text and copy it by hand.");
    f.platform().refuseCopy = false;
    crashReports.copyCrashReport();
    // The third report was the last, so a copy that works leaves nothing on offer.
    ASSERT_TRUE(f.offered(std::nullopt));
    ASSERT_EQ(f.platform().copied.size(), 1u);
    EXPECT_TRUE(f.platform().copied[0].starts_with("Tessmere crash report\n"));
    // A mail to support opens only where the build names a support address.
    if (SupportContacts::supportEmail().empty()) {
        EXPECT_TRUE(f.platform().openedURLs.empty());
        EXPECT_EQ(messages.statusMessage(), "Report copied.");
    } else {
        ASSERT_EQ(f.platform().openedURLs.size(), 1u);
        EXPECT_TRUE(f.platform().openedURLs[0].starts_with("mailto:"));
        EXPECT_NE(f.platform().openedURLs[0].find("?subject=Tessmere%20crash%20report&body=Paste"), std::string::npos);
        EXPECT_EQ(messages.statusMessage(), "Report copied. Paste it into the email to support.");
    }
    EXPECT_TRUE(f.reports().store->pending().empty());
    EXPECT_TRUE(pumpUntil(f.library.queue, [&] {
        return area<LabelSharingCoordinator>(*f.model).promptChecks() == 2;
    })) << "once nothing is left";
}

// A build with no report server sends nothing: Send does nothing, Keep
// Report writes the report's text into the crash-report folder's "Kept"
// folder and takes it off offer, and no request is ever made.
TEST(CrashReportOffersTest, WithNoReportServerAReportIsKeptHereAndNothingIsSent) {
    // Built by hand instead of with OfferFixture, whose constructor sets an endpoint before it
    // makes the model.
    test::ModelLibrary library;
    library.crashReportEndpoint = "";
    RecordingTransport transport;
    AppModel* model = library.make().get();
    auto& crashReports = area<CrashReportsCoordinator>(*model);
    crashReports.state().transport = &transport;
    EXPECT_FALSE(crashReports.canSendCrashReports());
    crashReports.startCrashReports();
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return area<LabelSharingCoordinator>(*model).promptChecks() == 1; }));
    const std::string payload = crash(11);
    crashReports.state().collector->didReceive({payload});
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return crashReports.state().flow().offer() != nullptr; }));
    // Copied now because the offer, and the text inside it, is gone once the report is kept.
    const std::string text = crashReports.state().flow().offer()->report.text;

    crashReports.sendCrashReport();
    EXPECT_FALSE(crashReports.state().flow().isSending());
    ASSERT_NE(crashReports.state().flow().offer(), nullptr) << "still on offer";

    crashReports.keepCrashReport();
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return crashReports.state().flow().offer() == nullptr; }));
    const auto folder = crashReports.keptReportsFolder();
    ASSERT_TRUE(folder);
    // The name comes from the payload's identity, so two different reports do not overwrite each
    // other in the folder.
    const auto file = *folder / ("crash-report-" + CrashReportStore::identity(payload) + ".txt");
    EXPECT_EQ(test::readFile(file), text);
    EXPECT_EQ(area<MessagesCoordinator>(*model).statusMessage(), "Report saved as " + file.string() + ".");
    EXPECT_TRUE(crashReports.state().store->pending().empty());
    EXPECT_TRUE(transport.requests.empty());
}

}  // namespace
