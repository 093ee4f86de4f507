// Crash and hang reports of earlier runs: kept when they arrive, offered one
// at a time, and sent, copied into a mail to support or dismissed.

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/App/Diagnostics/CrashCapture.hpp"
#include "VelkCore/Features/App/Diagnostics/SystemDescription.hpp"
#include "VelkCore/Features/App/Diagnostics/PrivacyRedactor.hpp"
#include "VelkCore/Features/App/Support/HelpLinks.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/FolderError.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Support/Network/HTTPTransport.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/CrashReports/CrashReportsCoordinator.hpp"
#include "VelkStudio/Coordination/CrashReports/CrashReportsHost.hpp"

namespace velk {

// Each payload is tried on its own, and only those for which save() returns true count. With three
// payloads, of which one throws and one is already known to the store, the result is 1 and the
// callback runs once.
std::size_t CrashReportCollector::didReceive(const std::vector<std::string>& payloads) {
    std::size_t stored = 0;
    for (const auto& payload : payloads) {
        try {
            if (store_.save(payload)) ++stored;
        } catch (const std::exception& error) {
            // One payload's boundary: its files and digest throw standard
            // errors as well as ours. That payload is dropped; the others still count.
            Log::goingPast(Log::crashReports(), "A received crash report could not be kept", error);
        }
    }
    // Without a new report the callback stays silent, so no needless look for an offer is started.
    if (stored == 0) return 0;
    Log::crashReports().info("Kept " + std::to_string(stored) + " new diagnostics for the next offer");
    if (received_) received_();
    return stored;
}

void CrashReportsCoordinator::startCrashReports() {
    auto& reports = state_;
    // The store doubles as the "already started" mark, so a second call does nothing.
    if (reports.store) return;
    try {
        reports.store = CrashReportStore::standard(host_.dataFolder());
    } catch (const FolderError& error) {
        Log::goingPast(Log::crashReports(), "No data folder for crash reports; they stay off for this run", error);
        // The store is still null here, so offerNextCrashReport() and keptReportsFolder() return
        // early and no collector exists.
        return;
    }
    std::weak_ptr<void> owner = host_.lifetime();
    MainQueue& queue = host_.queue();
    // The collector calls this from the background task below, so the look is posted to the main
    // queue. The weak owner is locked there first, because the model may be gone by the time the
    // closure runs.
    reports.collector = std::make_unique<CrashReportCollector>(*reports.store, [this, owner, &queue] {
        queue.post([this, owner] {
            if (const auto alive = owner.lock()) offerNextCrashReport();
        });
    });
    // What the crash handler and the hang watchdog of ended runs left.
    CrashReportCollector* collector = reports.collector.get();
    const std::filesystem::path incoming = reports.store->directory() / "Incoming";
    host_.holdStoreTask(TaskHandle::run([collector, incoming](const TaskHandle&) {
        std::vector<std::string> payloads;
        CrashCapture::collect(incoming, [&](const std::string& payload) { payloads.push_back(payload); });
        collector->didReceive(payloads);
    }));
    // This look does not wait for the collection above and may miss what that is still storing.
    // The collector's callback then asks for another look, which lookAgain_ remembers if this one
    // is still running.
    offerNextCrashReport();
}

void CrashReportsCoordinator::offerNextCrashReport() {
    auto& reports = state_;
    // A report on offer is never replaced. The buttons' methods call this again once they have
    // dealt with it.
    if (reports.flow().offer() || !reports.store) return;
    if (lookingForOffer_) {
        lookAgain_ = true;
        return;
    }
    // Both flags change only outside the background task: set here before it starts, and cleared
    // in the closure it posts back.
    lookingForOffer_ = true;
    lookAgain_ = false;
    CrashReportStore* store = reports.store.get();
    std::weak_ptr<void> owner = host_.lifetime();
    MainQueue& queue = host_.queue();
    // Reading and redacting the reports happens off the main queue. The task works with the store
    // pointer and leaves the coordinator's members to the posted closure.
    host_.holdStoreTask(TaskHandle::run([this, store, owner, &queue](const TaskHandle&) {
        const SystemDescription system = SystemDescription::current();
        const auto terms = PrivacyRedactor::personalTerms();
        std::optional<CrashReportOffer> offer;
        // The first payload that yields a report becomes the offer and ends the loop; later ones
        // stay pending for the next look. Those that yield none are finished on the way, so they
        // are not read again each time.
        for (auto& pending : store->pending()) {
            if (auto report = CrashReport::make(pending.payload, system, terms)) {
                offer = CrashReportOffer{std::move(pending), std::move(*report)};
                break;
            }
            (void)store->finish(pending);  // unusable: cleared unseen
        }
        queue.post([this, owner, offer = std::move(offer)] {
            const auto alive = owner.lock();
            if (!alive) return;
            // Cleared before anything else, since the repeated call below would otherwise stop at
            // its own guard.
            lookingForOffer_ = false;
            // If an offer was found, lookAgain_ may stay set. That loses nothing: the next look
            // resets it and reads the whole pending list again.
            if (offer) {
                state_.changeFlow([&](CrashReportState::Flow& flow) { return flow.show(*offer); });
            } else if (lookAgain_) {
                offerNextCrashReport();  // a report arrived while this look ran
            } else {
                // Reached only when this look found nothing and no call came in meanwhile, so the
                // prompt does not compete with a report.
                host_.maybePresentContributionPrompt();
            }
        });
    }));
}

std::string CrashReportsCoordinator::endpoint() const {
    // An endpoint given at construction wins even if it is empty; only an absent one falls back to
    // the build's.
    return endpoint_.value_or(SupportContacts::crashReportEndpoint());
}

bool CrashReportsCoordinator::canSendCrashReports() const { return !endpoint().empty(); }

std::optional<std::filesystem::path> CrashReportsCoordinator::keptReportsFolder() const {
    // There is no folder before startCrashReports() has made a store. The path is only composed
    // here; keepCrashReport() creates the directory.
    if (!state_.store) return std::nullopt;
    return state_.store->directory() / "Kept";
}

void CrashReportsCoordinator::sendCrashReport() {
    // Nobody set up a server: nothing is sent anywhere.
    if (!canSendCrashReports()) return;
    auto& reports = state_;
    // The flow decides whether sending may begin; if it hands out no offer, no upload starts.
    const auto offer = reports.changeFlow([](CrashReportState::Flow& flow) { return flow.beginSending(); });
    if (!offer) return;
    // Version, endpoint and transport are fetched before the task starts, so the background thread
    // asks the host for nothing.
    const std::string version = host_.applicationVersion();
    const std::string endpoint = this->endpoint();
    HTTPTransport* transport = reports.transport ? reports.transport : &HTTPTransport::live();
    // The upload keeps the model alive until its outcome is taken back.
    std::shared_ptr<void> keep = host_.lifetime().lock();
    MainQueue& queue = host_.queue();
    TaskHandle::run([this, keep, &queue, offer = *offer, version, endpoint, transport](const TaskHandle&) {
        std::optional<std::string> problem;
        try {
            CrashReportUploader::send(offer.report, version, endpoint, *transport);
        } catch (const std::exception& error) {
            // The exception's text travels back as the outcome; an empty optional means the upload
            // went through.
            problem = error.what();
        }
        queue.post([this, keep, id = offer.id(), problem] {
            auto& state = state_;
            // The store is left alone after a failure, so the report remains pending, and the flow
            // gets the message for this id.
            if (problem) {
                state.changeFlow([&](CrashReportState::Flow& flow) { flow.sendFailed(id, *problem); });
                return;
            }
            // The outcome is matched by id. If the flow returns no offer for it, nothing is
            // cleared from the store and no message appears.
            const auto sent = state.changeFlow([&](CrashReportState::Flow& flow) { return flow.sent(id); });
            if (!sent) return;
            // finish() must come before the next look, which reads the pending list and would find
            // this report again. For the same reason no look follows when clearing fails.
            if (state.store && !state.store->finish(sent->pending)) {
                host_.showFailure("The report was sent, but it could not be cleared. It may be offered again.");
                return;
            }
            offerNextCrashReport();
            host_.setStatusMessage("Report sent. Thank you: it is deleted from the server after 90 days.");
        });
    });
}

void CrashReportsCoordinator::copyCrashReport() {
    auto& reports = state_;
    // The offer is taken off first and put back if the clipboard refuses it, so a failed copy does
    // not lose the report.
    const auto offer = reports.changeFlow([](CrashReportState::Flow& flow) { return flow.close(); });
    if (!offer) return;
    if (!host_.platform().copyText(offer->report.text)) {
        reports.changeFlow([&](CrashReportState::Flow& flow) { flow.show(*offer); });
        host_.showFailure("Could not copy. Select the text and copy it by hand.");
        return;
    }
    // A mail to support only where the build names a support address.
    const bool mail = !SupportContacts::supportEmail().empty();
    // The mail opens only after the copy has succeeded, because its body tells the user that the
    // report is on the clipboard. The report text itself is not part of the link.
    if (mail) {
        const std::string subject =
            std::string(ProductIdentity::name) + " " + std::string(toString(offer->report.kind)) + " report";
        host_.platform().openURL(HelpLinks::mail(SupportContacts::supportEmail(), subject,
                                           "Paste the crash report here (it is on the clipboard).\n\n"));
    }
    // Copying is what counts as handled: the report is cleared whether or not a mail was opened or
    // sent.
    if (reports.store && !reports.store->finish(offer->pending)) {
        host_.showFailure("The report was copied, but it could not be cleared. It may be offered again.");
        return;
    }
    offerNextCrashReport();
    host_.setStatusMessage(mail ? "Report copied. Paste it into the email to support." : "Report copied.");
}

void CrashReportsCoordinator::keepCrashReport() {
    auto& reports = state_;
    // The folder is settled before the flow is closed, so without a store the offer stays as it
    // is.
    const auto folder = keptReportsFolder();
    if (!folder) return;
    const auto offer = reports.changeFlow([](CrashReportState::Flow& flow) { return flow.close(); });
    if (!offer) return;
    // The id keeps reports of one kind apart: id 42 gives a name ending in "-report-42.txt".
    // Keeping the same report again leads to the same file name.
    const std::filesystem::path file =
        *folder / (std::string(toString(offer->report.kind)) + "-report-" + offer->id() + ".txt");
    try {
        std::filesystem::create_directories(*folder);
        AtomicFileReplace::replace(file, [&](const std::filesystem::path& temporary) {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << offer->report.text;
            out.close();
            // The stream is checked after close(), which flushes the buffer, so a full disk shows
            // up here. Throwing leads to the catch below, which puts the report back on offer.
            if (!out) throw Error("The report could not be written to " + temporary.string());
        });
    } catch (const std::exception& error) {
        // Still pending: it is offered again next time rather than lost.
        Log::goingPast(Log::crashReports(), "A report could not be kept", error);
        reports.changeFlow([&](CrashReportState::Flow& flow) { flow.show(*offer); });
        host_.showFailure("The report could not be saved in " + folder->string() + ". It stays on offer.");
        return;
    }
    // The report leaves the store only once its text is on disk. If clearing fails, the saved file
    // stays.
    if (reports.store && !reports.store->finish(offer->pending)) {
        host_.showFailure("The report was saved, but it could not be cleared. It may be offered again.");
        return;
    }
    offerNextCrashReport();
    host_.setStatusMessage("Report saved as " + file.string() + ".");
}

void CrashReportsCoordinator::dismissCrashReport() {
    auto& reports = state_;
    const auto offer = reports.changeFlow([](CrashReportState::Flow& flow) { return flow.close(); });
    // With no offer to close there is no report to clear, and the flow goes straight on to the
    // prompt.
    if (!offer) {
        host_.maybePresentContributionPrompt();
        return;
    }
    // A failure is silent: the report stays pending for a later offer.
    if (reports.store && !reports.store->finish(offer->pending)) return;
    // When no report is left, this look ends in the label-sharing prompt.
    offerNextCrashReport();
}

}  // namespace velk
