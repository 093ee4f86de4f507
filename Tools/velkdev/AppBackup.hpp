#pragma once

// The `velkdev app` options that back up or restore the library once it is
// open: "--backup DEST" and "--restore BACKUP". The panels are answered with
// the paths given and the confirmation with its first button.

#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "Options.hpp"

namespace velk {
class AppModel;
class AppPlatform;
}  // namespace velk

namespace velkdev::appbackup {

bool wanted(const Options& options);
// A desktop stand-in that answers the panels and the confirmation.
std::shared_ptr<velk::AppPlatform> platform(const Options& options);
// Starts the backup or restore once it may run; false while it must wait.
bool start(velk::AppModel& model, const Options& options);
// No backup or restore runs.
bool settled(velk::AppModel& model);
// "frozen" and "alerts" (each alert's message and text); after a restore,
// "roots" as the restored library holds them.
void report(nlohmann::ordered_json& result, velk::AppModel& model, const Options& options);

}  // namespace velkdev::appbackup
