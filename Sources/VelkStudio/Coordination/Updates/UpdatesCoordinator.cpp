/*
 * Decides when to ask for a new release, runs the lookup as a job and turns its result into a
 * prompt, a message or silence. A check goes from checkForUpdates through lookup_ to lookedUp or
 * lookupFailed. A found release stays in waiting_ until waitForWindow can show it, and the user's
 * answer ends the check. Each check that starts raises generation_, and the callbacks compare
 * their own number with it before they touch anything. The timed checks are a chain of one-shot
 * posts that decide by times kept in the preferences.
 */
#include "VelkStudio/Coordination/Updates/UpdatesCoordinator.hpp"

#include <memory>

#include "VelkCore/Features/Updates/ChangelogNotes.hpp"
#include "VelkCore/Features/Updates/HostingURLs.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Features/Updates/ReleaseChecker.hpp"
#include "VelkCore/Features/Updates/UpdateSchedule.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Files/ResourceFolder.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/Window/UpdateReleaseNotes.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Updates/UpdatesHost.hpp"

namespace velk {

namespace {

ReleaseLookup liveLookup() {
    return [](const ReleaseVersion& installed, ReleaseChannel channel, const CancelToken* cancel) {
        return ReleaseChecker{}.latest(installed, channel, cancel);
    };
}

// Wall clock rather than a steady one: these seconds are stored in the preferences and compared
// again in a later run.
double systemNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Why a check failed, as the user reads it. A broken connection reaches us
// as the transport's own text (logged by the job), which is no sentence for
// the user: it reads as the server out of reach.
std::string failureReason(std::exception_ptr failure) {
    try {
        // Rethrowing is how the type behind an exception_ptr is found; the pointer must not be
        // null.
        std::rethrow_exception(failure);
    } catch (const ReleaseCheckError& error) {
        return error.what();
    } catch (const Error&) {
    }
    return ReleaseCheckError(ReleaseCheckError::Case::requestFailed).what();
}

}  // namespace

UpdatesCoordinator::UpdatesCoordinator(UpdatesHost& host, Setup setup) : host_(host), setup_(std::move(setup)) {
    // A lookup given by the caller wins even without a server address. With neither, the function
    // stays empty, which is what checksAreSetUp tests.
    if (!setup_.releases && !HostingURLs::releases().empty()) setup_.releases = liveLookup();
    if (!setup_.now) setup_.now = systemNow;
}

UpdatesCoordinator::~UpdatesCoordinator() {
    // The feed request stops at its next read; nothing it posts lands.
    lookup_.cancel();
    // Waits because the job's callbacks hold `this`; cancelled first, so the wait need not last
    // for a whole request.
    lookup_.wait();
}

double UpdatesCoordinator::now() const { return setup_.now(); }

bool UpdatesCoordinator::checksAreSetUp() const {
    return setup_.installed.updatesItself() && static_cast<bool>(setup_.releases);
}

std::string UpdatesCoordinator::noChecksReason() const {
    const std::string product(ProductIdentity::name);
    if (checksAreSetUp()) return {};
    if (!setup_.installed.selfUpdating)
        return "This copy of " + product +
               " does not update itself, so it does not check for updates. Update it the way you installed it.";
    if (!setup_.releases)
        return "This build of " + product + " has no update server set up, so it does not check for updates.";
    // Reached when selfUpdating holds and a lookup exists, yet updatesItself() still says no.
    return "This development build of " + product + " does not check for updates.";
}

void UpdatesCoordinator::checkForUpdatesFromMenu() {
    if (!checksAreSetUp()) {
        host_.showFailure(noChecksReason());
        return;
    }
    checkForUpdates(true, false);
}

void UpdatesCoordinator::startUpdateChecks() {
    // The flag is never lowered, so a second call cannot start a second chain of ticks beside the
    // first.
    if (scheduled_ || !checksAreSetUp()) return;
    scheduled_ = true;
    checkForUpdates(false, true);
    tick();
}

void UpdatesCoordinator::tick() {
    const std::weak_ptr<void> lifetime = host_.lifetime();
    host_.queue().postAfter(tickInterval, [lifetime, this] {
        // A posted closure may run after the coordinator is gone, so the host's token is tested
        // before `this` is used.
        if (!lifetime.lock()) return;
        checkForUpdates(false, false);
        // Posts the next tick even when the check above was turned down; otherwise the chain would
        // end there.
        tick();
    });
}

void UpdatesCoordinator::checkForUpdates(bool manual, bool onLaunch) {
    const auto installed = setup_.installed.releaseVersion();
    if (!checksAreSetUp() || !installed) return;
    const UpdateActivity& activity = updateActivity();
    // Holds for manual checks too: a running or finished installation is not disturbed, and no
    // message is shown.
    if (activity.isInstalling() || activity.isReady()) return;
    const double started = now();
    Preferences& settings = host_.preferences();
    if (!manual) {
        // The check ends only with the prompt's answer, so a release still waiting or on offer
        // also keeps automatic checks away.
        if (activity.isChecking()) return;
        const auto lastCheck = settings.number(UpdateSchedule::lastCheckKey);
        const auto lastAttempt = settings.number(UpdateSchedule::lastAttemptKey);
        if (!UpdateSchedule::shouldCheck(started, lastCheck, lastAttempt, onLaunch,
                                         UpdateSchedule::automaticChecksEnabled(settings)))
            return;
    }
    changeUpdateActivity([manual](UpdateActivity& next) { next.beginCheck(manual); });
    // A check replaced drops its answer, its wait for a window and its prompt.
    const std::uint64_t generation = ++generation_;
    waiting_.reset();
    setUpdatePrompt(std::nullopt);
    // Written before the lookup starts, so a failed one still counts as an attempt; lastCheckKey
    // moves only when an answer arrives.
    settings.set(UpdateSchedule::lastAttemptKey, started);

    const ReleaseChannel channel = ReleaseChannels::load(settings);
    // The work gets copies of the lookup, version and channel because it runs off the main queue;
    // only the two callbacks use `this`.
    lookup_.start(
        host_.queue(),
        [lookup = setup_.releases, version = *installed, channel](const TaskHandle& task) {
            return lookup(version, channel, task.cancelToken());
        },
        [this, generation, manual](std::optional<ReleaseUpdate> found) { lookedUp(generation, manual, found); },
        [this, generation, manual](std::exception_ptr failure) { lookupFailed(generation, manual, failure); });
}

void UpdatesCoordinator::lookedUp(std::uint64_t generation, bool manual, const std::optional<ReleaseUpdate>& found) {
    // If check 1 is still running when check 2 starts, generation_ is 2 and the answer carrying 1
    // stops here, without ending check 2.
    if (generation != generation_) return;
    Preferences& settings = host_.preferences();
    settings.set(UpdateSchedule::lastCheckKey, now());
    if (!found) {
        // The version can be dereferenced: checkForUpdates starts no lookup without one, and
        // setup_.installed does not change afterwards.
        if (manual) host_.showFailure(UpdateAlertTexts::latest(*setup_.installed.releaseVersion()));
        finishCheck();
        return;
    }
    // A skipped tag silences automatic checks only; a manual check offers the same release again.
    if (!manual && settings.string(skippedTagKey) == found->tag) {
        finishCheck();
        return;
    }
    waiting_ = *found;
    waitForWindow(generation);
}

void UpdatesCoordinator::lookupFailed(std::uint64_t generation, bool manual, std::exception_ptr failure) {
    if (generation != generation_) return;
    const std::string reason = failureReason(failure);
    if (manual) host_.showFailure(UpdateAlertTexts::checkFailed(reason));
    finishCheck();
}

bool UpdatesCoordinator::windowIsFree() {
    AppPlatform& platform = host_.platform();
    return platform.isActive() && platform.hasWindow() && !platform.anotherSheetIsOpen();
}

void UpdatesCoordinator::waitForWindow(std::uint64_t generation) {
    if (generation != generation_ || !waiting_) return;
    if (windowIsFree()) {
        // Taken out and cleared before the prompt is set, so observers of the prompt no longer see
        // a release waiting.
        ReleaseUpdate update = std::move(*waiting_);
        waiting_.reset();
        // The alert is built first because the next line moves the release away.
        AlertValue alert = UpdateAlertTexts::prompt(update);
        setUpdatePrompt(UpdatePrompt{std::move(update), std::move(alert)});
        return;
    }
    const std::weak_ptr<void> lifetime = host_.lifetime();
    host_.queue().postAfter(windowPollInterval, [lifetime, this, generation] {
        if (lifetime.lock()) waitForWindow(generation);
    });
}

void UpdatesCoordinator::answerUpdatePrompt(std::size_t button) {
    if (!updatePrompt() || button > UpdateAlertTexts::skipButton) return;
    // A copy, since clearing the prompt on the next line destroys the release it holds.
    const ReleaseUpdate update = updatePrompt()->update;
    setUpdatePrompt(std::nullopt);
    if (button == UpdateAlertTexts::skipButton) host_.preferences().set(skippedTagKey, update.tag);
    if (button == UpdateAlertTexts::updateButton) installUpdate(update);
    finishCheck();
}

// Leaves skippedTagKey as it is, so a later check can offer the release again.
void UpdatesCoordinator::dismissUpdatePrompt() { answerUpdatePrompt(UpdateAlertTexts::laterButton); }

void UpdatesCoordinator::installUpdate(const ReleaseUpdate& update) { host_.installUpdate(update); }

void UpdatesCoordinator::finishCheck() {
    changeUpdateActivity([](UpdateActivity& next) { next.endCheck(); });
}

void UpdatesCoordinator::showReleaseNotes(const std::optional<ReleaseVersion>& installed) {
    if (releaseNotesAlert() || host_.platform().anotherSheetIsOpen()) return;
    const auto folder = setup_.resourceFolder ? setup_.resourceFolder : ResourceFolder::location();
    const auto notes = ChangelogNotes::bundled(folder);
    setReleaseNotesAlert(
        UpdateAlertTexts::releaseNotes(notes, installed ? installed : setup_.installed.releaseVersion()));
}

void UpdatesCoordinator::closeReleaseNotes() { setReleaseNotesAlert(std::nullopt); }

}  // namespace velk
