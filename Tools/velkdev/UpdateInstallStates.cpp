// The update install sheet for people to look at: the download at 40 %, the
// verifying step (an indeterminate bar) and the ready state with all three
// paragraphs, each over a scripted download and installation that hold
// where the state shows them until the model ends.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "WindowStates.hpp"
#include "VelkCore/Features/Updates/ReleaseUpdate.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallCoordinator.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallWork.hpp"

namespace {

namespace fs = std::filesystem;
using velkdev::WindowStage;
using velkdev::WindowState;

enum class Hold { downloadAt40, verifying, ready };

// Until the model ends the work; no state outlives its model.
void waitForCancel(const velk::CancelToken* cancel) {
    while (!(cancel && cancel->isCancelled())) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    throw velk::CancellationError();
}

class FixtureDownloader final : public velk::UpdateDownloader {
public:
    explicit FixtureDownloader(Hold hold) : hold_(hold) {}
    fs::path download(const velk::ReleaseUpdate&, const fs::path& folder, const Progress& progress,
                      const velk::CancelToken* cancel) override {
        std::ofstream(folder / "update.zip") << "archive";
        if (hold_ == Hold::downloadAt40) {
            progress(0.4);
            waitForCancel(cancel);
        }
        return folder / "update.zip";
    }

private:
    Hold hold_;
};

class FixtureInstaller final : public velk::UpdateInstaller {
public:
    explicit FixtureInstaller(Hold hold) : hold_(hold) {}
    std::optional<velk::BundledPacksResult> keepBundledPacks(const velk::CancelToken* cancel) override {
        if (hold_ == Hold::verifying) waitForCancel(cancel);
        return velk::BundledPacksResult{{}, {"clap", "foo"}};
    }
    velk::ReleaseInstallOutcome install(const fs::path&, const velk::ReleaseVersion&) override {
        return velk::ReleaseInstallOutcome{"/home/user/Applications/tessmere", true};
    }

private:
    Hold hold_;
};

std::function<void(WindowState&)> installState(Hold hold) {
    return [hold](WindowState& state) {
        // A library with a folder, so no welcome sheet covers the window.
        state.samples = 2;
        state.parts = [hold](velk::AppModelOptions& options) {
            options.updateDownloader = std::make_shared<FixtureDownloader>(hold);
            options.updateInstaller = std::make_shared<FixtureInstaller>(hold);
        };
        state.setup = [](WindowStage& stage) {
            stage.area<velk::UpdateInstallCoordinator>().installUpdate(
                    velk::ReleaseUpdate{"v1.5.0", *velk::ReleaseVersion::parsed("1.5.0", "150"),
                                        velk::ReleaseDownload{"https://example.invalid/Tessmere-1.5.0.zip",
                                                              std::string(64, 'a'), 7},
                                        "", velk::ReleaseChannel::stable});
        };
    };
}

VELKDEV_WINDOW_STATE("install-downloading-40pct", installState(Hold::downloadAt40));
VELKDEV_WINDOW_STATE("install-verifying", installState(Hold::verifying));
VELKDEV_WINDOW_STATE("install-ready-three-paragraphs", installState(Hold::ready));

}  // namespace
