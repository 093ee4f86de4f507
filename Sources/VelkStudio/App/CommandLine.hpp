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

// The sentences for standard error when the arguments left after Qt took
// its own (-platform, -style, ...) hold one the program does not know: an
// option ("tessmere: unrecognized option '--bogus'") or a stray word, then
// where the options are listed. None when every one is known: "--add-folder"
// with its folder (a last "--add-folder" alone is let be, as the library
// does), the ready check and the restart after an update being taken out
// before.
std::optional<std::string> unknownArguments(const std::vector<std::string>& arguments);

// The sentence for standard error when the environment names no display the
// window could open on (no DISPLAY or WAYLAND_DISPLAY for the desktop
// platforms); none when one is named, or the platform needs none
// (QT_QPA_PLATFORM=offscreen, or a "-platform" argument). `variable` reads
// the environment.
std::optional<std::string> noDisplay(const std::vector<std::string>& arguments,
                                     const std::function<std::optional<std::string>(const char*)>& variable);

}  // namespace CommandLine

}  // namespace velk
