// velkdev states [--list] [--out DIR] [NAME...]: renders named states of the
// main window offscreen to PNG files, one line per state.
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QPixmap>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "Command.hpp"
#include "WindowPresentedReport.hpp"
#include "WindowStates.hpp"
#include "VelkStudio/App/StudioApp.hpp"

namespace {

using velkdev::Json;

int renderStates(const velkdev::Args& args) {
    bool list = false;
    std::filesystem::path out = std::filesystem::current_path() / "states";
    std::vector<std::string> names;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--list") {
            list = true;
        } else if (args[i] == "--out" && i + 1 < args.size()) {
            out = args[++i];
        } else if (args[i].rfind("--", 0) == 0) {
            velkdev::printLine(Json{{"error", "Unknown option " + args[i] + "."}});
            return 1;
        } else {
            names.push_back(args[i]);
        }
    }
    if (names.empty()) {
        for (const auto& state : velkdev::windowStates()) names.push_back(state.name);
    }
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

    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char program[] = "velkdev";
    static char* argv[] = {program, nullptr};
    QApplication application(argc, argv);
    std::filesystem::create_directories(out);
    int status = 0;
    for (const auto& name : names) {
        try {
            const auto* state = velkdev::findWindowState(name);
            if (!state) throw std::runtime_error("No state is named " + name + ".");
            const auto staged = velkdev::stageWindow(*state, velkdev::freshFolder(name), true);
            QWidget* window = staged->pictured ? staged->pictured : staged->app->mainWindow();
            const auto png = out / (name + ".png");
            const QPixmap picture = velkdev::windowPicture(window);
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

VELKDEV_COMMAND("states", "[--list] [--out DIR] [NAME...]",
                "render named states of the main window offscreen to PNG: state, png, width, height",
                renderStates, [] {
                    std::string text = "states (each registered with VELKDEV_WINDOW_STATE from its view's file in "
                                       "Tools/velkdev):\n";
                    for (const auto& state : velkdev::windowStates()) text += "  " + state.name + "\n";
                    return text;
                });

}  // namespace
