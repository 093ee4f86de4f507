// The crash report sheet in its dialog on the offscreen platform, sending
// to a report server on this machine.
#include <gtest/gtest.h>

#include "TestSupport/TempDir.hpp"

#include "VelkCore/Features/App/Support/HelpLinks.hpp"
#include "VelkStudio/Composition/Window/FirstRunSheetValues.hpp"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>

#include <condition_variable>
#include <mutex>

#include "FirstRunViewFixture.hpp"
#include "TestSupport/LoopbackServer.hpp"
#include "VelkCore/Features/App/Diagnostics/CrashReport.hpp"
#include "VelkStudio/Coordination/CrashReports/CrashReportsCoordinator.hpp"

namespace velk {
namespace {

// The report server: each report is kept and answered with the status set,
// after `release` while `hold` is set.
class ReportServer {
public:
    // The handler runs on the server's own threads while the tests read from theirs, so the
    // members they share are touched only under lock_.
    ReportServer()
        : server_([this](httplib::Server& s) {
              s.Post("/v1/reports", [this](const httplib::Request& request, httplib::Response& response) {
                  std::unique_lock guard(lock_);
                  // Kept before the wait, so a test can see that a report has arrived while its
                  // answer is still held back.
                  bodies_.push_back(request.body);
                  // Waiting gives up the lock, which lets bodies() and answer() run meanwhile.
                  // With hold_ false the wait ends at once.
                  released_.wait(guard, [&] { return !hold_; });
                  // Read after the wait, so a held request gets the status set at its release, not
                  // the one in force when it arrived.
                  response.status = status_;
              });
          }) {}
    ~ReportServer() {
        // A handler still waiting would never return, so it is let go before the server stops.
        answer(200, false);
        server_.stop();
    }
    std::string url() const { return server_.url("/v1/reports"); }
    // Returns a copy made under the lock, so the caller can read it while further requests come
    // in.
    std::vector<std::string> bodies() {
        std::lock_guard guard(lock_);
        return bodies_;
    }
    // The status of the next answers; `hold` keeps them waiting.
    void answer(int status, bool hold) {
        {
            std::lock_guard guard(lock_);
            status_ = status;
            hold_ = hold;
        }
        // Called after the lock is given up, so a woken handler can take it straight away. Status
        // and hold change together under that lock, so no handler sees one without the other.
        released_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable released_;
    std::vector<std::string> bodies_;
    int status_ = 200;
    bool hold_ = false;
    // Declared last, so it is built after the lock, the condition and the values its handler uses,
    // and destroyed before them.
    test::LoopbackServer server_;
};

// The signal goes in twice, as text and as a number: 11 gives "Code 11" and "signal": 11.
// Different signals make different payloads, which the dismissal test uses to get two reports.
std::string crashPayload(int signal) {
    return R"({"crashDiagnostics": [{"diagnosticMetaData": {"terminationReason": "Namespace SIGNAL, Code )" +
           std::to_string(signal) + R"(", "signal": )" + std::to_string(signal) + "}}]}";
}
// The top-level key names a hang instead of a crash, and that leads to the other title.
const std::string hangPayload = R"({"hangDiagnostics": [{"diagnosticMetaData": {"hangDuration": "3.5 seconds"}}]})";

struct CrashReportSheetTest : testing::Test, test::FirstRunViewFixture {
    // A member of the derived fixture, so it is destroyed before the library held by the base, and
    // no held request outlasts it.
    ReportServer server;

