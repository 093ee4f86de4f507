/*
 * Carries out the first-run flows by asking the onboarding value whether a step may happen and
 * acting only when it agrees. A demo attempt runs from chooseDemoFolder() through startDemo(), a
 * fetch task, demoFetched(), a copy task and demoCopied(), which rescans the library or adds the
 * folder; finishDemoWhenIndexed() later files the categories and loads the starter project. The
 * token from beginDemoDownload() travels with each step, so results of an attempt that is no
 * longer current are dropped. The tasks hand their results back through the host's queue, where
 * the lifetime checks run.
 */
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <vector>

#include "VelkCore/Features/Library/Relocation/FolderRelocation.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Files/FolderError.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Folders/LibraryFlowHost.hpp"

namespace velk {
namespace {

// An empty HOME counts as unset and falls through to the account's entry, then to the root folder.
std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const auto* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

// Calls `use` with the error an exception pointer holds.
template <class Use>
void withError(const std::exception_ptr& failure, Use use) {
    // The pointer must not be null. `use` runs inside the handler because the error reference is
    // valid only there, and anything thrown that is not a std::exception becomes a runtime_error
    // so that callers handle one type.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        use(error);
    } catch (...) {
        use(std::runtime_error("Unknown error"));
    }
}

}  // namespace

FirstRunCoordinator::FirstRunCoordinator(LibraryFlowHost& host, FoldersCoordinator& folders)
    : host_(host), folders_(folders) {}

DemoMachinery& FirstRunCoordinator::demoMachinery() { return host_.demoMachinery(); }

FirstRunCoordinator::~FirstRunCoordinator() {
    // Cancelled first because a running copy polls this token; without it, the wait for copyTask_
    // below would last until the whole copy was done.
    host_.services().demoCancel->cancel();
    // The download posts to the host's queue and calls back into this.
    if (const auto& demo = host_.services().demoTask) {
        demo->cancel();
        demo->wait();
    }
    // Work the tasks have already posted may still sit in the queue. It finds alive_ expired once
    // this object is gone and does nothing.
    if (copyTask_) copyTask_->wait();
}

// ---- Welcome and tour ------------------------------------------------------------

void FirstRunCoordinator::presentWelcomeIfNeeded() {
    auto& preferences = host_.preferences();
    if (!Welcome::shouldShow(!host_.roots().empty(), preferences.boolValue(Welcome::shownKey).value_or(false)))
        return;
    host_.modifyOnboarding([](Onboarding& onboarding) { onboarding.openWelcome(); });
    // Set when the sheet opens: a quit before it closes must not show it again.
    preferences.set(Welcome::shownKey, true);
}

void FirstRunCoordinator::closeWelcome(std::optional<Onboarding::Choice> choice) {
    host_.modifyOnboarding([&](Onboarding& onboarding) { onboarding.closeWelcome(choice); });
}

void FirstRunCoordinator::welcomeDismissed() {
    std::optional<Onboarding::Choice> choice;
    host_.modifyOnboarding([&](Onboarding& onboarding) { choice = onboarding.welcomeDismissed(); });
    if (choice == Onboarding::Choice::tryDemo) {
        chooseDemoFolder();
    } else if (choice == Onboarding::Choice::chooseFolder) {
        folders_.chooseFolder();
    } else {
        // Reached only when no choice starts another flow. After the demo, finishDemoWhenIndexed()
        // asks for this prompt instead.
        host_.maybePresentContributionPrompt();
    }
}

void FirstRunCoordinator::replayTour() {
    const bool hasSounds = host_.hasLibraryRecords();
    Onboarding::TourReplay replay{Onboarding::TourReplay::Kind::refused, std::nullopt};
    host_.modifyOnboarding([&](Onboarding& onboarding) { replay = onboarding.replayTour(hasSounds); });
    // A replay that did not start leaves the settings alone. One that did marks the tour as shown,
    // so finishDemoWhenIndexed() no longer finds it due.
    if (replay.kind != Onboarding::TourReplay::Kind::started || !replay.screen) return;
    showTourScreen(*replay.screen);
    host_.preferences().set(GuidedTour::shownKey, true);
}

