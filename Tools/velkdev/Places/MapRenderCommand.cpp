// velkdev map-render (--library DATA_DIR | --points N) --png OUT [--size WxH]
// [--light] [--painter] [--select ROW] [--hover ROW] [--marked ROW,...]
// [--drum ROW,...]: draws the sound map as the view does (OpenGL when the
// display offers a 3.3 context, else the painter) and prints its values.
#include <QApplication>
#include <QImage>
#include <QWidget>
#include <QWindow>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Views/Map/MapView.hpp"

namespace {

// Two floats per dot in xy, x at 2 * i and y at 2 * i + 1, against one entry in clusters. The
// hover code in renderMap relies on this layout.
struct MapRenderDots {
    std::vector<float> xy;
    std::vector<std::int32_t> clusters;
};

// The stored map read back as the application reads it when it starts: the
// library's model version, on the read connection, through the analyzer.
MapRenderDots storedDots(const velkdev::Options& options) {
    velk::LibraryStore store(options.libraryFile());
    const auto version = store.meta("model_version");
    velk::LibraryAnalyzer analyzer(store, velk::LibraryOpeningCoordinator::analyzerSeed);
    // Without a stored model version no load is tried, so a library that was never mapped and one
    // whose snapshot does not load end in the same error.
    auto snapshot = version ? analyzer.loadSnapshot(*version, store.readDB().get()) : std::nullopt;
    if (!snapshot) throw std::runtime_error("The library has no sound map yet (velkdev map makes it).");
    return {std::move(snapshot->xy), std::move(snapshot->clusters)};
}

// Twelve loose clumps from a fixed seed: a stand-in layout of any size.
MapRenderDots madeDots(std::int64_t count) {
    // Zero is allowed and gives an empty map; the upper bound limits the memory a mistyped number
    // could take.
    if (count < 0 || count > 10'000'000) throw std::runtime_error("--points takes 0 ... 10000000.");
    MapRenderDots dots;
    // The seed is fixed and the count does not enter the sequence, so equal counts give equal dots
    // and a smaller count gives the first dots of a larger one.
    std::uint64_t state = 42;
    const auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Takes the top 24 bits of the state, which a float holds exactly, and divides by 2^24, so
        // the result is at least 0 and below 1.
        return static_cast<float>((state >> 40) & 0xffffff) / 16777216.0f;
    };
    for (std::int64_t i = 0; i < count; ++i) {
        const auto clump = static_cast<std::int32_t>(i % 12);
        // The step of 0.5236 is about a twelfth of a turn, and the reach cycles through 3, 5 and
        // 7. Clump 4 has angle 2.0944 and reach 5, which puts its centre near (-2.5, 4.33).
        const float angle = static_cast<float>(clump) * 0.5236f, reach = 3 + static_cast<float>(clump % 3) * 2;
        const float spread = 0.6f + next() * 1.2f, turn = next() * 6.2832f;
        // A Box-Muller radius, which crowds dots towards the clump's centre. The floor of 1e-6
        // keeps the logarithm finite when the draw is 0 and limits r to about 2.63 times spread.
        const float r = spread * std::sqrt(-2 * std::log(std::max(next(), 1e-6f))) * 0.5f;
        dots.xy.push_back(reach * std::cos(angle) + r * std::cos(turn));
        dots.xy.push_back(reach * std::sin(angle) + r * std::sin(turn));
        dots.clusters.push_back(clump);
    }
    return dots;
}

std::pair<int, int> mapRenderSize(const velkdev::Options& options) {
    const std::string text = options.value("--size").value_or("800x600");
    const auto x = text.find('x');
    // Splits at the first x: "640x480" gives "640" and "480". A text without an x leaves both
    // sides empty and so meets the same error as one that is not a number.
    const auto width = x == std::string::npos ? std::nullopt : velk::NumberText::parseInt(text.substr(0, x));
    const auto height = x == std::string::npos ? std::nullopt : velk::NumberText::parseInt(text.substr(x + 1));
    if (!width || !height || *width < 2 || *height < 2 || *width > 8192 || *height > 8192)
        throw std::runtime_error("--size takes WIDTHxHEIGHT, as 800x600, not " + text + ".");
    return {static_cast<int>(*width), static_cast<int>(*height)};
}

std::vector<std::int32_t> mapRenderRows(const velkdev::Options& options, const std::string& name) {
    std::vector<std::int32_t> rows;
    // Rows are narrowed to 32 bits, the type the highlight call is given for its row lists.
    for (const auto row : options.integers(options.value(name).value_or(""))) rows.push_back(static_cast<std::int32_t>(row));
    return rows;
}

