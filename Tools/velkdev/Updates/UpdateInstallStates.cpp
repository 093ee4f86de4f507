// The update install sheet for people to look at: the download at 40 %, the
// verifying step (an indeterminate bar) and the ready state with all three
// paragraphs, each over a scripted download and installation that hold
// where the state shows them until the model ends.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "WindowReports.hpp"
#include "WindowStates.hpp"
#include "VelkCore/Features/Updates/ReleaseUpdate.hpp"
#include "VelkCore/Features/Updates/UpdateActivity.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallCoordinator.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallWork.hpp"
#include "VelkStudio/Views/RootDialogs.hpp"

namespace {

namespace fs = std::filesystem;
using velkdev::WindowStage;
using velkdev::WindowState;

enum class Hold { downloadAt40, verifying, ready };

// Until the model ends the work; no state outlives its model.
void waitForCancel(const velk::CancelToken* cancel) { velkdev::holdUntilCancelled(cancel); }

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

const char* holdName(Hold hold) {
    switch (hold) {
        case Hold::downloadAt40: return "the download at 40 %";
        case Hold::verifying: return "the verifying step";
        case Hold::ready: return "the ready state";
    }
    return "";
}

bool reached(const velk::UpdateActivity& activity, Hold hold) {
    switch (hold) {
        case Hold::downloadAt40: return activity.installFraction() == 0.4;
        case Hold::verifying:
            return activity.isInstalling() && !activity.installFraction() &&
                   activity.installMessage() == velk::UpdateInstallCoordinator::verifyingMessage;
        case Hold::ready: return activity.isReady();
    }
    return false;
}

std::function<void(WindowState&)> installState(Hold hold) {
    return [hold](WindowState& state) {
        // A library with a folder, so no welcome sheet covers the window.
        state.samples = 2;
        state.parts = [hold](velk::AppModelOptions& options) {
            options.updateDownloader = std::make_shared<FixtureDownloader>(hold);
            options.updateInstaller = std::make_shared<FixtureInstaller>(hold);
        };
        state.setup = [hold](WindowStage& stage) {
            auto& install = stage.area<velk::UpdateInstallCoordinator>();
            install.installUpdate(
                    velk::ReleaseUpdate{"v1.5.0", *velk::ReleaseVersion::parsed("1.5.0", "150"),
                                        velk::ReleaseDownload{"https://example.invalid/Tessmere-1.5.0.zip",
                                                              std::string(64, 'a'), 7},
                                        "", velk::ReleaseChannel::stable});
            // The work runs on the pool, which a quiet window does not wait
            // for: the state is reached once the work has posted it.
            stage.await(holdName(hold), [&install, hold] { return reached(install.activity(), hold); });
        };
    };
}

VELKDEV_WINDOW_STATE("install-downloading-40pct", installState(Hold::downloadAt40));
VELKDEV_WINDOW_STATE("install-verifying", installState(Hold::verifying));
VELKDEV_WINDOW_STATE("install-ready-three-paragraphs", installState(Hold::ready));

// The sheet as the pictures show it: the bar, the icon left of the column
// with their tops level, and the visible buttons' right edge at the column's.
void addInstallSheet(velkdev::WindowLook& look, velkdev::Json& out) {
    const velk::RootDialogs* dialogs = velk::RootDialogs::of(look.window);
    QWidget* dialog = dialogs ? dialogs->sheetDialog() : nullptr;
    QWidget* sheet = dialog ? dialog->findChild<QWidget*>(QStringLiteral("updateInstallSheet")) : nullptr;
    if (!sheet) return;
    auto* bar = sheet->findChild<QProgressBar*>(QStringLiteral("updateInstallProgress"));
    auto* icon = sheet->findChild<QLabel*>(QStringLiteral("updateInstallIcon"));
    auto* title = sheet->findChild<QLabel*>(QStringLiteral("sheetTitle"));
    const auto within = [sheet](QWidget* widget) { return widget->mapTo(sheet, QPoint(0, 0)); };
    int buttonsRight = 0;
    for (auto* button : sheet->findChildren<QPushButton*>())
        if (button->isVisibleTo(sheet)) buttonsRight = std::max(buttonsRight, within(button).x() + button->width());
    const bool shown = bar->isVisibleTo(sheet);
    const bool determinate = shown && bar->maximum() > bar->minimum();
    out["updateInstall"] = {
            {"progress", !shown ? velkdev::Json() : velkdev::Json(determinate ? "determinate" : "indeterminate")},
            {"fraction", determinate ? velkdev::Json(double(bar->value()) / bar->maximum()) : velkdev::Json()},
            {"progressName", bar->accessibleName().toStdString()},
            {"icon", icon->property("symbol").toString().toStdString()},
            {"iconBesideColumn", within(icon).x() + icon->width() < within(title).x() && within(icon).y() == within(title).y()},
            {"buttonsAtRight", buttonsRight == within(title).x() + title->width()},
            {"width", sheet->width()}};
}

VELKDEV_WINDOW_REPORT({.name = "updateInstall",
                       .summary = "updateInstall: {progress (determinate, indeterminate or null), fraction, "
                                  "progressName, icon, iconBesideColumn, buttonsAtRight, width} while the update "
                                  "install sheet is up",
                       .order = 34,
                       .add = addInstallSheet});

}  // namespace
