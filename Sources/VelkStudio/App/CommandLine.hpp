#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velk {

// What the program's command line asks of the terminal alone, before any
// window, library or data folder is touched.
namespace CommandLine {

// The text to print on standard output and the status to exit with.
struct Answer {
    std::string text;
    int status = 0;
    bool operator==(const Answer&) const = default;
};

std::string helpText();
// "Tessmere 1.4.0", with the build number where the build has one.
std::string versionText();

// "--help" (or "-h") and "--version" are answered here, the first one given
// winning; none when the window is to open.
std::optional<Answer> answer(const std::vector<std::string>& arguments);

// The sentence for standard error when the environment names no display the
// window could open on (no DISPLAY or WAYLAND_DISPLAY for the desktop
// platforms); none when one is named, or the platform needs none
// (QT_QPA_PLATFORM=offscreen, or a "-platform" argument). `variable` reads
// the environment.
std::optional<std::string> noDisplay(const std::vector<std::string>& arguments,
                                     const std::function<std::optional<std::string>(const char*)>& variable);

}  // namespace CommandLine

}  // namespace velk
