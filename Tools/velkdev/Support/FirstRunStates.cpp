// The first-run and report sheets for people to look at: the welcome sheet
// (and during a demo download), the tour card on its first and last hint,
// the crash report sheet for a crash, a hang, while sending and after a
// failed upload, and the label-sharing prompt asking, failed and done. While
// one of those sheets is up, "presented.buttons" lists {title, enabled,
// default}; "tourCard" reports the card while the tour runs (absent otherwise).
#include <nlohmann/json.hpp>

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <string>

#include "WindowPresentedReport.hpp"
#include "WindowReports.hpp"
#include "WindowStates.hpp"
#include "VelkCore/Features/App/Diagnostics/CrashReportUpload.hpp"
#include "VelkCore/Features/App/Diagnostics/PrivacyRedactor.hpp"
#include "VelkCore/Features/App/Diagnostics/SystemDescription.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkStudio/Coordination/CrashReports/CrashReportsCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"
#include "VelkStudio/Views/FirstRun/TourCard.hpp"
#include "VelkStudio/Views/MainWindowView.hpp"

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;

// The crash, contribution and tour states use this count. An empty library would open the welcome
// sheet by itself, which these states do not want, so it has to stay above zero.
constexpr int firstRunFixtureSamples = 6;

// A crash or hang of an earlier run, as the store hands it on.
velk::CrashReportOffer offerOf(velk::CrashReport::Kind kind) {
    // The kind decides which payload is used, and the list's key, hangDiagnostics or
    // crashDiagnostics, has to match it. The texts are fixed, so the identity computed from them
    // does not change between runs.
    const std::string payload =
        kind == velk::CrashReport::Kind::hang
            ? R"({"hangDiagnostics": [{"diagnosticMetaData": {"hangDuration": "4.2 seconds", "appVersion": "1.0"}}],
                 "timeStampBegin": "2026-12-19 21:04:11", "timeStampEnd": "2026-12-19 21:04:16"})"
            : R"({"crashDiagnostics": [{"diagnosticMetaData": {"terminationReason": "Namespace SIGNAL, Code 11",
                 "signal": 11, "exceptionType": 1, "appVersion": "1.0"}}],
                 "timeStampBegin": "2026-12-19 21:04:11", "timeStampEnd": "2026-12-19 21:04:16"})";
    // Parsing can yield nothing. The fallback below then builds a report of the same kind with a
    // placeholder text, so the sheet can still be shown and the picture makes the failure visible.
    auto report = velk::CrashReport::make(payload, velk::SystemDescription::current(),
                                          velk::PrivacyRedactor::personalTerms());
    return velk::CrashReportOffer{{velk::CrashReportStore::identity(payload), payload},
                                  report.value_or(velk::CrashReport{kind, "(no report)"})};
}

// How far the upload has got when the picture is taken: not started, under way, or ended in an
// error.
enum class Sending { no, running, failed };

// Registers one state that puts the crash report sheet up. The lambdas capture by copy because
// they are stored and run after this function has returned, when references to its parameters
// would dangle.
void crashState(const char* name, velk::CrashReport::Kind kind, Sending sending) {
    velkdev::WindowStateRegistrar(name, [=](WindowState& state) {
        state.samples = firstRunFixtureSamples;
        state.setup = [=](WindowStage& stage) {
            auto& reports = stage.area<velk::CrashReportsCoordinator>().state();
            const auto offer = offerOf(kind);
            // All steps of the flow are made within one change, in the order a real upload takes:
            // show, begin, fail. A failed state therefore passes through beginSending first, while
            // the plain sheet stops after show.
            reports.changeFlow([&](velk::CrashReportState::Flow& flow) {
                flow.show(offer);
                if (sending == Sending::no) return;
                flow.beginSending();
                // The failure names the offer by its id, so it has to be the same offer that was
                // shown above.
                if (sending == Sending::failed) flow.sendFailed(offer.id(), velk::CrashReportError::busy().what());
            });
        };
    });
}

// The arguments select the look of the prompt: no result and not running is the question itself,
// while a result shows how the sharing ended.
void contributionState(const char* name, std::optional<velk::ContributionResult> result, bool running) {
    velkdev::WindowStateRegistrar(name, [=](WindowState& state) {
        state.samples = firstRunFixtureSamples;
        state.setup = [=](WindowStage& stage) {
            auto& sharing = stage.area<velk::LabelSharingCoordinator>();
            sharing.setContributionPromptCount(20);
            sharing.setContributionResult(result);
            sharing.setContributionRunning(running);
            // The prompt is shown last, once the count, the result and the running flag are in
            // place, so it does not appear with values left from before.
            sharing.setShowContributionPrompt(true);
        };
    });
}

