/*
 * Counts the samples whose labels could be shared, runs the share and decides when to offer it,
 * with the store work on background tasks and the state changed on the main queue. Each task posts
 * its result back through a weak reference to the coordinator, and the result is applied only if
 * the same store is still open. Recounts and shares also carry a token, so a result that a newer
 * run or a stop has overtaken is dropped. The eligible count ties the parts together: recounts and
 * the prompt publish it, and it gates both the share and its hint.
 */
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"

#include <exception>
#include <filesystem>
#include <utility>

#include "VelkCore/Features/App/Contribution/ContributionLedger.hpp"
#include "VelkCore/Features/App/Contribution/ContributionPrompt.hpp"
#include "VelkCore/Features/App/Contribution/ContributionShare.hpp"
#include "VelkCore/Features/App/Contribution/ModelContribution.hpp"
#include "VelkCore/Features/App/Support/HelpLinks.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/DataStructures/WrappingCounter.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Network/HTTPTransport.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingHost.hpp"

namespace velk {

namespace {

// The eligible count on the store's read-only connection; a failing read
// counts as nothing to share.
std::int64_t eligibleOnReadConnection(LibraryStore& store) {
    // The try covers opening the connection as well as counting. A zero from here is published
    // like a real count, which makes `canShareLabels` false until a later recount succeeds.
    try {
        const auto db = store.readDB();
        return ModelContribution::eligibleCount(store, db.get());
    } catch (const DBError& error) {
        Log::goingPast(Log::contributions(), "The labels that could be shared were not counted", error);
        return 0;
    }
}

}  // namespace

// What the share's background part hands back to the main queue.
struct LabelSharingCoordinator::ShareEnd {
    // Only compared with the host's current store in `finishShare`, never read through there,
    // because the library may have been closed by then.
    LibraryStore* store = nullptr;
    bool cancelled = false;
    ContributionShare::Outcome outcome;
};

LabelSharingCoordinator::LabelSharingCoordinator(LabelSharingHost& host, std::optional<std::string> endpoint,
                                                 std::shared_ptr<HTTPTransport> transport)
    : host_(host),
      endpoint_(std::move(endpoint)),
      transport_(std::move(transport)),
      self_(std::make_shared<LabelSharingCoordinator*>(this)) {
    // Read in this order.
    exportManualLabelsOnly_.set(host_.preferences().boolValue(exportManualOnlyKey).value_or(false));
    contributionEnabled_.set(host_.preferences().boolValue(contributionKey).value_or(false));
}

// The shared pointer goes first, so an end or a count already posted to the main queue finds
// nothing to lock and does nothing. The waits follow because both tasks read the store through a
// raw pointer and post to a queue held by reference.
LabelSharingCoordinator::~LabelSharingCoordinator() {
    self_.reset();
    if (shareTask_) {
        shareTask_->cancel();
        shareTask_->wait();
    }
    if (recountTask_) recountTask_->wait();
}

void LabelSharingCoordinator::setExportManualLabelsOnly(bool manualOnly) {
    exportManualLabelsOnly_.set(manualOnly);
    host_.preferences().set(exportManualOnlyKey, manualOnly);
}

// Switching off leaves the last count standing; `canShareLabels` tests the toggle separately.
void LabelSharingCoordinator::setContributionEnabled(bool enabled) {
    contributionEnabled_.set(enabled);
    host_.preferences().set(contributionKey, enabled);
    if (enabled) refreshContributionEligibility();
}

bool LabelSharingCoordinator::indexingIsRunning() const {
    // A pass that only listens for species reads nothing a share sends.
    const IndexingState& indexing = host_.indexing();
    return indexing.isBusy() && indexing.phase() != IndexingSchedule::Phase::listening;
}

// An endpoint that was given but is empty counts as not set up: the default service stands in only
// when no endpoint was given at all.
bool LabelSharingCoordinator::sharingIsSetUp() const {
    return !endpoint_.value_or(SupportContacts::contributionEndpoint()).empty();
}

// Relies on the last published count rather than a fresh one, so the answer stays false after
// opening a library until a recount has landed.
bool LabelSharingCoordinator::canShareLabels() const {
    return sharingIsSetUp() && contributionEnabled() && !contributionRunning() && !indexingIsRunning() && contributionEligibleCount() > 0;
}

// The order decides which reason wins: with a count of 0 during indexing, the indexing hint is
// given, not the one about having nothing to share.
std::optional<std::string> LabelSharingCoordinator::contributionHint() const {
    if (!host_.store()) return std::string(notOpenHint);
    if (indexingIsRunning()) return std::string(indexingHint);
    if (contributionRunning() || contributionEligibleCount() != 0) return std::nullopt;
    return std::string(nothingToShareHint);
}

bool LabelSharingCoordinator::anotherSheetIsOpen() const { return host_.platform().anotherSheetIsOpen(); }

void LabelSharingCoordinator::refreshContributionEligibility() {
    ++eligibilityRefreshes_;
    LibraryStore* store = host_.store();
    if (!store) {
        // The token is not advanced on this path. A recount still in flight is dropped by its
        // store comparison instead.
        setContributionEligibleCount(0);
        return;
    }
    // Taken before the task starts. If a recount holding 4 is still out when this one takes 5, the
    // older publish sees 5 and leaves the count alone.
    recountToken_ = wrappingIncrement(recountToken_);
    const std::int64_t mine = recountToken_;
    // Cancelling spares the older task its post; the token covers the case where it has already
    // posted.
    if (recountTask_) recountTask_->cancel();
    std::weak_ptr<LabelSharingCoordinator*> weak = self_;
    MainQueue& queue = host_.queue();
    recountTask_ = TaskHandle::run([store, weak, mine, &queue](const TaskHandle& handle) {
        const std::int64_t count = eligibleOnReadConnection(*store);
        if (handle.isCancelled()) return;
        queue.post([weak, mine, store, count] {
            const auto alive = weak.lock();
            if (!alive) return;
            LabelSharingCoordinator& self = **alive;
            // A newer recount, or a library closed or replaced meanwhile.
            if (self.recountToken_ != mine || self.host_.store() != store) return;
            self.setContributionEligibleCount(count);
        });
    });
    // The host needs the handle because the task uses the raw store pointer, and a later recount
    // replaces `recountTask_` without waiting for this task.
    host_.holdStoreTask(*recountTask_);
}

void LabelSharingCoordinator::shareLabels() {
    if (!canShareLabels()) return;
    LibraryStore* store = host_.store();
    if (!store) return;
    // Set before any work starts, so a second call is turned away by `canShareLabels` while this
    // share runs.
    setContributionRunning(true);
    setContributionResult(std::nullopt);

    shareToken_ = wrappingIncrement(shareToken_);
    const std::int64_t mine = shareToken_;
    std::filesystem::path ledgerFile;
    try {
        ledgerFile = host_.ledgerFile();
    } catch (const std::exception& error) {
        // The data folder could not be made: nothing is sent.
        setContributionRunning(false);
        setContributionResult(ContributionResult{error.what(), true});
        return;
    }
    // The version, endpoint and transport are taken here and captured by the task, so the
    // background part never calls the host, which belongs to the main queue.
    const std::string version = host_.applicationVersion();
    const std::string endpoint = endpoint_.value_or(SupportContacts::contributionEndpoint());
    std::shared_ptr<HTTPTransport> transport = transport_;
    std::weak_ptr<LabelSharingCoordinator*> weak = self_;
    MainQueue& queue = host_.queue();
    shareTask_ = TaskHandle::run([store, ledgerFile, version, endpoint, transport, weak, mine,
                                  &queue](const TaskHandle& handle) {
        ShareEnd end;
        end.store = store;
        try {
            end.outcome = ContributionShare::run(*store, ContributionLedgerStore{ledgerFile}, version, endpoint,
                                                 transport ? *transport : HTTPTransport::live(), handle.cancelToken());
        } catch (const CancellationError&) {
            end.cancelled = true;
        }
        queue.post([weak, mine, end = std::move(end)] {
            if (const auto alive = weak.lock()) (*alive)->finishShare(mine, end);
        });
    });
    // Closing the library or the model cancels it and waits for it.
    host_.holdStoreTask(*shareTask_);
}

// Settles a share on the main queue. The handle and the running flag are cleared before the other
// checks, so a cancelled share, or one whose library has gone, does not leave the coordinator
// marked as running.
void LabelSharingCoordinator::finishShare(std::int64_t token, const ShareEnd& end) {
    if (token != shareToken_) return;  // stopped: already settled
    shareTask_.reset();
    setContributionRunning(false);
    // A cancelled share, or one whose library went meanwhile, says nothing.
    if (end.cancelled || host_.store() != end.store) return;
    // Comes before the outcome is looked at, so a failed share renews the count too.
    refreshContributionEligibility();
    // A failure takes precedence over the number shared: if some samples went out before it, the
    // failure is what the user reads.
    if (end.outcome.failure) {
        setContributionResult(ContributionResult{*end.outcome.failure, true});
    } else if (end.outcome.shared > 0) {
        setContributionResult(ContributionResult{
                "Shared " + Plural::count(end.outcome.shared, "%lld sample", "%lld samples") + ". Thank you.", false});
    } else {
        setContributionResult(ContributionResult{"Everything was already shared.", false});
    }
}

// Only asks, and returns at once. The token stays as it is, so the task's own end still reaches
// `finishShare`, which clears the running flag.
void LabelSharingCoordinator::cancelSharing() {
    if (shareTask_) shareTask_->cancel();
}

void LabelSharingCoordinator::stopSharing() {
    if (!shareTask_) return;
    // With the token moved on, say from 7 to 8, the end that the share posts while being waited
    // for is ignored by `finishShare`. That is why the handle and the running flag are cleared
    // here.
    shareToken_ = wrappingIncrement(shareToken_);
    shareTask_->cancel();
    shareTask_->wait();
    shareTask_.reset();
    setContributionRunning(false);
}

bool LabelSharingCoordinator::promptMayShow() const {
    return !showContributionPrompt() && !contributionRunning() && !indexingIsRunning() && !host_.welcomeIsOpen() &&
           !host_.crashReportIsOffered() && !anotherSheetIsOpen();
}

// Works in two stages: the conditions that need no database are tested first, then the count is
// read in the background and the changeable conditions are tested again before the prompt appears.
void LabelSharingCoordinator::maybePresentContributionPrompt() {
    ++promptChecks_;
    LibraryStore* store = host_.store();
    // A build with no label service has nothing to offer: no question, and
    // the one-time flag is kept for a build that has one.
    if (!store || !sharingIsSetUp() || contributionEnabled() || !promptMayShow()) return;
    if (host_.preferences().boolValue(ContributionPrompt::shownKey).value_or(false)) return;
    std::weak_ptr<LabelSharingCoordinator*> weak = self_;
    MainQueue& queue = host_.queue();
    // No token is needed here. If two checks overlap, the first to show the prompt makes
    // `promptMayShow` false for the second.
    host_.holdStoreTask(TaskHandle::run([store, weak, &queue](const TaskHandle& handle) {
        const std::int64_t count = eligibleOnReadConnection(*store);
        if (handle.isCancelled()) return;
        queue.post([weak, store, count] {
            const auto alive = weak.lock();
            if (!alive) return;
            LabelSharingCoordinator& self = **alive;
            if (self.host_.store() != store || !self.promptMayShow()) return;
            Preferences& defaults = self.host_.preferences();
            if (!ContributionPrompt::shouldAsk(count, self.contributionEnabled(), defaults)) return;
            ContributionPrompt::rememberShown(defaults);
            // Both counts are set before the prompt is shown, so its observers find them ready.
            // The eligible count also lets `acceptContributionPrompt` share at once, without
            // waiting for a recount.
            self.setContributionPromptCount(count);
            self.setContributionEligibleCount(count);
            self.setShowContributionPrompt(true);
        });
    }));
}

void LabelSharingCoordinator::acceptContributionPrompt() {
    if (!sharingIsSetUp()) {
        setShowContributionPrompt(false);
        return;
    }
    // Has to precede `shareLabels`, which refuses while the toggle is off. The recount started
    // here has not landed yet, so the share is judged by the count the prompt published; if
    // indexing has begun meanwhile, nothing is sent.
    setContributionEnabled(true);
    setContributionResult(std::nullopt);
    shareLabels();
}

}  // namespace velk
