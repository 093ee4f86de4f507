// Crash and hang reports of earlier runs: kept when they arrive, offered one
// at a time, and sent, copied into a mail to support or dismissed.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/App/Diagnostics/CrashCapture.hpp"
#include "VelkCore/Features/App/Diagnostics/PrivacyRedactor.hpp"
#include "VelkCore/Features/App/Support/HelpLinks.hpp"
#include "VelkCore/Features/Updates/HTTPTransport.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkStudio/Composition/ProductIdentity.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/CrashReportState.hpp"

namespace velk {

// Reports flow into a store and come out as one offer at a time. didReceive saves payloads and, if
// at least one was kept, calls received_, which startCrashReports wires to offerNextCrashReport on
// the main queue. That method reads the store in a background task and shows the first report that
// can be built. Sending, copying and dismissing move the offer on through changeFlow, clear it
// with the store's finish and then ask for the next. startCrashReports has to run first, because
// without a store nothing is offered.
std::size_t CrashReportCollector::didReceive(const std::vector<std::string>& payloads) {
    std::size_t stored = 0;
    for (const auto& payload : payloads) {
        try {
            // A payload counts only when save returns true. Of three payloads, one refused and one
            // throwing, stored ends at 1.
            if (store_.save(payload)) ++stored;
        } catch (const std::exception&) {
            // That payload is dropped; the others still count.
        }
    }
    if (stored == 0) return 0;
    Log::crashReports().info("Kept " + std::to_string(stored) + " new diagnostics for the next offer");
    if (received_) received_();
    return stored;
}

void AppModel::startCrashReports() {
    auto& reports = *crashReports_;
    // An existing store means an earlier call succeeded; a second collector would gather the same
    // folder again.
    if (reports.store) return;
    try {
        reports.store = CrashReportStore::standard(dataFolder_.empty() ? std::nullopt : std::optional(dataFolder_));
    } catch (const std::exception&) {
        return;  // crash reports stay off for this run
    }
    std::weak_ptr<AppModel> owner = weak_from_this();
    MainQueue& queue = queue_;
    // The callback runs on the collecting task, so it only posts; the model is locked and used on
    // the main queue.
    reports.collector = std::make_unique<CrashReportCollector>(*reports.store, [owner, &queue] {
        queue.post([owner] {
            if (const auto model = owner.lock()) model->offerNextCrashReport();
        });
    });
    // What the crash handler and the hang watchdog of ended runs left.
    CrashReportCollector* collector = reports.collector.get();
    const std::filesystem::path incoming = reports.store->directory() / "Incoming";
    holdStoreTask(TaskHandle::run([collector, incoming](const TaskHandle&) {
        // Gathered into one list first, so didReceive gives a single notice for the whole batch
        // instead of one per report.
        std::vector<std::string> payloads;
        CrashCapture::collect(incoming, [&](const std::string& payload) { payloads.push_back(payload); });
        collector->didReceive(payloads);
    }));
    // Reports already in the store are offered without waiting for the collecting task. If one is
    // showing when that task reports, the later call returns at once.
    offerNextCrashReport();
}

void AppModel::offerNextCrashReport() {
    auto& reports = *crashReports_;
    if (reports.flow().offer() || !reports.store) return;
    CrashReportStore* store = reports.store.get();
    std::weak_ptr<AppModel> owner = weak_from_this();
    MainQueue& queue = queue_;
    holdStoreTask(TaskHandle::run([store, owner, &queue](const TaskHandle&) {
        const SystemDescription system = SystemDescription::current();
        // Gathered once and used for each report tried in the loop.
        const auto terms = PrivacyRedactor::personalTerms();
        std::optional<CrashReportOffer> offer;
        for (auto& pending : store->pending()) {
            if (auto report = CrashReport::make(pending.payload, system, terms)) {
                offer = CrashReportOffer{std::move(pending), std::move(*report)};
                // The first usable report ends the search; those behind it stay pending for a
                // later offer.
                break;
            }
            (void)store->finish(pending);  // unusable: cleared unseen
        }
        queue.post([owner, offer = std::move(offer)] {
            const auto model = owner.lock();
            if (!model) return;
            if (offer) {
                model->crashReports_->changeFlow([&](CrashReportState::Flow& flow) { return flow.show(*offer); });
            } else {
                // With no report to show, the contribution prompt gets its turn.
                model->maybePresentContributionPrompt();
            }
        });
    }));
}

void AppModel::sendCrashReport() {
    auto& reports = *crashReports_;
    // An empty result means the flow had nothing to send, and no request is made.
    const auto offer = reports.changeFlow([](CrashReportState::Flow& flow) { return flow.beginSending(); });
    if (!offer) return;
    const std::string version = applicationVersion();
    // A transport set on the state takes the place of the live one.
    HTTPTransport* transport = reports.transport ? reports.transport : &HTTPTransport::live();
    // A shared pointer, unlike the weak ones above: the model is kept alive until the answer has
    // been handled, so a report that was sent can still be cleared.
    auto model = shared_from_this();
    MainQueue& queue = queue_;
    TaskHandle::run([model, &queue, offer = *offer, version, transport](const TaskHandle&) {
        std::optional<std::string> problem;
        try {
            CrashReportUploader::send(offer.report, version, SupportContacts::crashReportEndpoint(), *transport);
        } catch (const std::exception& error) {
            problem = error.what();
        }
        // The id goes along so the flow can match the answer to the offer it belongs to.
        queue.post([model, id = offer.id(), problem] {
            auto& state = *model->crashReports_;
            if (problem) {
                // A failed send does not touch the store, so the report remains pending.
                state.changeFlow([&](CrashReportState::Flow& flow) { flow.sendFailed(id, *problem); });
                return;
            }
            const auto sent = state.changeFlow([&](CrashReportState::Flow& flow) { return flow.sent(id); });
            if (!sent) return;
            // When clearing fails the next offer is skipped, since the same report is still
            // pending and could come straight back.
            if (state.store && !state.store->finish(sent->pending)) {
                model->showFailure("The report was sent, but it could not be cleared. It may be offered again.");
                return;
            }
            model->offerNextCrashReport();
            model->setStatusMessage("Report sent. Thank you: it is deleted from the server after 90 days.");
        });
    });
}

void AppModel::copyCrashReport() {
    auto& reports = *crashReports_;
    // Closing takes the offer out of the flow before the copy is tried.
    const auto offer = reports.changeFlow([](CrashReportState::Flow& flow) { return flow.close(); });
    if (!offer) return;
    if (!platform_->copyText(offer->report.text)) {
        // Shown again, so the user can select the text by hand as the message suggests.
        reports.changeFlow([&](CrashReportState::Flow& flow) { flow.show(*offer); });
        showFailure("Could not copy. Select the text and copy it by hand.");
        return;
    }
    const std::string subject =
        std::string(ProductIdentity::name) + " " + std::string(toString(offer->report.kind)) + " report";
    platform_->openURL(HelpLinks::mail(SupportContacts::supportEmail(), subject,
                                       "Paste the crash report here (it is on the clipboard).\n\n"));
    // Cleared once the text is on the clipboard; whether the mail is ever sent is not known here.
    if (reports.store && !reports.store->finish(offer->pending)) {
        showFailure("The report was copied, but it could not be cleared. It may be offered again.");
        return;
    }
    offerNextCrashReport();
    setStatusMessage("Report copied. Paste it into the email to support.");
}

void AppModel::dismissCrashReport() {
    auto& reports = *crashReports_;
    const auto offer = reports.changeFlow([](CrashReportState::Flow& flow) { return flow.close(); });
    // Without an open offer there is nothing to clear, and the contribution prompt may follow.
    if (!offer) {
        maybePresentContributionPrompt();
        return;
    }
    // A failure is silent: the report stays pending for a later offer.
    if (reports.store && !reports.store->finish(offer->pending)) return;
    offerNextCrashReport();
}

}  // namespace velk
