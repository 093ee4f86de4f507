// The sound map panel as a user first sees it, with the painter on the
// offscreen platform at the map's size in the default window: a library of
// one-shots and a long recording indexed by the real passes, opened again
// with one more long recording, then rebuilt twice.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/Map/MapRuns.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Views/Map/MapPanel.hpp"
#include "VelkStudio/Views/Map/MapView.hpp"

namespace velk {
namespace {

using test::pumpUntil;

// The map's part of the 1200 x 760 window beside the sidebar.
constexpr int mapWidth = 940, mapHeight = 590;

// What the user sees of one map: where the view puts each dot, in view
// points, and the painted picture.
struct Sight {
    std::vector<std::array<float, 2>> dots;
    QImage picture;
    float scale = 0, fitScale = 0, pointSize = 0;
};

// Groups of touching pixels that differ from the background: the dots a
// user can tell apart.
int separateDots(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRgb background = image.pixel(image.width() - 1, image.height() / 2);
    const auto marked = [&](int x, int y) {
        const QRgb p = image.pixel(x, y);
        return std::max({std::abs(qRed(p) - qRed(background)), std::abs(qGreen(p) - qGreen(background)),
                         std::abs(qBlue(p) - qBlue(background))}) > 40;
    };
    std::vector<bool> seen(static_cast<std::size_t>(image.width() * image.height()), false);
    int groups = 0;
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (seen[static_cast<std::size_t>(y * image.width() + x)] || !marked(x, y)) continue;
            ++groups;
            stack.push_back({x, y});
            seen[static_cast<std::size_t>(y * image.width() + x)] = true;
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int nx = px + dx, ny = py + dy;
                    if (nx < 0 || ny < 0 || nx >= image.width() || ny >= image.height()) continue;
                    const auto at = static_cast<std::size_t>(ny * image.width() + nx);
                    if (seen[at] || !marked(nx, ny)) continue;
                    seen[at] = true;
                    stack.push_back({nx, ny});
                }
            }
        }
    }
    return groups;
}

class MapFirstSightTest : public test::MapRunsTest {
protected:
    void SetUp() override {
        test::offscreenApplication();
        MapRunsTest::SetUp();
    }
    void TearDown() override { panel.reset(); }

    // A new window's map panel over the running model, laid out and drawn.
    Sight look() {
        panel.reset();
        environment = std::make_unique<AppEnvironment>(AppEnvironment::of(*run->model));
        panel = std::make_unique<MapPanel>(*environment, run->queue, nullptr, MapPanel::Backend::painter);
        panel->resize(mapWidth, mapHeight);
        panel->show();
        run->settle();
        return sight();
    }
    Sight sight() {
        Sight seen;
        if (!panel->map()) {
            ADD_FAILURE() << "no map is shown";
            return seen;
        }
        MapViewCore& core = panel->map()->core();
        const auto snapshot = shown();
        EXPECT_EQ(core.pointCount(), snapshot->index.count()) << "the view holds every dot of the map";
        for (std::size_t r = 0; r < snapshot->xy.size() / 2; ++r)
            seen.dots.push_back({(snapshot->xy[2 * r] - core.center()[0]) * core.scale() + mapWidth / 2.0f,
                                 (snapshot->xy[2 * r + 1] - core.center()[1]) * core.scale() + mapHeight / 2.0f});
        seen.picture = panel->map()->picture();
        seen.scale = core.scale();
        seen.fitScale = core.fitScale();
        seen.pointSize = core.uniforms().pointSize;
        return seen;
    }
    void rebuild() {
        const auto before = shown();
        area<IndexingCoordinator>(*run->model).relayout();
        ASSERT_TRUE(pumpUntil(run->queue, [&] { return shown() != before && !area<IndexingState>(*run->model).isBusy(); }));
        run->settle();
    }

    std::unique_ptr<AppEnvironment> environment;
    std::unique_ptr<MapPanel> panel;
};

