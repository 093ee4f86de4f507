/*
 * Keeps the status line and the current error, and puts diagnostics or error details on the
 * clipboard. Errors enter through show or showFailure, which set the sentence first and its detail
 * afterwards. The copy jobs gather slow material in a background task, then post to the main
 * queue, where finishCopy reports the outcome through the same status and error fields.
 */
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

#include <chrono>

#include "VelkCore/Features/App/Diagnostics/DiagnosticsReport.hpp"
#include "VelkCore/Features/App/Diagnostics/PrivacyRedactor.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Messages/MessagesHost.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {
namespace {

constexpr long errorLogLimit = 200;
constexpr long diagnosticsLogLimit = 300;
constexpr const char* copyRefused = "Could not copy. Select the text and copy it by hand.";

double secondsNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

void MessagesCoordinator::setErrorMessage(std::optional<std::string> message) {
    // The detail goes only when the sentence really changes. Setting the same sentence again keeps
    // the old detail, so callers that need it gone must clear it themselves.
    if (errorMessage_.set(std::move(message))) errorDetail_.set(std::nullopt);
}

void MessagesCoordinator::show(const std::exception& error, const std::string& message) {
    const std::string description = technicalDescription(error);
    // A write refused while the library file is checked changed nothing; its
    // own sentence says to try again, which the road's sentence cannot know.
    if (const auto* db = dynamic_cast<const DBError*>(&error); db && db->kind() == DBError::Kind::checking) {
        // Logged as information and not as an error. The caller's message is dropped in favour of
        // the exception's own text, and no detail is built.
        Log::errors().info(description);
        return showFailure(db->what());
    }
    Log::errors().error(description);
    // Must come before setErrorDetail: a changed sentence clears the detail, so the reverse order
    // would wipe the one just built.
    setErrorMessage(message);
    // The log is read on the main thread: at most 200 lines of the ring.
    const ErrorDetails details{message, description, RecentLog::read(AppServices::distantPast, errorLogLimit), {}};
    setErrorDetail(details.text());
}

void MessagesCoordinator::showFailure(const std::string& sentence) {
    setErrorMessage(sentence);
    // Needed even after setErrorMessage, because repeating the sentence already on display would
    // leave an earlier error's detail standing.
    setErrorDetail(std::nullopt);
}

void MessagesCoordinator::finishCopy(const std::string& text, const std::string& copiedMessage) {
    if (host_.platform().copyText(text)) {
        setStatusMessage(copiedMessage);
    } else {
        showFailure(copyRefused);
    }
}

void MessagesCoordinator::copyDiagnostics() {
    // The host is asked here, before the task starts, and the task gets its own copies of the
    // answers.
    const LibrarySummary library = host_.librarySummary();
    const std::optional<std::string> embedding = host_.embeddingVersion();
    const std::weak_ptr<void> owner = host_.lifetime();
    MainQueue& queue = host_.queue();
    host_.holdStoreTask(TaskHandle::run([this, owner, &queue, library, embedding](const TaskHandle&) {
        auto log = RecentLog::read(AppServices::distantPast, diagnosticsLogLimit);
        const DiagnosticsReport report{SystemDescription::current(), secondsNow(), ModelInventory::current(),
                                       embedding, library, std::move(log), PrivacyRedactor::personalTerms()};
        // The report text is built while the capture is initialised, still on the background task,
        // so the main queue receives only a finished string.
        queue.post([this, owner, text = report.text()] {
            // The task holds a bare this, so the weak owner is tested before any member is used;
            // if the model is gone, the result is dropped silently.
            if (owner.lock())
                finishCopy(text,
                           "Diagnostics copied. Paste them into an email to support; they hold no file paths or "
                           "sample names.");
        });
    }));
}

void MessagesCoordinator::copyErrorDetails() {
    const auto& detail = errorDetail_.get();
    // Without a detail nothing happens, not even a status message.
    if (!detail) return;
    const std::weak_ptr<void> owner = host_.lifetime();
    MainQueue& queue = host_.queue();
    // The detail is copied into the task, since the field may change or be cleared by another
    // error before the task runs.
    host_.holdStoreTask(TaskHandle::run([this, owner, &queue, text = *detail](const TaskHandle&) {
        // Asking for the host name can take a while: never on the main thread.
        auto terms = PrivacyRedactor::personalTerms();
        queue.post([this, owner, text, terms = std::move(terms)] {
            if (owner.lock())
                finishCopy(PrivacyRedactor::redact(text, terms),
                           "Error details copied. Paste them into an email to support; they hold no file paths "
                           "or sample names.");
        });
    }));
}

}  // namespace velk
