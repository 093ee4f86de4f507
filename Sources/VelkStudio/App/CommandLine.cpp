/*
 * Answers from the argument list and the environment alone, returning text or an empty optional
 * and printing nothing itself. The help and version texts are built on request by the scan for
 * those options, while the checks for unknown arguments and for a display each return a message
 * only when they object. No state is kept between calls.
 */
#include "VelkStudio/App/CommandLine.hpp"

#include <algorithm>
#include <string_view>

#include "VelkCore/Model/Product/InstalledBuild.hpp"
#include "VelkStudio/App/ReadyCheck.hpp"

namespace velk::CommandLine {

namespace {

bool desktopPlatform(std::string_view platform) {
    // Qt's own choice when none is named is one of these.
    return platform.empty() || platform.starts_with("xcb") || platform.starts_with("wayland");
}

}  // namespace

std::string helpText() {
    std::string text =
            "Usage: tessmere [OPTION]...\n"
            "Opens the Tessmere window on your sound library: $TESSMERE_DATA_DIR when set,\n"
            "else $XDG_DATA_HOME/Tessmere (~/.local/share/Tessmere).\n"
            "\n";
    // Each option's words start in one column.
    const auto option = [&text](const std::string& name, const char* what) {
        // Pads the name to 26 characters: "  -h, --help" has 12, so 14 spaces follow. A name of 26
        // or more still gets one space, and the subtraction, which is unsigned, never wraps.
        text.append(name).append(name.size() < 26 ? 26 - name.size() : 1, ' ').append(what).append("\n");
    };
    option("  --add-folder PATH", "add the folder PATH to the library once it opens");
    option(std::string("  ") + ReadyCheck::argument + " N", "quit with 0 once the window lists N samples");
    option("  -h, --help", "show this help and exit");
    option("      --version", "show the version and exit");
    return text;
}

std::string versionText() {
    const InstalledBuild build = InstalledBuild::current();
    if (const auto release = build.releaseVersion())
        return "Tessmere " + release->version() + " (build " + std::to_string(release->build()) + ")\n";
    return std::string("Tessmere ") + TESSMERE_VERSION + "\n";
}

std::optional<Answer> answer(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") return Answer{helpText(), 0};
        if (argument == "--version") return Answer{versionText(), 0};
    }
    return std::nullopt;
}

// Stops at the first argument it does not know. A last "--add-folder" moves the index past the
// end, which simply ends the loop.
std::optional<std::string> unknownArguments(const std::vector<std::string>& arguments) {
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        const std::string& argument = arguments[k];
        if (argument == "--add-folder") {
            ++k;  // its folder, whatever it is called
            continue;
        }
        // The size test comes first because front() needs a non-empty string. It also makes a lone
        // "-" a stray word, not an option.
        const std::string what = argument.size() > 1 && argument.front() == '-'
                                     ? "tessmere: unrecognized option '" + argument + "'"
                                     : "tessmere: unexpected argument '" + argument + "'";
        return what + "\nTry 'tessmere --help' for the options.";
    }
    return std::nullopt;
}

std::optional<std::string> noDisplay(const std::vector<std::string>& arguments,
                                     const std::function<std::optional<std::string>(const char*)>& variable) {
    if (std::find(arguments.begin(), arguments.end(), "-platform") != arguments.end()) return std::nullopt;
    // An unset variable reads as empty here and so counts as a desktop platform, which needs a
    // display.
    if (!desktopPlatform(variable("QT_QPA_PLATFORM").value_or(""))) return std::nullopt;
    // One non-empty name is enough; a variable set to nothing counts as unset.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (!variable(name).value_or("").empty()) return std::nullopt;
    return std::string("tessmere: no display can be opened: neither DISPLAY nor WAYLAND_DISPLAY is set. "
                       "Start Tessmere from a desktop session.");
}

}  // namespace velk::CommandLine
