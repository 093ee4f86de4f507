// velkdev fit [--size WxH,...] [NAME...]: opens every named state of the
// window offscreen (or the ones named) at each size and prints, one line per
// state and size, what does not fit its room (FitCheck.hpp). Each state is
// set up once, at the first size, and the window resized for the others.
// Exits 1 when anything does not fit.
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "Command.hpp"
#include "FitCheck.hpp"
#include "WindowStates.hpp"
#include "VelkStudio/App/StudioApp.hpp"

namespace {

using velkdev::Json;

// The window's default size, and a larger screen's.
const std::vector<std::pair<int, int>> defaultSizes{{1200, 760}, {1600, 1000}};

// Reads "1200x760,1600x1000" into pairs, in the order given. Throws a runtime_error quoting the
// whole text as soon as one part is not two positive numbers.
std::vector<std::pair<int, int>> parseSizes(const std::string& text) {
    std::vector<std::pair<int, int>> sizes;
    std::size_t start = 0;
    while (start < text.size()) {
        // Without a further comma `find` returns npos, the largest value, and the minimum turns
        // that into the end of the text. For "1200x760,1600x1000" the first part runs from 0 to 8
        // and the next starts at 9.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string one = text.substr(start, comma - start);
        const auto x = one.find('x');
        int width = 0, height = 0;
        try {
            if (x != std::string::npos) {
                width = std::stoi(one.substr(0, x));
                height = std::stoi(one.substr(x + 1));
            }
        } catch (const std::logic_error&) {
            // stoi throws invalid_argument or out_of_range, both logic errors. A width of 0 sends
            // them to the same refusal as a missing x or a size below 1.
            width = 0;
        }
        if (width < 1 || height < 1) throw std::runtime_error("--size takes WIDTHxHEIGHT[,WIDTHxHEIGHT...], not " + text + ".");
        sizes.emplace_back(width, height);
        start = comma + 1;
    }
    return sizes;
}

Json problemsJson(const std::vector<velkdev::FitProblem>& problems) {
    Json list = Json::array();
    // toStdString gives UTF-8, which the JSON library requires of its strings, so ellipses and
    // other special characters in the labels survive.
    for (const auto& problem : problems)
        list.push_back(Json{{"kind", problem.kind.toStdString()},
                            {"widget", problem.widget.toStdString()},
                            {"detail", problem.detail.toStdString()}});
    return list;
}

int runFit(const velkdev::Args& args) {
    // Starts from the default sizes, which a --size replaces as a whole.
    auto sizes = defaultSizes;
    int shard = 1, shards = 1;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An option that needs a value counts only when another argument follows. A --size
        // standing last therefore falls through to the unknown options.
        if (args[i] == "--size" && i + 1 < args.size()) {
            sizes = parseSizes(args[++i]);
        } else if (args[i] == "--shard" && i + 1 < args.size()) {
            // "2/4": the second of four equal shares of the states, so CTest
            // can run the shares side by side.
            const std::string share = args[++i];
            const auto slash = share.find('/');
            try {
                shard = std::stoi(share.substr(0, slash));
                // Without a slash there is no count, and 0 makes the range check below refuse it,
                // just as the catch does for text that is no number.
                shards = slash == std::string::npos ? 0 : std::stoi(share.substr(slash + 1));
            } catch (const std::logic_error&) {
                shards = 0;
            }
            if (shards < 1 || shard < 1 || shard > shards) {
                velkdev::printLine(Json{{"error", "--shard takes N/COUNT, as 2/4, not " + share + "."}});
                return 1;
            }
        } else if (args[i].rfind("--", 0) == 0) {
            velkdev::printLine(Json{{"error", "Unknown option " + args[i] + "."}});
            return 1;
        } else {
            names.push_back(args[i]);
        }
    }
    // No names means all the registered states. The shares are cut after this, so --shard divides
    // a list of given names just as well.
    if (names.empty())
        for (const auto& state : velkdev::windowStates()) names.push_back(state.name);
    if (shards > 1) {
        std::vector<std::string> share;
        // Dealt out in turn by index: share 2 of 4 gets the names at 1, 5, 9 and so on. Each name
        // falls to exactly one share as long as all runs see the same order. A share beyond the
        // number of names is empty and finds nothing.
        for (std::size_t i = 0; i < names.size(); ++i)
            if (static_cast<int>(i % static_cast<std::size_t>(shards)) == shard - 1) share.push_back(names[i]);
        names = std::move(share);
    }

    // Has to come before the QApplication, which picks its platform plugin while it is
    // constructed. The last argument replaces a value already set in the environment, so no window
    // opens on a desktop.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // static and outlast it.
    static int argc = 1;
    static char program[] = "velkdev";
    static char* argv[] = {program, nullptr};
    QApplication application(argc, argv);
    int status = 0, offending = 0, looked = 0;
    for (const auto& name : names) {
        // The try lies inside the loop, so a state that cannot be found or staged gives one error
        // line and the others still run. Sizes printed before the failure stay valid.
        try {
            const auto* state = velkdev::findWindowState(name);
            if (!state) throw std::runtime_error("No state is named " + name + ".");
            const auto staged = velkdev::stageWindow(*state, velkdev::freshFolder(name), true, sizes.front().first,
                                                     sizes.front().second);
            QWidget* window = staged->app->mainWindow();
            for (std::size_t at = 0; at < sizes.size(); ++at) {
                // The first size was already given to `stageWindow`. Later ones reuse the same
                // window, which has to settle again after the resize before its geometry means
                // anything.
                if (at > 0) {
                    window->resize(sizes[at].first, sizes[at].second);
                    velkdev::settleQuiet(staged->app->model());
                }
                // The window fills a screen of its own size: popups and sheets stay on it.
                const QRect screen(window->mapToGlobal(QPoint(0, 0)), window->size());
                const auto problems = velkdev::fitProblems(screen);
                // Counts pairs of state and size, not states: ten states at two sizes make 20.
                ++looked;
                if (!problems.empty()) {
                    ++offending;
                    status = 1;
                }
                velkdev::printLine(Json{{"state", name},
                                        {"size", std::to_string(sizes[at].first) + "x" + std::to_string(sizes[at].second)},
                                        {"problems", problemsJson(problems)}});
            }
        } catch (const std::exception& error) {
            velkdev::printLine(Json{{"state", name}, {"error", error.what()}});
            status = 1;
        }
    }
    // `offending` counts only looks that found problems. A state that failed with an error sets
    // the exit status alone, so 0 offending can still go with an exit of 1.
    velkdev::printLine(Json{{"looked", looked}, {"offending", offending}});
    return status;
}

VELKDEV_COMMAND("fit", "[--size WxH,...] [--shard N/COUNT] [NAME...]",
                "open every named state (or those named) at 1200x760 and 1600x1000 (or the sizes given) and print "
                "what does not fit its room: text cut (neither elided with a tooltip nor wrapped), widgets outside "
                "their parent, rows wider than their scroll area, siblings drawn over each other or squeezed below their least size, popups and "
                "sheets past the screen; exits 1 when anything does not fit",
                runFit);

}  // namespace