void FirstRunCoordinator::showTourScreen(GuidedTour::Screen screen) {
    auto& library = host_.library();
    // Every screen except the map is shown in the library view, so the search hint already has its
    // field there when the focus is asked for below.
    library.setViewMode(screen == GuidedTour::Screen::map ? ViewMode::map : ViewMode::library);
    // A drive's list would hide the hint's subject.
    if (library.usbSelectionValue() && host_.hasDevices()) host_.selectAllSamples();
    if (screen == GuidedTour::Screen::librarySearch) library.bumpSearchFocus();
}

void FirstRunCoordinator::nextTourHint() {
    std::optional<GuidedTour::Screen> screen;
    host_.modifyOnboarding([&](Onboarding& onboarding) { screen = onboarding.nextTourHint(); });
    if (screen) showTourScreen(*screen);
}

void FirstRunCoordinator::skipTour() {
    if (!host_.onboarding().tour) return;
    std::optional<GuidedTour::Screen> screen;
    host_.modifyOnboarding([&](Onboarding& onboarding) { screen = onboarding.skipTour(); });
    if (screen) showTourScreen(*screen);
}

void FirstRunCoordinator::startTour() {
    // By now the tour is in the onboarding value, put there by the step that finished the
    // indexing; this only brings up the screen of its current hint.
    if (const auto& tour = host_.onboarding().tour) showTourScreen(tour->currentHint().screen);
    host_.preferences().set(GuidedTour::shownKey, true);
}

// ---- Demo sounds -------------------------------------------------------------------

std::string FirstRunCoordinator::demoDefaultFolder() const {
    if (const char* folder = std::getenv("TESSMERE_DEMO_DIR")) return folder;
    return host_.demoMachinery().defaultFolder(homeFolder());
}

