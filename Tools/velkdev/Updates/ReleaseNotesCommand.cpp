// `velkdev release-notes`: the changelog as the notes window shows it, and
// the window's size on a screen.

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Updates/ChangelogNotes.hpp"

namespace {

using velkdev::Json;

// Works on a copy of the arguments, because the optional leading FILE has to be taken off before
// the options are parsed. Text and window size are independent: either can be asked for without
// the other.
Json releaseNotesShown(const velkdev::Args& args) {
    velkdev::Args named = args;
    std::optional<std::string> file;
    // Only a first argument that does not start with "--" counts as FILE, so "--screen 1280x800"
    // alone still shows the bundled changelog.
    if (!named.empty() && !named[0].starts_with("--")) {
        file = named[0];
        named.erase(named.begin());
    }
    const velkdev::Options options(named, {}, {"--screen"});
    // Both stay 0 without --screen, and the layout is then fitted to 0 by 0.
    double width = 0, height = 0;
    if (auto screen = options.value("--screen")) {
        // Splits at the first x: "1920x1080" gives 1920 and 1080. Without an x, or with a side
        // that does not parse as a number, the command fails instead of guessing a size.
        const std::size_t x = screen->find('x');
        const auto w = x == std::string::npos ? std::nullopt : velk::NumberText::parseDouble(screen->substr(0, x));
        const auto h = x == std::string::npos ? std::nullopt : velk::NumberText::parseDouble(screen->substr(x + 1));
        if (!w || !h) throw std::runtime_error("--screen takes WIDTHxHEIGHT: " + *screen);
        width = *w;
        height = *h;
    }
    const auto text = file ? velk::ChangelogNotes::load(*file) : velk::ChangelogNotes::bundled();
    const auto layout = velk::ReleaseNotesLayout::fitting(width, height);
    // A changelog that could not be loaded gives a null text rather than an error, and the size is
    // still reported.
    return Json{{"text", text ? Json(*text) : Json(nullptr)}, {"width", layout.width}, {"height", layout.height}};
}

VELKDEV_COMMAND("release-notes", "[FILE] [--screen WxH]",
                "the changelog (the bundled one without FILE) as the notes window shows it, and the window's size",
                [](const velkdev::Args& args) { return velkdev::single([&] { return releaseNotesShown(args); }); });

}  // namespace
