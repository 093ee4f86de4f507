#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "VelkStudio/Composition/Window/Onboarding.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/State/DownloadProgress.hpp"
#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Coordination/Core/DemoMachinery.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class FoldersCoordinator;
class LibraryFlowHost;

// The first run: the welcome sheet shown once, the guided tour, and the
// demo sounds downloaded, copied, added, filed and turned into a starter
// project. The onboarding value decides every transition; this carries out
// the side effects and remembers in the settings what was shown.
class FirstRunCoordinator {
public:
    static constexpr const char* demoFailedMessage =
        "The demo sounds could not be copied. Nothing in your library was changed.";
    static constexpr const char* demoStoppedMessage =
        "Copying the demo sounds stopped. The files already copied stay in that folder.";
    static constexpr const char* demoEditName = "Load Demo Project";

    FirstRunCoordinator(LibraryFlowHost& host, FoldersCoordinator& folders);
    // Waits for a copy that writes into the user's folder.
    ~FirstRunCoordinator();
    FirstRunCoordinator(const FirstRunCoordinator&) = delete;
    FirstRunCoordinator& operator=(const FirstRunCoordinator&) = delete;

    // The observed values of the first run. The flows reach them through
    // the host (LibraryFlowHost::onboarding and the demo's), so a test double
    // can hold them instead.
    using DemoProgress = std::optional<DownloadProgress<DemoDownloadPhase>>;
    VELK_OBSERVED_LIST()
    VELK_OBSERVED_FIELD(Onboarding, onboarding, setOnboarding)
    VELK_OBSERVED_FIELD(DemoProgress, demoProgress, setDemoProgress)
    VELK_OBSERVED_FIELD(std::optional<DemoPlan>, demoRetry, setDemoRetry, Notify::always)

    // The welcome sheet is up. Writing true opens it; writing false moves an
    // open sheet to closing with no choice and leaves any other phase alone.
    // Either write notifies the observers of `onboarding`.
    bool showWelcome() const { return onboarding_.get().isWelcomeOpen(); }
    void setShowWelcome(bool show) {
        onboarding_.modify([show](Onboarding& onboarding) { onboarding.setWelcomeOpen(show); });
    }
    // The demo content as the host gives it (a recording stand-in until the
    // demo download exists).
    DemoMachinery& demoMachinery();

    // ---- Welcome and tour ------------------------------------------------

    void presentWelcomeIfNeeded();
    void closeWelcome(std::optional<Onboarding::Choice> choice);
    // After the sheet has gone: the choice is acted on only now.
    void welcomeDismissed();
    void replayTour();
    void showTourScreen(GuidedTour::Screen screen);
    void nextTourHint();
    void skipTour();

    // ---- Demo sounds -------------------------------------------------------

    // TESSMERE_DEMO_DIR, else <home>/Music/Tessmere/Demo.
    std::string demoDefaultFolder() const;
    void chooseDemoFolder();
    void startDemo(const DemoPlan& plan);
    void cancelDemo();
    // Whenever indexing turns quiet: files the demo, loads its project and
    // starts the tour when they are due.
    void finishDemoWhenIndexed();
    const std::optional<DemoPlan>& demoRunning() const { return demoRunning_; }

    // The folder prompt's message: the archive's size, and "downloaded now"
    // only where it is downloaded.
    static std::string demoPanelMessage(std::size_t soundCount, std::int64_t archiveBytes, bool downloaded);

private:
    void demoDownloadProgressed(std::int64_t token, const DownloadProgress<DemoDownloadPhase>& progress);
    void demoFetched(std::int64_t token, const std::string& downloaded, const DemoPlan& plan,
                     const CancelTokenPtr& cancel);
    void demoCopied(std::int64_t token, const DemoPlan& plan, const DemoCopyReport& report);
    void demoFailed(std::int64_t token, const DemoPlan& plan, const std::exception& error);
    void fileDemoCategories(const std::string& folder);
    void loadDemoProject(const std::string& folder);
    void startTour();

    friend class FoldersLink;

    LibraryFlowHost& host_;
    FoldersCoordinator& folders_;
    std::optional<DemoPlan> demoRunning_;
    // The copy job: it writes into the user's folder, so it is never left
    // running behind a model that is gone.
    Task copyTask_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

VELK_AREA(FirstRunCoordinator);

}  // namespace velk
