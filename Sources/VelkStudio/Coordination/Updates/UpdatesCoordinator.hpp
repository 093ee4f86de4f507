#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Updates/ReleaseUpdate.hpp"
#include "VelkCore/Features/Updates/UpdateActivity.hpp"
#include "VelkCore/Model/Product/InstalledBuild.hpp"
#include "VelkCore/Support/Concurrency/Job.hpp"
#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkStudio/Composition/Window/RootPresentationValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Updates/ReleaseLookup.hpp"

namespace velk {

class UpdatesHost;

// A found release on offer in the update prompt.
struct UpdatePrompt {
    ReleaseUpdate update;
    AlertValue alert;
    bool operator==(const UpdatePrompt&) const = default;
};

// Looking for new releases: a check at launch and an hourly tick that checks
// once a day, the checks the user asks for, the prompt that offers a found
// release once a free window is there, and the release notes of Help.
class UpdatesCoordinator {
public:
    // The settings key of the tag "Skip This Update" stored.
    static constexpr std::string_view skippedTagKey = "updates.skippedTag";
    static constexpr std::chrono::seconds tickInterval{3600};
    // How often a found release looks for a free window.
    static constexpr std::chrono::seconds windowPollInterval{1};

    struct Setup {
        // This copy; only a release that updates itself checks.
        InstalledBuild installed;
        // none: the live release checker, where the build names a release
        // server; a build without one has no checker and never checks.
        ReleaseLookup releases;
        // Seconds since 1970; none: the system clock.
        std::function<double()> now;
        // Where the shipped change log lies; none: the resource folder.
        std::optional<std::filesystem::path> resourceFolder;
    };

    UpdatesCoordinator(UpdatesHost& host, Setup setup);
    ~UpdatesCoordinator();
    UpdatesCoordinator(const UpdatesCoordinator&) = delete;
    UpdatesCoordinator& operator=(const UpdatesCoordinator&) = delete;

    VELK_OBSERVED_LIST()
    // The whole update flow: checking, installing, ready to restart.
    VELK_OBSERVED_FIELD(UpdateActivity, updateActivity, setUpdateActivity)
    // The prompt on show; set once a window is free for it.
    VELK_OBSERVED_FIELD(std::optional<UpdatePrompt>, updatePrompt, setUpdatePrompt)
    // Help > Release Notes while it is shown.
    VELK_OBSERVED_FIELD(std::optional<AlertValue>, releaseNotesAlert, setReleaseNotesAlert)

    const InstalledBuild& installedBuild() const { return setup_.installed; }

    // Applies one of UpdateActivity's transitions: one notification when it
    // changed the activity, none otherwise.
    template <class Transition>
    void changeUpdateActivity(Transition&& transition) {
        UpdateActivity next = updateActivity();
        transition(next);
        setUpdateActivity(std::move(next));
    }

    // Whether this copy checks for updates at all: it updates itself and
    // has a release server to ask. The menu and the checks follow this one rule.
    bool checksAreSetUp() const;
    // Why this copy does not check; empty where it does.
    std::string noChecksReason() const;
    // Help > Check for Updates…: a manual check where checks are set up,
    // otherwise the one message saying why there is none.
    void checkForUpdatesFromMenu();

    // Once per run: a check now, then every hour a check when one is due.
    void startUpdateChecks();
    // An automatic check runs only when due and none runs; a manual one
    // replaces a running check, whose results are dropped.
    void checkForUpdates(bool manual, bool onLaunch);

    // The prompt's answer by button (UpdateAlertTexts' order); anything
    // else, or none shown, does nothing.
    void answerUpdatePrompt(std::size_t button);
    // Escape or the window's close on the prompt: "Later".
    void dismissUpdatePrompt();

    // Hands the release to the installation.
    void installUpdate(const ReleaseUpdate& update);

    // Help > Release Notes: the shipped change log, one alert at a time and
    // none while a sheet is open. `installed`: the build the notes are
    // about; none: this one.
    void showReleaseNotes(const std::optional<ReleaseVersion>& installed);
    void closeReleaseNotes();

    // Whether a release found waits for a free window.
    bool isWaitingForWindow() const { return waiting_.has_value(); }

private:
    void tick();
    void lookedUp(std::uint64_t generation, bool manual, const std::optional<ReleaseUpdate>& found);
    void lookupFailed(std::uint64_t generation, bool manual, std::exception_ptr failure);
    void waitForWindow(std::uint64_t generation);
    bool windowIsFree();
    void finishCheck();
    double now() const;

    UpdatesHost& host_;
    Setup setup_;
    bool scheduled_ = false;
    // Raised by every check that starts: older checks' answers and waits end.
    std::uint64_t generation_ = 0;
    std::optional<ReleaseUpdate> waiting_;
    Job<std::optional<ReleaseUpdate>> lookup_;
};

VELK_AREA(UpdatesCoordinator);

}  // namespace velk