    void SetUp() override {
        // Set before openWith() opens the library, so the application starts with this server's
        // address.
        library.crashReportEndpoint = server.url();
        library.addFiles({"Kick.wav"});
    }
    CrashReportsCoordinator& crashReports() { return area<CrashReportsCoordinator>(model()); }
    const CrashReportState::Flow& flow() { return crashReports().state().flow(); }
    // Opens with `payloads` left by earlier runs and waits for the first offer's sheet.
    void openWith(const std::vector<std::string>& payloads) {
        // Writes into the folder the application itself uses. Saving before open() and
        // startCrashReports() is what makes the reports look left over.
        CrashReportStore store(library.data / "CrashReports");
        for (const auto& payload : payloads) ASSERT_TRUE(store.save(payload));
        open();
        crashReports().startCrashReports();
        ASSERT_TRUE(pump([&] { return inSheet("crashReportSheet") != nullptr; }));
    }
    // Gives null when the sheet has no such button; the test without a server relies on that.
    QPushButton* button(const char* name) { return inSheet<QPushButton>(name); }
    // Needs an open sheet, since the text field is used without a null check.
    std::string shownReport() { return inSheet<QPlainTextEdit>("crashReportText")->toPlainText().toStdString(); }
};

TEST_F(CrashReportSheetTest, TheTitleSaysWhatHappenedAndTheStartSendsNothing) {
    // This crash serves the loop's first case. The hang is delivered through the collector in the
    // second round, when no sheet is open.
    openWith({crashPayload(11)});
    struct Case {
        std::string payload;
        std::string title;
    };
    for (const Case& c : {Case{crashPayload(11), "Tessmere quit unexpectedly"},
                          Case{hangPayload, "Tessmere stopped responding"}}) {
        SCOPED_TRACE(c.title);
        // The first is pending at the start; the next arrives while the application runs.
        if (!inSheet("crashReportSheet")) crashReports().state().collector->didReceive({c.payload});
        ASSERT_TRUE(pump([&] { return inSheet("crashReportSheet") != nullptr; }));
        const auto shown = presented();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->title, c.title);
        EXPECT_EQ(shown->buttons, (std::vector<std::string>{"Don't Send", "Copy Report", "Send"}));
        // Guards the indexing below: with fewer than two texts the test stops here.
        ASSERT_GE(shown->texts.size(), 2u);
        EXPECT_EQ(shown->texts[0], "Below is the full report. No file paths, file names, or library data are included.");
        EXPECT_EQ(shown->texts[1], CrashReportSheetValues::keptCaption(SupportContacts::supportEmail()));
        EXPECT_TRUE(shown->texts[1].starts_with("Kept for 90 days, not linked to you. Copy Report "));
        // The field must show the offer's own text, the same text that Send posts.
        EXPECT_EQ(shownReport(), flow().offer()->report.text);
        auto* text = inSheet<QPlainTextEdit>("crashReportText");
        EXPECT_TRUE(text->isReadOnly());
        EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_EQ(text->accessibleName().toStdString(), "Report to send");
        EXPECT_EQ(inSheet("crashReportSheet")->width(), 560);
        button("crashReportDontSend")->click();
        // The next round depends on this: only once the sheet is gone does the loop deliver the
        // second payload.
        ASSERT_TRUE(pump([&] { return sheet() == nullptr && flow().isNone(); }));
    }
    EXPECT_TRUE(server.bodies().empty()) << "nothing is sent unless asked";
}

// A build with no report server: no Send button; the caption says reports
// are never sent and where Keep Report puts this one; keeping it writes the
// file there and sends nothing.
struct CrashReportSheetWithoutServerTest : CrashReportSheetTest {
    void SetUp() override {
        // The base puts in the server's address, so the override has to follow this call, and it
        // still comes before openWith().
        CrashReportSheetTest::SetUp();
        library.crashReportEndpoint = "";
    }
};