std::string FirstRunCoordinator::demoPanelMessage(std::size_t soundCount, std::int64_t archiveBytes,
                                                  bool downloaded) {
    // Whole megabytes, at least one.
    const std::int64_t megabytes = std::max<std::int64_t>(1, (archiveBytes + 500'000) / 1'000'000);
    std::string text = "Choose an empty folder for the ";
    text += std::to_string(soundCount);
    text += " demo sounds (about " + std::to_string(megabytes) + " MB" + (downloaded ? ", downloaded now" : "") +
            "), or make one with New Folder. Nothing already in the folder is replaced.";
    return text;
}

void FirstRunCoordinator::chooseDemoFolder() {
    if (host_.onboarding().isPreparingDemo()) return;
    auto& demo = host_.demoMachinery();
    const std::string defaultFolder = demoDefaultFolder();
    // The folders prepare() made for the default location, kept so they can be removed again if
    // the user cancels or picks another place. It stays empty when prepare() fails.
    std::vector<std::string> created;
    try {
        created = demo.prepare(defaultFolder);
    } catch (const FolderError& error) {
        // The panel opens anyway; nothing is removed later.
        Log::goingPast(Log::errors(), "The default demo folder could not be made; the panel opens without it", error);
    }
    FolderPanel panel;
    // The archive that came with the program is only copied, not downloaded.
    panel.prompt = demo.downloadsArchive() ? "Download and Copy Here" : "Copy Here";
    panel.message = demoPanelMessage(demo.soundCount(), demo.archiveBytes(), demo.downloadsArchive());
    panel.directory = defaultFolder;
    panel.canCreateFolders = true;
    const auto chosen = host_.platform().runFolderPanel(panel);
    if (!chosen) {
        demo.discardIfUnused(created);
        host_.modifyOnboarding([](Onboarding& onboarding) { onboarding.cancelTourReplay(); });
        return;
    }
    const bool isDefault = demo.isDefault(*chosen, defaultFolder);
    if (!isDefault) demo.discardIfUnused(created);
    // The plan carries two paths: destination is where the files are copied, folder is what the
    // library gets. If the user keeps a default of /home/u/Music/Tessmere/Demo, the files go there
    // and the library gets /home/u/Music/Tessmere; for any other choice both name the chosen
    // folder.
    DemoPlan plan;
    plan.destination = *chosen;
    const std::string resolved = FolderRelocation::pickedPath(*chosen);
    // The default folder's parent, the product's folder in Music, is what the library adds.
    plan.folder = isDefault ? std::filesystem::path(resolved).parent_path().string() : resolved;
    // Only the default folder still has prepared folders to look after; for another choice they
    // were discarded above. demoFailed() and cancelDemo() use this list to clean up.
    if (isDefault) plan.created = std::move(created);
    startDemo(plan);
}

void FirstRunCoordinator::startDemo(const DemoPlan& plan) {
    // Nothing changes while an attempt runs: its cancel flag and the retry
    // offer still belong to it.
    std::optional<std::int64_t> token;
    host_.modifyOnboarding([&](Onboarding& onboarding) { token = onboarding.beginDemoDownload(); });
    if (!token) return;
    host_.setDemoRetry(std::nullopt);
    auto& services = host_.services();
    // Each attempt gets a token of its own, since one that was cancelled earlier would stop the
    // new copy at once.
    services.demoCancel = CancelToken::make();
    // Remembered so that cancelDemo() knows which created folders to discard.
    demoRunning_ = plan;
    host_.setDemoProgress(DownloadProgress<DemoDownloadPhase>{DemoDownloadPhase::downloading, 0,
                                                              host_.demoMachinery().archiveBytes()});

    auto* demo = &host_.demoMachinery();
    std::weak_ptr<void> lifetime = host_.lifetime();
    std::weak_ptr<bool> alive = alive_;
    MainQueue& queue = host_.queue();
    // Held by value, so the copy keeps listening to its own attempt's token even after a later
    // attempt has replaced the one in services.
    const CancelTokenPtr cancel = services.demoCancel;
    const std::int64_t attempt = *token;
    // The checks are made when the work runs, not when it is posted, because the host or this
    // coordinator may go away in between.
    auto onMain = [this, lifetime, alive, &queue](std::function<void()> work) {
        queue.post([this, lifetime, alive, work = std::move(work)] {
            if (lifetime.expired() || alive.expired()) return;
            work();
        });
    };
    services.demoTask = TaskHandle::run([=, this](const TaskHandle& handle) {
        std::string downloaded;
        try {
            // Progress is copied into the posted work, which runs after the callback has returned.
            // The fetch asks the task handle about cancelling, whereas the later copy asks the
            // cancel token.
            downloaded = demo->fetch(
                [&](const DownloadProgress<DemoDownloadPhase>& progress) {
                    onMain([this, attempt, progress] { demoDownloadProgressed(attempt, progress); });
                },
                [&] { return handle.isCancelled(); });
        } catch (...) {
            // The pointer keeps the exception alive past this handler, until the queue gets to it.
            const auto failure = std::current_exception();
            onMain([this, attempt, plan, failure] {
                withError(failure, [&](const std::exception& error) { demoFailed(attempt, plan, error); });
            });
            return;
        }
        onMain([this, attempt, downloaded, plan, cancel] { demoFetched(attempt, downloaded, plan, cancel); });
    });
}

void FirstRunCoordinator::demoDownloadProgressed(std::int64_t token, const DownloadProgress<DemoDownloadPhase>& progress) {
    const auto setup = host_.onboarding().demoSetup();
    // Reports wait in the queue and can arrive late. One from an old attempt, or one that comes
    // after copying began, would bring back the progress that demoFetched() cleared.
    if (!setup.isCurrent(token) || setup.isCopying()) return;
    if (progress.phase == DemoDownloadPhase::verifying)
        host_.modifyOnboarding([&](Onboarding& onboarding) { onboarding.demoDownloaded(token); });
    host_.setDemoProgress(progress);
}

void FirstRunCoordinator::demoFetched(std::int64_t token, const std::string& downloaded, const DemoPlan& plan,
                                const CancelTokenPtr& cancel) {
    auto* demo = &host_.demoMachinery();
    bool accepted = false;
    host_.modifyOnboarding([&](Onboarding& onboarding) { accepted = onboarding.demoChecked(token); });
    if (!accepted) {
        // An attempt that is no longer accepted starts no copy, so what it fetched has to be
        // discarded here.
        demo->discard(downloaded);
        return;
    }
    host_.setDemoProgress(std::nullopt);
    std::weak_ptr<void> lifetime = host_.lifetime();
    std::weak_ptr<bool> alive = alive_;
    MainQueue& queue = host_.queue();
    copyTask_ = TaskHandle::run([=, this, &queue](const TaskHandle&) {
        std::optional<DemoCopyReport> report;
        std::exception_ptr failure;
        try {
            report = demo->copy(downloaded, plan.destination, [cancel] { return cancel->isCancelled(); });
        } catch (...) {
            // Kept rather than handled here, so that one posted step discards the fetched files
            // whether the copy succeeded, stopped or failed.
            failure = std::current_exception();
        }
        queue.post([this, lifetime, alive, demo, downloaded, token, plan, report, failure] {
            if (lifetime.expired() || alive.expired()) return;
            demo->discard(downloaded);
            if (failure) {
                withError(failure, [&](const std::exception& error) { demoFailed(token, plan, error); });
                return;
            }
            // The report is set whenever failure is null, because copy() then returned normally.
            demoCopied(token, plan, *report);
        });
    });
}

void FirstRunCoordinator::demoCopied(std::int64_t token, const DemoPlan& plan, const DemoCopyReport& report) {
    if (!report.finished) {
        demoRunning_.reset();
        // After cancelDemo() the attempt is already idle, and no message is due.
        if (!host_.onboarding().demoSetup().isCurrent(token)) return;
        // Unlike demoFailed(), a stopped copy offers no retry and discards no folders, since the
        // files already copied stay.
        host_.modifyOnboarding([&](Onboarding& onboarding) {
            onboarding.demoFailed(token);
            onboarding.cancelTourReplay();
        });
        host_.showFailure(demoStoppedMessage);
        return;
    }
    bool accepted = false;
    host_.modifyOnboarding([&](Onboarding& onboarding) { accepted = onboarding.demoCopied(token, plan.destination); });
    if (!accepted) return;
    demoRunning_.reset();
    // Skipped files are reported but do not fail the attempt; the folder still goes to the
    // library.
    if (report.skippedSummary) host_.showFailure(*report.skippedSummary);
    std::vector<std::string> rootPaths;
    for (const auto& root : host_.roots()) rootPaths.push_back(root.path);
    // A folder the current roots already account for is not added again; a scan of all roots picks
    // up the new files.
    if (host_.demoMachinery().libraryFolder(plan.folder, rootPaths)) {
        host_.startIndexing(IndexingSchedule::Scan::all());
    } else {
        folders_.addFolder(plan.folder);
    }
}

void FirstRunCoordinator::demoFailed(std::int64_t token, const DemoPlan& plan, const std::exception& error) {
    bool accepted = false;
    host_.modifyOnboarding([&](Onboarding& onboarding) { accepted = onboarding.demoFailed(token); });
    // Leaving before anything is touched keeps a late failure from clearing the progress or the
    // plan of a newer attempt.
    if (!accepted) return;
    host_.setDemoProgress(std::nullopt);
    demoRunning_.reset();
    host_.demoMachinery().discardIfUnused(plan.created);
    // The whole plan is kept, so a retry can go straight to startDemo() without the folder panel;
    // startDemo() withdraws the offer once it is accepted.
    host_.setDemoRetry(plan);
    host_.show(error, demoFailedMessage);
}

void FirstRunCoordinator::cancelDemo() {
    // Taken out before the onboarding changes and put back if it refuses, so whatever reacts to
    // that change sees no running plan.
    auto running = std::exchange(demoRunning_, std::nullopt);
    bool cancelled = false;
    host_.modifyOnboarding([&](Onboarding& onboarding) { cancelled = onboarding.cancelDemo(); });
    if (!cancelled) {
        demoRunning_ = std::move(running);
        return;
    }
    auto& services = host_.services();
    // Both are needed: the token stops a copy, the task handle stops a fetch, and either may be
    // running.
    services.demoCancel->cancel();
    if (services.demoTask) services.demoTask->cancel();
    host_.setDemoProgress(std::nullopt);
    if (running) host_.demoMachinery().discardIfUnused(running->created);
}

void FirstRunCoordinator::finishDemoWhenIndexed() {
    const auto& indexing = host_.indexing();
    // Listening counts as quiet here even when the indexing calls itself busy.
    if (indexing.isBusy() && indexing.phase() != IndexingSchedule::Phase::listening) return;
    const bool hasSounds = host_.hasLibraryRecords();
    // A library without sounds does not use up the tour: it stays unmarked and can come due after
    // a later scan.
    const bool tourDue = !host_.preferences().boolValue(GuidedTour::shownKey).value_or(false) && hasSounds;
    Onboarding::FinishedIndexing finished;
    host_.modifyOnboarding(
        [&](Onboarding& onboarding) { finished = onboarding.demoIndexingFinished(tourDue, hasSounds); });
    if (finished.demoFolder) {
        fileDemoCategories(finished.demoFolder->string());
        loadDemoProject(finished.demoFolder->string());
    }
    if (finished.tour) startTour();
    host_.maybePresentContributionPrompt();
}

namespace {

// Each library record below the folder, by its path inside it.
std::map<std::string, const SampleRecord*> recordsBelow(const LibraryFlowHost& host, const std::string& folder) {
    // The closing slash keeps neighbours out: for /m/Demo, the record /m/Demo/Kicks/a.wav is
    // listed as Kicks/a.wav, while /m/Demo2/a.wav does not match.
    std::string prefix = FolderRelocation::pickedPath(folder);
    prefix += "/";
    std::map<std::string, const SampleRecord*> below;
    host.forEachLibraryRecord([&](const SampleRecord& record) {
        const std::string path = record.url().lexically_normal().string();
        // The map points at the host's own records, so use it before the library changes. If two
        // records share a path, the first one stays.
        if (path.size() > prefix.size() && path.starts_with(prefix)) below.emplace(path.substr(prefix.size()), &record);
    });
    return below;
}

}  // namespace

void FirstRunCoordinator::fileDemoCategories(const std::string& folder) {
    const auto& demo = host_.demoMachinery();
    std::map<std::string, std::vector<std::int64_t>> byCategory;
    for (const auto& [relative, record] : recordsBelow(host_, folder)) {
        // A category the user chose stays.
        if (record->categoryManual) continue;
        const auto category = demo.category(relative);
        if (category && !category->empty()) byCategory[*category].push_back(record->id);
    }
    // The ids are gathered first and the categories set afterwards, so no record is changed while
    // the loop above still reads through pointers to it.
    for (const auto& [category, ids] : byCategory) host_.setCategory(ids, category);
}

void FirstRunCoordinator::loadDemoProject(const std::string& folder) {
    auto& sequencer = host_.sequencer();
    // Only into an empty drum pattern and an empty melody.
    if (sequencer.drumsHaveTracks() || sequencer.melodyHasTracks()) return;
    std::map<std::string, std::int64_t> demoSamples;
    for (const auto& [relative, record] : recordsBelow(host_, folder)) demoSamples.emplace(relative, record->id);
    const auto project = host_.demoMachinery().makeProject(demoSamples);
    // Leaving before beginEdit() means that no edit is opened when there is no project to load.
    if (!project) return;
    sequencer.beginEdit(demoEditName);
    if (sequencer.drumPresetID() != project->grooveID) {
        sequencer.setDrumPresetID(project->grooveID);
        sequencer.storeDrumPattern();
    }
    host_.setProjectTempo(project->bpm);
    // An equal pattern is not set again, but the push and store calls below run either way.
    if (sequencer.drumPattern() != project->drums) sequencer.setDrumPattern(project->drums);
    sequencer.pushDrumPattern();
    sequencer.updateDrumTracks();
    sequencer.storeDrumPatternSoon();
    if (sequencer.melodyPattern() != project->melody) sequencer.setMelodyPattern(project->melody);
    sequencer.pushMelodyPattern();
    sequencer.storeMelodyPatternSoon();
    sequencer.finishEdit();
    // Opened after the edit is finished, so showing the drums is not part of it.
    sequencer.openDrums();
}

}  // namespace velk
