#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace velk {

// What the updater is doing, as one value: every step goes through a
// transition that refuses steps which do not fit the current state.
class UpdateActivity {
public:
    // A build being downloaded or installed; no fraction: progress unknown.
    struct UpdateInstall {
        std::optional<double> fraction;
        std::string message;
        bool operator==(const UpdateInstall&) const = default;
    };
    // The new build is installed and waits for a restart.
    struct Ready {
        std::filesystem::path app;
        std::string message;
        bool operator==(const Ready&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Checking {
        bool operator==(const Checking&) const = default;
    };
    using State = std::variant<UpdateInstall, Ready, Idle, Checking>;

    const State& state() const { return state_; }
    bool isChecking() const { return std::holds_alternative<Checking>(state_); }
    bool isInstalling() const { return std::holds_alternative<UpdateInstall>(state_); }
    bool isReady() const { return std::holds_alternative<Ready>(state_); }
    bool isBusy() const { return !std::holds_alternative<Idle>(state_); }
    bool showsInstallDialog() const { return isInstalling() || isReady(); }
    std::string installMessage() const;
    std::optional<double> installFraction() const;
    std::optional<std::filesystem::path> readyApp() const;
    std::string readyMessage() const;

    // An automatic check starts only when idle; a manual one may also
    // restart a running check. Neither while installing or ready.
    bool beginCheck(bool manual);
    void endCheck();
    // From idle or checking; the download starts at fraction 0.
    bool beginInstall(const std::string& message);
    // Clamped to 0 ... 1; ignored once the fraction became unknown.
    void setDownloadProgress(double fraction);
    // The step after the download: progress becomes unknown.
    void setInstallMessage(const std::string& message);
    bool finishInstall(const std::filesystem::path& app, const std::string& message);
    // The installation was cancelled or failed.
    void endInstall();
    // From ready: back to idle, the ready app to be opened after quitting.
    std::optional<std::filesystem::path> requestRelaunch();
    // The app to open after quitting, once.
    std::optional<std::filesystem::path> takePendingRelaunch();

    bool operator==(const UpdateActivity&) const = default;

private:
    State state_ = Idle{};
    std::optional<std::filesystem::path> pendingRelaunch_;
};

}  // namespace velk
