// The map widget on the offscreen platform: clicks to places, pins as
// buttons, tiles from a recording stub transport, and the plain map when
// tiles are off.

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "TestSupport/PictureFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Network/HTTPTransport.hpp"
#include "VelkStudio/Views/Places/PlaceMapView.hpp"

namespace velk {
namespace {

// Answers every request with the same body and records the addresses asked.
class RecordingTransport final : public HTTPTransport {
public:
    explicit RecordingTransport(std::string body) : body_(std::move(body)) {}

    // Plays the part of a server that answers 200 to everything, whatever the body holds, so a
    // test can also feed in content that is not a picture. The address is recorded before the
    // answer, so a request the handler turns down is still counted.
    void perform(const HTTPRequest& request, HTTPResponseHandler& handler, const CancelToken*) override {
        {
            // The lock covers only the list and is let go before the handler is called, so the
            // handler's own work never runs under it.
            std::lock_guard guard(lock_);
            urls_.push_back(request.url);
        }
        // A false return means the handler does not want the body, so none is sent.
        if (!handler.response(200, static_cast<std::int64_t>(body_.size()))) return;
        handler.data({reinterpret_cast<const std::uint8_t*>(body_.data()), body_.size()});
    }
    // Returns a copy made under the lock, so a caller can walk through it while further requests
    // come in.
    std::vector<std::string> urls() {
        std::lock_guard guard(lock_);
        return urls_;
    }

private:
    // Guards urls_ alone; body_ does not change after construction.
    std::mutex lock_;
    std::vector<std::string> urls_;
    std::string body_;
};

std::string mapPngTile(int side) {
    const auto bytes = test::pngBytes(test::gradientPicture(side, side), {.alpha = false, .compression = 1});
    return {bytes.begin(), bytes.end()};
}

// The braces stand for zoom, column and row, which are filled in per tile.
constexpr const char* tileAddress = "https://tiles.example/{z}/{x}/{y}.png";

// Without a tile body there is no transport, and without an address the map runs with tiles off.
// The tile source gets the transport as a bare pointer and is built with the queue, so `view`,
// which owns the source, is declared last and destroyed first.
struct MapFixture {
    explicit MapFixture(std::optional<std::string> tileBody, std::optional<std::string> address = tileAddress,
                        QString attribution = QStringLiteral("© OpenStreetMap contributors")) {
        test::offscreenApplication();
        if (tileBody) transport = std::make_unique<RecordingTransport>(*tileBody);
        auto tiles = std::make_unique<MapTileSource>(
            MapTileSource::Settings{address, false, cache.path(), TileCache::defaultCap, transport.get()}, queue);
        view = std::make_unique<PlaceMapView>(std::move(tiles), attribution);
        view->resize(800, 600);
        // At this size the camera's place lies under the point (400, 300), on which the click
        // tests rely.
        view->setCamera({48.8566, 2.3522, 3});
    }
    // Paints until every tile asked for has come back through the main queue.
    void settleTiles() {
        // Each round hands over the answers that have arrived, then paints, which may ask for more
        // tiles, and only then counts. Asking for the count before the first paint would find 0
        // and stop too soon.
        ASSERT_TRUE(test::runUntil([&] {
            queue.runPending();
            view->grab();
            return view->unansweredTileCount() == 0;
        }));
        // One more paint with all answers in, so that the counts read afterwards describe a
        // finished picture.
        view->grab();
    }

    test::TempDir cache{"tiles"};
    ManualMainQueue queue;
    std::unique_ptr<RecordingTransport> transport;
    std::unique_ptr<PlaceMapView> view;
};

TEST(PlaceMapViewClicks, AClickBecomesThePlaceUnderIt) {
    MapFixture f(std::nullopt, std::nullopt);
    std::vector<std::optional<GeoPoint>> clicked;
    f.view->onClick = [&](const std::optional<GeoPoint>& place) { clicked.push_back(place); };

    QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, QPoint(400, 300));
    ASSERT_EQ(clicked.size(), 1u);
    ASSERT_TRUE(clicked[0]);
    EXPECT_NEAR(clicked[0]->latitude(), 48.8566, 1e-6);
    EXPECT_NEAR(clicked[0]->longitude(), 2.3522, 1e-6);