TEST_F(CrashReportSheetWithoutServerTest, OffersKeepingTheReportHereAndSaysWhere) {
    openWith({crashPayload(11)});
    const auto shown = presented();
    ASSERT_TRUE(shown);
    // Nothing here speaks of sending.
    EXPECT_EQ(shown->buttons, (std::vector<std::string>{"Delete Report", "Copy Report", "Keep Report"}));
    // The button is absent altogether, not just disabled.
    EXPECT_EQ(button("crashReportSend"), nullptr);
    EXPECT_EQ(inSheet<QPlainTextEdit>("crashReportText")->accessibleName().toStdString(), "Crash report");
    const auto folder = crashReports().keptReportsFolder();
    ASSERT_TRUE(folder);
    ASSERT_GE(shown->texts.size(), 2u);
    // The caption's ending depends on whether a support address is set, so the expected text is
    // built for either case.
    const std::string mailPart = SupportContacts::supportEmail().empty() ? "." : " and opens an email to support.";
    EXPECT_EQ(shown->texts[1], "This build has no report server set up, so reports are never sent. Keep Report saves "
                               "this one as a text file in " + folder->string() +
                                   "; Copy Report puts it on the clipboard" + mailPart);
    // Text and id are copied now, because the offer is gone once the flow has ended.
    const std::string text = flow().offer()->report.text;
    const std::string id = flow().offer()->id();
    // Return acts as the default button, which is Keep Report here.
    press(Qt::Key_Return);
    ASSERT_TRUE(pump([&] { return sheet() == nullptr && flow().isNone(); }));
    // The file is named after the report's id and holds exactly the text that was on offer.
    EXPECT_EQ(test::readFile(*folder / ("crash-report-" + id + ".txt")), text);
    EXPECT_TRUE(server.bodies().empty());
}

TEST_F(CrashReportSheetWithoutServerTest, DeleteReportClearsItWithoutKeepingAFile) {
    openWith({crashPayload(11)});
    // Delete Report keeps the object name of Don't Send; only the label differs.
    button("crashReportDontSend")->click();
    ASSERT_TRUE(pump([&] { return sheet() == nullptr && flow().isNone(); }));
    EXPECT_TRUE(crashReports().state().store->pending().empty());
    // The folder itself must not exist, so it is not created until a report is kept.
    EXPECT_FALSE(std::filesystem::exists(*crashReports().keptReportsFolder()));
    EXPECT_TRUE(server.bodies().empty());
}

TEST_F(CrashReportSheetTest, WhileSendingEverythingWaitsThenAFailureExplainsAndSendTriesAgain) {
    openWith({crashPayload(11)});
    const std::string report = shownReport();
    // The hold is set before Return is pressed, so the sending state lasts long enough to be
    // examined.
    server.answer(429, true);
    press(Qt::Key_Return);
    ASSERT_TRUE(pump([&] { return server.bodies().size() == 1; }));
    EXPECT_EQ(server.bodies()[0], report) << "the body is the text shown";
    ASSERT_TRUE(pump([&] { return inSheet<QProgressBar>("crashReportSending")->isVisible(); }));
    for (const char* name : {"crashReportDontSend", "crashReportCopy", "crashReportSend"})
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    // The spinner sits between the space and Copy Report.
    auto* spinner = inSheet<QProgressBar>("crashReportSending");
    EXPECT_GT(spinner->x(), button("crashReportDontSend")->geometry().right());
    EXPECT_LT(spinner->geometry().right(), button("crashReportCopy")->x());
    // Escape, a second Return and a dismissal from outside must each leave the running send alone.
    press(Qt::Key_Escape);
    press(Qt::Key_Return);
    dialogs->presenter().sheetDismissed();
    // Handles queued events and pending work first, so a delayed reaction to those three would
    // show in the checks below.
    QApplication::processEvents();
    library.queue.runPending();
    EXPECT_TRUE(flow().isSending());
    EXPECT_TRUE(inSheet("crashReportSheet"));

    server.answer(429, false);
    // Fetched while still hidden. The same widget later appears with the failure and disappears
    // again on the next attempt.
    auto* problem = inSheet("crashReportProblem");
    ASSERT_TRUE(pump([&] { return !flow().isSending() && problem->isVisible(); }));
    EXPECT_EQ(inSheet<QLabel>("crashReportProblemText")->text().toStdString(),
              "The report server has had too many reports from your network. Try again in an hour, or use Copy "
              "Report.");
    EXPECT_LT(problem->geometry().bottom(), button("crashReportSend")->y()) << "above the buttons";
    for (const char* name : {"crashReportDontSend", "crashReportCopy", "crashReportSend"})
        EXPECT_TRUE(button(name)->isEnabled()) << name;

    // Held again, so the sheet stays open while the problem is seen to vanish. An immediate 200
    // could close the sheet, and with it the widget the wait looks at.
    server.answer(200, true);
    button("crashReportSend")->click();
    ASSERT_TRUE(pump([&] { return !problem->isVisible(); })) << "a new attempt takes the problem away";
    server.answer(200, false);
    ASSERT_TRUE(pump([&] { return sheet() == nullptr && flow().isNone(); }));
    // One refused and one accepted request; the Return pressed during the first send added none.
    EXPECT_EQ(server.bodies().size(), 2u) << "one request per Send";
    // A new store on the same folder shows that the report is gone from disk, not just from the
    // coordinator's state.
    EXPECT_TRUE(CrashReportStore(library.data / "CrashReports").pending().empty());
}