velkdev::Json renderMap(const velkdev::Args& args) {
    const velkdev::Options options(args, {"--light", "--painter"},
                                   {"--library", "--points", "--png", "--size", "--select", "--hover", "--marked", "--drum"});
    // Equal answers mean both options or neither, and both cases are refused.
    if (options.has("--library") == options.has("--points")) throw std::runtime_error("Give either --library DATA_DIR or --points N.");
    const std::string png = options.required("--png");
    const auto [width, height] = mapRenderSize(options);
    // The dots are ready before Qt starts, so a bad size or a library without a map fails before
    // any window is made.
    MapRenderDots dots = options.has("--library") ? storedDots(options) : madeDots(options.integer(options.required("--points")));

    // A display is used when there is one; without it, Qt's offscreen platform and the painter.
    const char* display = std::getenv("DISPLAY");
    // Has to come before QApplication, which chooses its platform when constructed. The final 0
    // keeps a QT_QPA_PLATFORM the caller has already set, and an empty DISPLAY counts as none.
    if (!display || !*display) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QApplication keeps references to argc and argv, so they are static and outlive it.
    static int argc = 1;
    static char name[] = "velkdev";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);

    velk::ManualMainQueue queue;
    auto* view = velk::MapView::make(queue, nullptr,
                                     options.has("--painter") ? velk::MapView::Backend::painter : velk::MapView::Backend::automatic);
    // Declared after the application and the queue, and therefore destroyed before them; a QWidget
    // must not outlive its QApplication.
    std::unique_ptr<QWidget> widget(view->widget());
    widget->resize(width, height);
    widget->show();
    // Waits for the window to be exposed, handling events in slices of up to 20 ms. After five
    // seconds the drawing goes on even if exposure never came.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(widget->windowHandle() && widget->windowHandle()->isExposed()) && std::chrono::steady_clock::now() < until)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    auto& core = view->core();
    core.setLight(options.has("--light"));
    // The data goes in before the highlights and the hover, because the hover reads the point
    // count, centre and scale from core.
    core.setData(dots.xy, dots.clusters, true);

    const auto rowOption = [&](const std::string& name) -> std::optional<std::int32_t> {
        if (const auto text = options.value(name)) return static_cast<std::int32_t>(options.integer(*text));
        return std::nullopt;
    };
    core.setHighlightedRows(rowOption("--select"), {}, mapRenderRows(options, "--marked"), mapRenderRows(options, "--drum"));
    // The range check keeps 2 * at + 1 inside dots.xy. A row outside the map is ignored without an
    // error.
    if (const auto hover = rowOption("--hover"); hover && *hover >= 0 && *hover < core.pointCount()) {
        // The pointer on the dot itself: in a dense map any offset may reach a nearer one.
        const auto at = static_cast<std::size_t>(*hover);
        // Maps the dot to widget coordinates: distance from the centre times the scale, plus half
        // the width. With centre 1, scale 50 and width 800, a dot at x = 3 lands at 500.
        const float x = (dots.xy[2 * at] - core.center()[0]) * core.scale() + static_cast<float>(width) / 2;
        const float y = (dots.xy[2 * at + 1] - core.center()[1]) * core.scale() + static_cast<float>(height) / 2;
        core.pointerMoved({x, y});
    }
    // Lets events queued by the changes above run before the picture is taken.
    QApplication::processEvents();
    const QImage picture = view->picture();
    // A failed save throws, so values are printed only when the picture was written.
    if (picture.isNull() || !picture.save(QString::fromStdString(png), "PNG")) throw std::runtime_error("Could not write " + png + ".");

    const auto u = core.uniforms();
    velkdev::Json highlights = velkdev::Json::array();
    for (const auto& entry : core.highlights()) highlights.push_back({{"row", entry.index}, {"kind", entry.kind}});
    // Names the backend in use, not the one asked for, since the automatic choice can end in
    // either. The transform is read after the hover, so it describes the view as pictured.
    return velkdev::Json{{"renderer", view->usesOpenGL() ? "opengl" : "painter"},
                         {"dots", core.pointCount()},
                         {"width", width},
                         {"height", height},
                         {"scale", core.scale()},
                         {"fitScale", core.fitScale()},
                         {"center", {core.center()[0], core.center()[1]}},
                         {"pointSize", u.pointSize},
                         {"alpha", u.alpha},
                         {"highlights", std::move(highlights)}};
}

}  // namespace

VELKDEV_COMMAND("map-render",
                "(--library DATA_DIR | --points N) --png OUT [--size WxH] [--light] [--painter] [--select ROW] "
                "[--hover ROW] [--marked ROW,...] [--drum ROW,...]",
                "draw the sound map as its view does (OpenGL when the display offers it, else the painter), save the "
                "picture and print the view's transform, sizes and highlights",
                [](const velkdev::Args& args) { return velkdev::single([&] { return renderMap(args); }); });