    // At zoom 0 the world is 256 pixels wide: one world east is the same
    // place wrapped, and above the drawn world there is none.
    f.view->setCamera({0, 170, 0});
    // At zoom 0 one pixel is 360 / 256 degrees. The click 256 pixels to the east lies at 170 + 360
    // = 530 degrees, which has to come back as 170.
    const double centreLongitude = f.view->camera().longitude;
    QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, QPoint(400 + 256, 300));
    // With the equator at y 300, the 256-pixel world reaches from y 172 to y 428, so y 100 lies
    // above it and the click reports no place.
    QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, QPoint(400, 300 - 200));
    ASSERT_EQ(clicked.size(), 3u);
    ASSERT_TRUE(clicked[1]);
    EXPECT_NEAR(clicked[1]->longitude(), centreLongitude, 1e-6);
    EXPECT_LE(std::abs(clicked[1]->longitude()), 180.0);
    EXPECT_EQ(clicked[2], std::nullopt);
}

TEST(PlaceMapViewClicks, DragPansAndTheWheelZoomsAboutThePointer) {
    MapFixture f(std::nullopt, std::nullopt);
    int clicks = 0;
    f.view->onClick = [&](const std::optional<GeoPoint>&) { ++clicks; };
    // The place under the pointer before the drag; both the drag and the zoom must keep it under
    // the pointer.
    const auto start = f.view->coordinateAt(QPointF(300, 200));

    QTest::mousePress(f.view.get(), Qt::LeftButton, {}, QPoint(300, 200));
    // Two moves before the release, so the press is taken for a drag and the release must not
    // count as a click.
    QTest::mouseMove(f.view.get(), QPoint(340, 230));
    QTest::mouseMove(f.view.get(), QPoint(400, 260));
    QTest::mouseRelease(f.view.get(), Qt::LeftButton, {}, QPoint(400, 260));
    EXPECT_EQ(clicks, 0);
    const auto dragged = f.view->coordinateAt(QPointF(400, 260));
    EXPECT_NEAR(dragged->latitude(), start->latitude(), 1e-9);
    EXPECT_NEAR(dragged->longitude(), start->longitude(), 1e-9);

    const double zoom = f.view->camera().zoom;
    // An angle of 240 is two notches of 120, and the zoom grows by 1.0 below, so one notch is
    // worth half a level. The pixel delta is left empty, as with an ordinary mouse wheel.
    QWheelEvent wheel(QPointF(400, 260), f.view->mapToGlobal(QPointF(400, 260)), {}, QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.view.get(), &wheel);
    EXPECT_DOUBLE_EQ(f.view->camera().zoom, zoom + 1.0);
    const auto zoomed = f.view->coordinateAt(QPointF(400, 260));
    EXPECT_NEAR(zoomed->latitude(), start->latitude(), 1e-9);
    EXPECT_NEAR(zoomed->longitude(), start->longitude(), 1e-9);
}

TEST(PlaceMapViewPins, EachPinIsAButtonWithItsTooltipUpToFourHundred) {
    MapFixture f(std::nullopt, std::nullopt);
    std::vector<PlaceMapView::Pin> pins;
    // One pin more than the limit: indexes 0 to 399 get a button and pin 400 gets none.
    for (int i = 0; i < 401; ++i)
        pins.push_back({*GeoPoint::make(48 + i * 0.001, 2.35), QString("Pin %1").arg(i), {}, {20, 20}});
    f.view->setPins(pins);
    ASSERT_EQ(f.view->pinButtons().size(), 400u);
    EXPECT_EQ(f.view->findChildren<QToolButton*>().size(), 400);
    EXPECT_EQ(f.view->pinButtons()[399]->toolTip(), "Pin 399");
    EXPECT_EQ(f.view->pinButtons()[7]->accessibleName(), "Pin 7");

    std::vector<std::size_t> chosen;
    f.view->onPinClicked = [&](std::size_t index) { chosen.push_back(index); };
    f.view->show();
    QToolButton* first = f.view->pinButtons()[0];
    const QPointF place = f.view->pointOf(pins[0].point);
    // The pin is 20 by 20, so its middle is 10 from its corner; one pixel is allowed for rounding
    // to whole positions.
    EXPECT_NEAR(first->geometry().x() + 10, place.x(), 1.0);
    EXPECT_NEAR(first->geometry().y() + 10, place.y(), 1.0);
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_EQ(chosen, std::vector<std::size_t>{0});

    // The old buttons have to leave the view's children at once, since no event loop runs before
    // the check.
    f.view->setPins({});
    EXPECT_TRUE(f.view->findChildren<QToolButton*>().empty());
}

