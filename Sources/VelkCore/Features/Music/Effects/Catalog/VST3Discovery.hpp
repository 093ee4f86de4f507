#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

// Finds plug-in bundles in the plug-in folders.
namespace VST3Discovery {

// Lower case, without the dot.
inline constexpr std::array<std::string_view, 2> extensions{"vst3", "clap"};

// The user's VST3 folder, the system's two, the folders of $CLAP_PATH, the
// user's CLAP folder and the system's, in that order; they need not exist.
// Home is $HOME, else the user database's.
std::vector<std::filesystem::path> defaultLocations();
// The rule behind defaultLocations, given the values of HOME and CLAP_PATH
// (colon-separated; entries that are empty or not absolute are skipped).
std::vector<std::filesystem::path> locationsFor(const std::optional<std::string>& home,
                                                const std::optional<std::string>& clapPath);

// The bundles in these folders and their sub-folders of any depth, each once,
// in the file browser's order of their names, ties by path. A bundle is a
// folder named "X.vst3" or "X.clap" (not entered), or a regular file
// "X.clap" (a Linux CLAP plug-in is one shared object); folders come with a
// trailing "/". Links are never followed, names starting with "." are
// hidden, and folders that cannot be read are skipped. Never fails.
std::vector<std::filesystem::path> bundles(const std::vector<std::filesystem::path>& folders);

}  // namespace VST3Discovery

}  // namespace velk