// The index counts from 0 while the state names count from 1, so "tour-2of3" is index 1.
void tourState(const char* name, std::size_t index) {
    velkdev::WindowStateRegistrar(name, [=](WindowState& state) {
        state.samples = firstRunFixtureSamples;
        state.setup = [=](WindowStage& stage) {
            auto& firstRun = stage.area<velk::FirstRunCoordinator>();
            // Works on a copy and hands it back through setOnboarding, which leaves the other
            // onboarding values as they were.
            velk::Onboarding onboarding = firstRun.onboarding();
            onboarding.tour = velk::GuidedTour{index};
            firstRun.setOnboarding(onboarding);
            // The hint belongs to a certain screen, so that screen is brought up as well. The tour
            // was set two lines earlier, so reading through the optional is valid here.
            firstRun.showTourScreen(onboarding.tour->currentHint().screen);
        };
    });
}

// Initialising this constant runs the registrations at program start, before main. The value
// itself carries no meaning; a state added to this list needs no other registration.
const bool firstRunStates = [] {
    crashState("crash-sheet-crash", velk::CrashReport::Kind::crash, Sending::no);
    crashState("crash-sheet-hang", velk::CrashReport::Kind::hang, Sending::no);
    crashState("crash-sheet-sending", velk::CrashReport::Kind::crash, Sending::running);
    crashState("crash-sheet-failed", velk::CrashReport::Kind::crash, Sending::failed);
    contributionState("contribution-asking", std::nullopt, false);
    // The flag after the text separates the two results: true goes with the failed share, false
    // with the finished one below.
    contributionState("contribution-failed",
                      velk::ContributionResult{
                          "The sharing server has had too many shares from your network. Try again in an hour.", true},
                      false);
    contributionState("contribution-done", velk::ContributionResult{"Everything was already shared.", false}, false);
    tourState("tour-1of3", 0);
    tourState("tour-2of3", 1);
    tourState("tour-3of3", 2);
    return true;
}();

// An empty library opens the welcome by itself.
VELKDEV_WINDOW_STATE("welcome");

// Leaves the sample count alone, so the library stays as empty as in the plain welcome state, and
// only the download is marked as begun. No download is started here.
VELKDEV_WINDOW_STATE("welcome-demo-running", [](WindowState& state) {
    state.setup = [](WindowStage& stage) {
        auto& firstRun = stage.area<velk::FirstRunCoordinator>();
        velk::Onboarding onboarding = firstRun.onboarding();
        onboarding.beginDemoDownload();
        firstRun.setOnboarding(onboarding);
    };
});

VELKDEV_WINDOW_REPORT({.name = "firstRunSheets",
                       .summary = "presented.buttons as [{title, enabled, default}] while the welcome, crash report "
                                  "or label-sharing sheet is up",
                       .order = 34,
                       .add = [](velkdev::WindowLook& look, velkdev::Json& out) {
                           // The sheets are looked up by these names, so a renamed sheet must be
                           // renamed here too or its buttons drop out of the report.
                           velkdev::addPresentedSheetButtons(
                                   look.window, {"welcomeSheet", "crashReportSheet", "contributionPromptSheet"}, out);
                       }});

VELKDEV_WINDOW_REPORT({.name = "tourCard",
                       .summary = "tourCard: {title, message, position, accessibleName, buttons, geometry} while "
                                  "the guided tour runs, absent otherwise",
                       .order = 35,
                       .add = [](velkdev::WindowLook& look, velkdev::Json& out) {
                           QWidget* card = look.app.mainView().view(velk::ViewKinds::tourCard);
                           const auto parts = velk::TourCard::parts(card);
                           // Without a tour the output stays as it was.
                           if (!card || !parts.title || !card->isVisible()) return;
                           // Only buttons not hidden within the card are listed, skip before next.
                           // Testing visibility relative to the card keeps the answer independent
                           // of the windows around it.
                           velkdev::Json buttons = velkdev::Json::array();
                           for (QPushButton* button : {parts.skip, parts.next})
                               if (button->isVisibleTo(card)) buttons.push_back(button->text().toStdString());
                           // A widget's geometry is relative to its parent, so x and y are not
                           // screen positions.
                           const QRect at = card->geometry();
                           out["tourCard"] = velkdev::Json{
                               {"title", parts.title->text().toStdString()},
                               {"message", parts.message->text().toStdString()},
                               {"position", parts.position->text().toStdString()},
                               {"accessibleName", card->accessibleName().toStdString()},
                               {"buttons", buttons},
                               {"geometry", {{"x", at.x()}, {"y", at.y()}, {"width", at.width()}, {"height", at.height()}}}};
                       }});

}  // namespace
