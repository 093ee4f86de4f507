/*
 * Keeps the updater's progress in one variant, so a check, an installation and a build ready for
 * restart exclude each other. Each transition tests the held alternative first and leaves the
 * state alone when the step does not fit. The app to reopen is kept apart in pendingRelaunch_,
 * because it must outlive the return to idle.
 */
#include "VelkCore/Features/Updates/UpdateActivity.hpp"

#include <algorithm>

namespace velk {

std::string UpdateActivity::installMessage() const {
    const auto* install = std::get_if<UpdateInstall>(&state_);
    return install ? install->message : std::string();
}

std::optional<double> UpdateActivity::installFraction() const {
    const auto* install = std::get_if<UpdateInstall>(&state_);
    return install ? install->fraction : std::nullopt;
}

std::optional<std::filesystem::path> UpdateActivity::readyApp() const {
    const auto* ready = std::get_if<Ready>(&state_);
    return ready ? std::optional(ready->app) : std::nullopt;
}

std::string UpdateActivity::readyMessage() const {
    const auto* ready = std::get_if<Ready>(&state_);
    return ready ? ready->message : std::string();
}

bool UpdateActivity::beginCheck(bool manual) {
    const bool allowed = std::holds_alternative<Idle>(state_) || (manual && isChecking());
    if (allowed) state_ = Checking{};
    return allowed;
}

void UpdateActivity::endCheck() {
    // A check that ends late, after an installation began from it, must not reset that
    // installation.
    if (isChecking()) state_ = Idle{};
}

bool UpdateActivity::beginInstall(const std::string& message) {
    if (showsInstallDialog()) return false;
    state_ = UpdateInstall{0.0, message};
    return true;
}

void UpdateActivity::setDownloadProgress(double fraction) {
    auto* install = std::get_if<UpdateInstall>(&state_);
    if (!install || !install->fraction) return;
    // The negated comparison also sends NaN to 0; 1.3 becomes 1.0.
    install->fraction = !(fraction > 0) ? 0.0 : std::min(fraction, 1.0);
}

void UpdateActivity::setInstallMessage(const std::string& message) {
    if (isInstalling()) state_ = UpdateInstall{std::nullopt, message};
}

bool UpdateActivity::finishInstall(const std::filesystem::path& app, const std::string& message) {
    if (!isInstalling()) return false;
    state_ = Ready{app, message};
    return true;
}

void UpdateActivity::endInstall() {
    if (showsInstallDialog()) state_ = Idle{};
}

std::optional<std::filesystem::path> UpdateActivity::requestRelaunch() {
    const auto* ready = std::get_if<Ready>(&state_);
    if (!ready) return std::nullopt;
    // Copied before the next line, which destroys the Ready value that `ready` points into.
    pendingRelaunch_ = ready->app;
    state_ = Idle{};
    return pendingRelaunch_;
}

std::optional<std::filesystem::path> UpdateActivity::takePendingRelaunch() {
    auto pending = std::move(pendingRelaunch_);
    // A moved-from optional still holds a value, so only the reset makes a second call return
    // nothing.
    pendingRelaunch_.reset();
    return pending;
}

}  // namespace velk