TEST_F(CrashReportSheetTest, ALongReportScrollsInsideAndTheSheetKeepsItsSize) {
    openWith({crashPayload(11)});
    ASSERT_TRUE(pump([&] { return sheet()->isVisible(); }));
    // The size with a short report is the measure for the long one below.
    const QSize shortSize = sheet()->sizeHint();
    auto* shortText = inSheet<QPlainTextEdit>("crashReportText");
    EXPECT_EQ(shortText->height(), 260);
    // A report of 300 lines in place of the short one.
    std::string longText;
    for (int line = 0; line < 300; ++line) longText += "Thread 0 frame " + std::to_string(line) + "\n";
    // Copied by value, because closing the flow takes the offer away.
    const CrashReportOffer shown = *flow().offer();
    // Closing and waiting for the sheet to go makes the next show() build a new one, so the long
    // text is laid out from the start.
    crashReports().state().changeFlow([](CrashReportState::Flow& f) { f.close(); });
    ASSERT_TRUE(pump([&] { return sheet() == nullptr; }));
    CrashReportOffer longer = shown;
    longer.report.text = longText;
    crashReports().state().changeFlow([&](CrashReportState::Flow& f) { f.show(longer); });
    ASSERT_TRUE(pump([&] { return inSheet("crashReportSheet") != nullptr && sheet()->isVisible(); }));
    auto* text = inSheet<QPlainTextEdit>("crashReportText");
    EXPECT_EQ(text->height(), 260);
    EXPECT_EQ(sheet()->sizeHint(), shortSize);
    EXPECT_GT(text->verticalScrollBar()->maximum(), 0) << "it scrolls inside its area";
    // Return in the report (where a click to select leaves the focus) still sends.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Sent straight to the text field, as if it had the focus. The event is handled before the
    // call returns, so the flow must already be sending on the next line.
    QApplication::sendEvent(text, &down);
    EXPECT_TRUE(flow().isSending());
    ASSERT_TRUE(pump([&] { return server.bodies().size() == 1 && flow().isNone(); }));
    // All 300 lines arrive unshortened, including the final line break.
    EXPECT_EQ(server.bodies()[0], longText);
}

TEST_F(CrashReportSheetTest, AnOutsideDismissalActsAsDontSend) {
    // Two different signals, so two separate reports wait and the second can follow the first.
    openWith({crashPayload(6), crashPayload(11)});
    // Kept as a string so it can be compared after the first offer has gone.
    const std::string first = flow().offer()->id();
    sheet()->close();
    // Waits for a different id as well as a sheet, since the first offer would otherwise satisfy
    // the condition straight away.
    ASSERT_TRUE(pump([&] { return flow().offer() && flow().offer()->id() != first && inSheet("crashReportSheet"); }));
    CrashReportStore store(library.data / "CrashReports");
    // Two reports less the dismissed one leave one: the second stays in the store while it is on
    // offer.
    EXPECT_EQ(store.pending().size(), 1u) << "the first is handled";
    EXPECT_TRUE(server.bodies().empty());
}

}  // namespace
}  // namespace velk
