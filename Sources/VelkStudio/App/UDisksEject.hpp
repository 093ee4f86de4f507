#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velk {

// Ejects through the UDisks2 service on the system bus: the block device
// whose file system is mounted at `mountFolder` is unmounted, then its drive
// is powered off (or, where it cannot be, its medium ejected). The calls run
// on a worker thread; `answer` runs on the application's thread with none on
// success, else the reason. No program is started.
void ejectThroughUDisks(const std::filesystem::path& mountFolder,
                        std::function<void(std::optional<std::string> failure)> answer);

}  // namespace velk