// The kinds of one-shots lie apart and the map fills the view: no blob in
// the middle, no single dot, nothing to zoom before groups show.
void expectSeparatedGroups(const Sight& seen, const std::string& when) {
    ASSERT_GE(seen.dots.size(), static_cast<std::size_t>(test::MapSoundFolder::oneShots)) << when;
    EXPECT_FLOAT_EQ(seen.scale, seen.fitScale) << when << ": the fit, unzoomed";
    std::array<std::vector<float>, 2> axes;
    std::set<std::pair<int, int>> cells;
    int inside = 0;
    for (const auto& dot : seen.dots) {
        axes[0].push_back(dot[0]);
        axes[1].push_back(dot[1]);
        cells.insert({static_cast<int>(dot[0]) / 12, static_cast<int>(dot[1]) / 12});
        inside += dot[0] >= 0 && dot[0] <= mapWidth && dot[1] >= 0 && dot[1] <= mapHeight;
    }
    EXPECT_GE(inside, static_cast<int>(seen.dots.size()) - 2) << when << ": all but the far recordings in view";
    float widest = 0;
    for (auto& values : axes) {
        std::sort(values.begin(), values.end());
        const std::size_t low = values.size() / 20, high = values.size() - 1 - values.size() / 20;
        widest = std::max(widest, values[high] - values[low]);
    }
    EXPECT_GT(widest, 0.4f * std::min(mapWidth, mapHeight)) << when << ": the middle 90 % of the dots spread over the view";
    EXPECT_GE(cells.size(), seen.dots.size() / 3) << when << ": the dots are not piled up";
    EXPECT_GE(separateDots(seen.picture), 20) << when << ": the picture shows dots apart, not one";
}

TEST_F(MapFirstSightTest, TheFirstViewARestartAndRebuildsShowTheSameSpreadMap) {
    std::filesystem::create_directories(data);
    start({"--add-folder", sounds.root.string()});
    const Sight first = look();
    expectSeparatedGroups(first, "first view");
    EXPECT_FLOAT_EQ(first.pointSize, 5 * panel->devicePixelRatioF());
    const auto firstGroups = area<MapCoordinator>(*run->model).clusterInfo();
    quit();

    // A long recording added while the program was closed: the same map,
    // one dot more, drawn by a new window.
    write("Recordings/River Evening.wav", recording(360, 2));
    start();
    area<IndexingCoordinator>(*run->model).startIndexing(IndexingSchedule::Scan::all());
    ASSERT_TRUE(pumpUntil(run->queue, [&] {
        return shown() && shown()->index.count() == test::MapSoundFolder::oneShots + 2 &&
               !area<IndexingState>(*run->model).isBusy();
    }));
    run->settle();
    const Sight restarted = look();
    expectSeparatedGroups(restarted, "after the restart");
    EXPECT_FLOAT_EQ(restarted.pointSize, first.pointSize);
    for (std::size_t r = 0; r < first.dots.size(); ++r) {
        EXPECT_NEAR(restarted.dots[r][0], first.dots[r][0], 3) << "dot " << r << " stays where it was";
        EXPECT_NEAR(restarted.dots[r][1], first.dots[r][1], 3) << "dot " << r << " stays where it was";
    }

    // Rebuilding the unchanged library twice: one map, the same groups,
    // names, colours and dot size each time.
    rebuild();
    const Sight rebuilt = sight();
    expectSeparatedGroups(rebuilt, "after a rebuild");
    EXPECT_FLOAT_EQ(rebuilt.pointSize, first.pointSize) << "the dots keep their size";
    const auto clusters = shown()->clusters;
    const auto groups = area<MapCoordinator>(*run->model).clusterInfo();
    EXPECT_EQ(groups.size(), firstGroups.size());
    rebuild();
    const Sight again = sight();
    EXPECT_FLOAT_EQ(again.pointSize, first.pointSize);
    EXPECT_EQ(shown()->clusters, clusters);
    EXPECT_EQ(area<MapCoordinator>(*run->model).clusterInfo(), groups) << "names and colours stay";
    ASSERT_EQ(again.dots.size(), rebuilt.dots.size());
    for (std::size_t r = 0; r < again.dots.size(); ++r) EXPECT_EQ(again.dots[r], rebuilt.dots[r]) << "dot " << r;
}

}  // namespace
}  // namespace velk