TEST(PlaceMapViewTiles, DrawsTheTilesThatCoverTheView) {
    MapFixture f(mapPngTile(256));
    f.settleTiles();
    const auto urls = f.transport->urls();
    ASSERT_FALSE(urls.empty());
    // rfind with position 0 can only match at the start, so this checks the prefix, including the
    // 3 of the camera's zoom.
    for (const std::string& url : urls) EXPECT_EQ(url.rfind("https://tiles.example/3/", 0), 0u) << url;
    const std::set<std::string> distinct(urls.begin(), urls.end());
    EXPECT_EQ(distinct.size(), urls.size());  // each tile asked for once
    EXPECT_EQ(f.view->drawnTileCount(), f.view->camera().visibleTiles({800, 600}).size());

    // A second map over the same cache asks for nothing.
    MapFixture again(mapPngTile(256));
    // Built by hand over the cache folder of `f`, but with the transport of `again`, so any
    // address recorded there would mean the cache was passed over.
    auto tiles = std::make_unique<MapTileSource>(
        MapTileSource::Settings{tileAddress, false, f.cache.path(), TileCache::defaultCap, again.transport.get()},
        again.queue);
    again.view = std::make_unique<PlaceMapView>(std::move(tiles), QString());
    again.view->resize(800, 600);
    again.view->setCamera({48.8566, 2.3522, 3});
    again.settleTiles();
    EXPECT_EQ(again.view->drawnTileCount(), f.view->drawnTileCount());
    EXPECT_TRUE(again.transport->urls().empty());
}

TEST(PlaceMapViewTiles, UndrawableTilesStayBlank) {
    // A picture of the wrong size and a body that is no picture at all, both answered with 200.
    // settleTiles() still ends, because a tile that cannot be used counts as answered.
    for (const std::string& body : {mapPngTile(512), std::string("<html>busy</html>")}) {
        MapFixture f(body);
        f.settleTiles();
        EXPECT_FALSE(f.transport->urls().empty());
        EXPECT_EQ(f.view->drawnTileCount(), 0u);
    }
}

// Pixels in `area` darker than the map's background and graticule: text.
int darkMapPixels(const QImage& image, QRect area) {
    int count = 0;
    // bottom() and right() of a QRect are the last row and column inside it, hence <=. QRect(0,
    // 10, 800, 30) covers rows 10 to 39.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 170) ++count;
    return count;
}

