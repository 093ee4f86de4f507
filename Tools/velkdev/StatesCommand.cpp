// velkdev states [--list] [--out DIR] [--shard I/N] [NAME...]: renders named
// states of the main window offscreen to PNG files, one line per state.
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QPixmap>
#include <QWidget>

#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "Command.hpp"
#include "WindowPresentedReport.hpp"
#include "WindowStates.hpp"
#include "VelkStudio/App/StudioApp.hpp"

namespace {

using velkdev::Json;

// "I/N": the I-th of N shards.
std::optional<std::pair<std::size_t, std::size_t>> parseShard(const std::string& text) {
    // "1/4" gives slash 1, index 1 and count 4. Text without a slash is refused before the pointer
    // arithmetic below, which needs a real position.
    const auto slash = text.find('/');
    if (slash == std::string::npos) return std::nullopt;
    std::size_t index = 0;
    std::size_t count = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto first = std::from_chars(begin, begin + slash, index);
    const auto second = std::from_chars(begin + slash + 1, end, count);
    // from_chars stops at the first character it cannot use, so each end pointer must also reach
    // the end of its half: "1x/4" stops at the x and is refused, and an empty half fails with an
    // error code. Since index counts from 0, "4/4" is refused while "3/4" is the last shard.
    // Refusing a count of 0 also keeps the modulo in renderStates from dividing by zero.
    if (first.ec != std::errc() || first.ptr != begin + slash || second.ec != std::errc() || second.ptr != end ||
        count == 0 || index >= count)
        return std::nullopt;
    return std::pair{index, count};
}

// Works in three stages: read the options, settle the list of names, then either list those states
// or render them. The return value is the exit status, and bad options end the run before anything
// is rendered.
int renderStates(const velkdev::Args& args) {
    bool list = false;
    std::filesystem::path out = std::filesystem::current_path() / "states";
    std::vector<std::string> names;
    std::optional<std::pair<std::size_t, std::size_t>> shard;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--list") {
            list = true;
        } else if (args[i] == "--out" && i + 1 < args.size()) {
            // The increment steps over the value, so the loop does not take it for a state name.
            // An --out or --shard that comes last has no value, fails its own condition and ends
            // in the unknown option branch.
            out = args[++i];
        } else if (args[i] == "--shard" && i + 1 < args.size()) {
            shard = parseShard(args[++i]);
            if (!shard) {
                velkdev::printLine(Json{{"error", "--shard takes I/N with 0 <= I < N, not " + args[i] + "."}});
                return 1;
            }
        } else if (args[i].rfind("--", 0) == 0) {
            velkdev::printLine(Json{{"error", "Unknown option " + args[i] + "."}});
            return 1;
        } else {
            names.push_back(args[i]);
        }
    }
    if (names.empty()) {
        // A shard takes every N-th state, so the slow ones spread over the shards.
        std::size_t index = 0;
        for (const auto& state : velkdev::windowStates()) {
            // With --shard 1/3 the states at positions 1, 4, 7 and so on are taken, and shards 0/3
            // to 2/3 together cover each state once. Names given on the command line skip this
            // selection, so the shard has no effect on them.
            if (!shard || index % shard->second == shard->first) names.push_back(state.name);
            ++index;
        }
    }
    // Listing returns before the QApplication is created, so it needs no Qt platform. An unknown
    // name gets an error line of its own and the listing goes on.
    if (list) {
        for (const auto& name : names) {
            const auto* state = velkdev::findWindowState(name);
            if (!state) {
                velkdev::printLine(Json{{"state", name}, {"error", "No state is named " + name + "."}});
                continue;
            }
            velkdev::printLine(Json{{"state", name}, {"width", state->width}, {"height", state->height}});
        }
        return 0;
    }

    // Qt picks its platform plugin while QApplication is constructed, so this has to come first.
    // The last argument replaces a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // static and outlast it.
    static int argc = 1;
    static char program[] = "velkdev";
    static char* argv[] = {program, nullptr};
    QApplication application(argc, argv);
    std::filesystem::create_directories(out);
    int status = 0;
    for (const auto& name : names) {
        // The try sits inside the loop, so a state that fails prints its error and sets the exit
        // status to 1 while the remaining states are still rendered.
        try {
            const auto* state = velkdev::findWindowState(name);
            if (!state) throw std::runtime_error("No state is named " + name + ".");
            // The stage must stay in scope until the picture is taken, because the window pointer
            // below comes from it.
            const auto staged = velkdev::stageWindow(*state, velkdev::freshFolder(name), true);
            QWidget* window = staged->pictured ? staged->pictured : staged->app->mainWindow();
            const auto png = out / (name + ".png");
            const QPixmap picture = velkdev::windowPicture(window);
            // QPixmap::save reports failure by returning false, so it is turned into an exception
            // to reach the same error line as the other failures.
            if (!picture.save(QString::fromStdString(png.string()), "PNG"))
                throw std::runtime_error("Could not write " + png.string() + ".");
            velkdev::printLine(Json{{"state", name}, {"window", state->window}, {"png", png.string()},
                                    {"width", picture.width()}, {"height", picture.height()}});
        } catch (const std::exception& error) {
            velkdev::printLine(Json{{"state", name}, {"error", error.what()}});
            status = 1;
        }
    }
    return status;
}

// The closing lambda builds its text when called, so it lists the states registered by then and
// needs no list kept by hand.
VELKDEV_COMMAND("states", "[--list] [--out DIR] [--shard I/N] [NAME...]",
                "render named states of the main window offscreen to PNG: state, png, width, height",
                renderStates, [] {
                    std::string text = "states (each registered with VELKDEV_WINDOW_STATE from its view's file in "
                                       "Tools/velkdev):\n";
                    for (const auto& state : velkdev::windowStates()) text += "  " + state.name + "\n";
                    return text;
                });

}  // namespace
