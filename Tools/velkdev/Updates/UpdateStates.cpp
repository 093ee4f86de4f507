// The update prompt and Help > Release Notes for people to look at: a beta
// offered with notes of every kind (headings, hanging bullets, strong and
// code runs, a link), a release offered without notes, the running build's
// shipped notes, and a copy whose change log is missing.
#include <filesystem>
#include <string>

#include "WindowStates.hpp"
#include "VelkCore/Features/Updates/ReleaseUpdate.hpp"
#include "VelkCore/Model/Product/InstalledBuild.hpp"
#include "VelkStudio/Composition/Window/UpdateReleaseNotes.hpp"
#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Coordination/Updates/UpdatesCoordinator.hpp"

namespace velkdev {

namespace {

namespace fs = std::filesystem;

constexpr const char* betaNotes =
    "## New\n"
    "- **Release notes** in the update prompt and in the Help menu, set as headings, bullets and paragraphs\n"
    "  that wrap under their own first word when a line runs long.\n"
    "- Checks for updates once a day, or when you choose `Check for Updates…`.\n"
    "### Fixed\n"
    "* Scans no longer stop at folders named with a *trailing* dot.\n"
    "+ See [the guide](https://example.com/guide) for the rest.\n"
    "#### Known problems\n\n"
    "The map may redraw once after waking from sleep.\n";

// The running build taken for release 1.4.0, as a packed copy is.
void asRelease(velk::AppModelOptions& options) {
    velk::InstalledBuild build;
    build.kind = *velk::ReleaseVersion::parsed("1.4.0", "12");
    build.selfUpdating = true;
    options.installedBuild = build;
}

// Each state's library has a folder, so no welcome sheet covers the window.
void offer(WindowStage& stage, velk::ReleaseUpdate update) {
    velk::AlertValue alert = velk::UpdateAlertTexts::prompt(update);
    stage.area<velk::UpdatesCoordinator>().setUpdatePrompt(velk::UpdatePrompt{std::move(update), std::move(alert)});
}

VELKDEV_WINDOW_STATE("update-prompt-beta-with-notes", [](WindowState& state) {
    state.samples = 3;
    state.parts = asRelease;
    state.setup = [](WindowStage& stage) {
        offer(stage, {"v1.5.0-build.3", *velk::ReleaseVersion::fromTag("v1.5.0-build.3"), {}, betaNotes,
                      velk::ReleaseChannel::beta});
    };
});

VELKDEV_WINDOW_STATE("update-prompt-no-notes", [](WindowState& state) {
    state.samples = 3;
    state.parts = asRelease;
    state.setup = [](WindowStage& stage) {
        offer(stage, {"v1.4.1-build.20", *velk::ReleaseVersion::fromTag("v1.4.1-build.20"), {}, "",
                      velk::ReleaseChannel::stable});
    };
});

VELKDEV_WINDOW_STATE("release-notes", [](WindowState& state) {
    state.samples = 3;
    state.parts = asRelease;
    state.setup = [](WindowStage& stage) { stage.area<velk::UpdatesCoordinator>().showReleaseNotes(std::nullopt); };
});

VELKDEV_WINDOW_STATE("release-notes-missing", [](WindowState& state) {
    state.samples = 3;
    state.parts = [](velk::AppModelOptions& options) {
        asRelease(options);
        // A folder of resources without the change log.
        const fs::path folder = fs::temp_directory_path() / "tessmere-resources-without-notes";
        fs::create_directories(folder);
        fs::remove(folder / "CHANGELOG.md");
        options.resourceFolder = folder;
    };
    state.setup = [](WindowStage& stage) { stage.area<velk::UpdatesCoordinator>().showReleaseNotes(std::nullopt); };
});

}  // namespace

}  // namespace velkdev