// No network until told otherwise, then every tile.
class UnreachableTransport final : public HTTPTransport {
public:
    void perform(const HTTPRequest&, HTTPResponseHandler& handler, const CancelToken*) override {
        // Throws before the handler is called, so the source sees a failed connection and not an
        // answer with an error status.
        if (!reachable.load()) throw TransportFailure("Could not resolve host: tiles.example");
        const std::string body = mapPngTile(256);
        if (!handler.response(200, static_cast<std::int64_t>(body.size()))) return;
        handler.data({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
    }
    // Atomic because the test sets it on its own thread while a request may read it on another.
    std::atomic<bool> reachable = false;
};

TEST(PlaceMapViewTiles, TilesThatCannotBeHadAreDrawnAsMissingUntilTheMapMovesAndGetsThem) {
    test::offscreenApplication();
    test::TempDir cache{"tiles"};
    ManualMainQueue queue;
    UnreachableTransport transport;
    PlaceMapView view(std::make_unique<MapTileSource>(
                              MapTileSource::Settings{tileAddress, false, cache.path(), TileCache::defaultCap, &transport},
                              queue),
                      QString());
    view.resize(800, 600);
    view.setCamera({48.8566, 2.3522, 3});
    // ASSERT_TRUE returns only from this lambda, so the checks after a failed settle() still run.
    const auto settle = [&] {
        ASSERT_TRUE(test::runUntil([&] {
            queue.runPending();
            view.grab();
            return view.unansweredTileCount() == 0;
        }));
    };
    settle();
    const QImage offline = view.grab().toImage();
    const std::size_t visible = view.camera().visibleTiles({800, 600}).size();
    EXPECT_EQ(view.drawnTileCount(), 0u);
    EXPECT_EQ(view.missingTileCount(), visible);
    EXPECT_GT(darkMapPixels(offline, QRect(0, 10, 800, 30)), 0);  // the note over the top edge
    // The hatching: a missing square is not the plain ground of empty land.
    const QColor middle = offline.pixelColor(400, 300);
    EXPECT_NE(middle, QColor(0xE9, 0xEC, 0xEF));

    transport.reachable = true;
    // At zoom 3 the world is 2048 pixels wide, so 1e-6 degrees move the map by far less than a
    // pixel. The same tiles are needed, and the changed camera is enough for the missing ones to
    // be asked for again.
    view.setCamera({48.8566, 2.3522 + 1e-6, 3});
    settle();
    view.grab();
    EXPECT_EQ(view.missingTileCount(), 0u);
    EXPECT_EQ(view.drawnTileCount(), visible);
}

TEST(PlaceMapViewTiles, WithoutAnAddressNothingIsAskedAndTheNoteIsDrawn) {
    // The transport is there and would answer, so an empty list of addresses shows that nothing
    // was asked, not that nothing could be.
    MapFixture off(mapPngTile(256), std::nullopt);
    off.settleTiles();
    EXPECT_FALSE(off.view->drawsTiles());
    EXPECT_TRUE(off.transport->urls().empty());

    const QImage drawn = off.view->grab().toImage();
    EXPECT_GT(darkMapPixels(drawn, QRect(0, 280, 800, 40)), 0);  // the note, centred
    EXPECT_EQ(darkMapPixels(drawn, QRect(0, 0, 800, 250)), 0);   // graticule only
    EXPECT_GT(darkMapPixels(drawn, QRect(500, 570, 300, 30)), 0);  // the attribution, lower right

    // The same corner without an attribution has no dark pixels, which shows that those counted
    // above were its text.
    MapFixture bare(std::nullopt, std::nullopt, QString());
    EXPECT_EQ(darkMapPixels(bare.view->grab().toImage(), QRect(500, 570, 300, 30)), 0);
}

TEST(PlaceMapViewRegions, ARegionOfEightyDegreesShowsTheMapUpToTheShownLimit) {
    MapFixture f(std::nullopt, std::nullopt);
    // A tall, narrow view in which the region's height cannot fill the widget without passing the
    // latitude limit, so the shown range ends at that limit on both sides.
    f.view->resize(300, 2000);
    // Centre 0, 0 with spans of 160 and 360 degrees: the latitudes wanted are 80 north to 80
    // south.
    f.view->showRegion(0, 0, 160, 360);
    const auto [north, south] = f.view->camera().shownLatitudes({300, 2000});
    EXPECT_NEAR(north, MapCamera::maxShownLatitude, 1e-9);
    EXPECT_NEAR(south, -MapCamera::maxShownLatitude, 1e-9);
    // The region stays shown as the view changes size, until the user moves the map.
    f.view->resize(800, 600);
    const auto [top, bottom] = f.view->camera().shownLatitudes({800, 600});
    // The new shape may show more than was asked for, but no less, so the region's edges are lower
    // bounds here and not exact values.
    EXPECT_GE(top, 80.0);
    EXPECT_LE(bottom, -80.0);
}

}  // namespace
}  // namespace velk
