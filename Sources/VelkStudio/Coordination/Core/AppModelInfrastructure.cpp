/*
 * Puts errors into the model's message and detail state, and gathers diagnostics or error text for
 * the clipboard. Both copy operations collect their slower inputs in a task kept by holdStoreTask,
 * then post to the main queue, where finishCopy does the copying and reports the outcome. The task
 * and the posted block hold the model only weakly, so a copy still pending when the model is gone
 * does nothing.
 */
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "VelkCore/Features/App/Diagnostics/DiagnosticsReport.hpp"
#include "VelkCore/Features/App/Diagnostics/PrivacyRedactor.hpp"
#include "VelkCore/Features/Library/Library/Filtering/LibraryColumns.hpp"
#include "VelkCore/State/Library/LibrarySnapshot.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/AppPlatform.hpp"
#include "VelkCore/Features/Audio/ML/Embedding.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace velk {
namespace {

constexpr long errorLogLimit = 200;
constexpr long diagnosticsLogLimit = 300;
constexpr const char* copyRefused = "Could not copy. Select the text and copy it by hand.";

// Seconds since the system clock's epoch, with a fraction. It is wall time, so it can jump when
// the clock is set and does not suit measuring durations.
double now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// The first variable counts by being set at all, even to "0". The second counts only when it is
// exactly "1", so "true" does not.
bool AppModel::isSnapshotRun() {
    if (std::getenv("TESSMERE_SNAPSHOT") != nullptr) return true;
    const char* fuzz = std::getenv("TESSMERE_FUZZ");
    return fuzz != nullptr && std::strcmp(fuzz, "1") == 0;
}

void AppModel::show(const std::exception& error, const std::string& message) {
    const std::string description = error.what();
    Log::errors().error(description);
    setErrorMessage(message);
    // The log is read on the main thread: at most 200 lines of the ring.
    const ErrorDetails details{message, description, RecentLog::read(AppServices::distantPast, errorLogLimit), {}};
    setErrorDetail(details.text());
}

void AppModel::showFailure(const std::string& sentence) {
    setErrorMessage(sentence);
    // An earlier error's detail must not stay beside this sentence; without a detail,
    // copyErrorDetails has nothing to copy.
    setErrorDetail(std::nullopt);
}

void AppModel::finishCopy(const std::string& text, const std::string& copiedMessage) {
    if (platform_->copyText(text)) {
        setStatusMessage(copiedMessage);
    } else {
        showFailure(copyRefused);
    }
}

void AppModel::copyDiagnostics() {
    // Everything taken from the model is read here, before the task starts, and captured by value,
    // so the task never reads the model's state.
    LibrarySummary library;
    library.files = filterColumns().libraryCount();
    library.folders = static_cast<std::int64_t>(libraryData_->roots().size());
    library.unreadable = libraryData_->failedCount();
    for (const auto& record : libraryData_->libraryRecords())
        if (record.isFieldRecording()) ++library.fieldRecordings;
    // The embedder in use; before one is chosen, the version the library's
    // vectors were made with.
    std::optional<std::string> embedding;
    if (const auto provider = embedder()) {
        embedding = provider->version();
    } else if (services_->store) {
        embedding = services_->store->meta("model_version");
    }

    const std::weak_ptr<AppModel> owner = weak_from_this();
    // The task captures the queue by reference, so the queue has to outlive it.
    MainQueue& queue = queue_;
    holdStoreTask(TaskHandle::run([owner, &queue, library, embedding](const TaskHandle&) {
        auto log = RecentLog::read(AppServices::distantPast, diagnosticsLogLimit);
        const DiagnosticsReport report{SystemDescription::current(), now(),     ModelInventory::current(), embedding,
                                       library,                      std::move(log), PrivacyRedactor::personalTerms()};
        // The report becomes text while still in the task; the main queue receives only the
        // finished string.
        queue.post([owner, text = report.text()] {
            if (const auto model = owner.lock())
                model->finishCopy(text,
                                  "Diagnostics copied. Paste them into an email to support; they hold no file paths or "
                                  "sample names.");
        });
    }));
}

void AppModel::copyErrorDetails() {
    const auto& detail = errorDetail_.get();
    // With no error detail there is nothing to copy, and the messages stay as they are.
    if (!detail) return;
    const std::weak_ptr<AppModel> owner = weak_from_this();
    MainQueue& queue = queue_;
    holdStoreTask(TaskHandle::run([owner, &queue, text = *detail](const TaskHandle&) {
        // Asking for the host name can take a while: never on the main thread.
        auto terms = PrivacyRedactor::personalTerms();
        // Only the terms are gathered in the task; the redaction itself runs in this block on the
        // main queue.
        queue.post([owner, text, terms = std::move(terms)] {
            if (const auto model = owner.lock())
                model->finishCopy(PrivacyRedactor::redact(text, terms),
                                  "Error details copied. Paste them into an email to support; they hold no file paths "
                                  "or sample names.");
        });
    }));
}

}  // namespace velk
