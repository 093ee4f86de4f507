// The map widget on the offscreen platform: Qt's events reach the core with
// view y up, the drag carries the file, and assistive technology sees one
// element with its actions.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QImage>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>
#include <memory>

#include "../../App/OffscreenApp.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/Map/MapSprite.hpp"
#include "VelkStudio/Views/Map/MapView.hpp"

namespace velk {
namespace {

using MapRow = MapView::Row;

// A 90 × 90 map whose dots at (0, 0) and (81, 81) fit at scale 1, and one
// dot at (20, 60): widget pixel (24.5, 25.5) in Qt's y-down coordinates.
class MapViewTest : public ::testing::Test {
protected:
    // Qt needs the application object before a widget is created. The unique_ptr takes over the
    // widget, while view stays a plain pointer that the fixture doesn't delete.
    MapViewTest() {
        test::offscreenApplication();
        view = MapView::make(queue);
        widget.reset(view->widget());
        widget->resize(90, 90);
        widget->show();
        // The dots span 81 units, which leaves a margin of 4.5 in 90: x = 20 + 4.5 = 24.5 and y =
        // 90 - (60 + 4.5) = 25.5.
        view->core().setData({0, 0, 81, 81, 20, 60}, std::vector<std::int32_t>{0, 1, 2}, true);
        view->core().closures.onClick = [this](MapRow row) { clicks.push_back(row); };
    }

    // Declared before widget, so it is destroyed after it: the view was made with this queue.
    ManualMainQueue queue;
    MapView* view = nullptr;
    std::unique_ptr<QWidget> widget;
    std::vector<MapRow> clicks;
    const QPoint dot{25, 25};
};

TEST_F(MapViewTest, PointerEventsReachTheCoreWithYUp) {
    EXPECT_FALSE(view->usesOpenGL()) << "the offscreen platform has no OpenGL";
    EXPECT_FLOAT_EQ(view->core().scale(), 1);
    QTest::mouseClick(widget.get(), Qt::LeftButton, {}, dot);
    EXPECT_EQ(clicks, std::vector<MapRow>{2});
    // Without the y flip the dot would sit at y = 64.5, so this click would hit it and add a
    // second row.
    QTest::mouseClick(widget.get(), Qt::LeftButton, {}, QPoint(25, 65));
    EXPECT_EQ(clicks.size(), 1u) << "the mirrored point holds no dot";

    // Control with a pixel delta of 60 multiplies the scale by exp(0.5), about 1.65.
    QWheelEvent zoom(QPointF(45, 45), widget->mapToGlobal(QPointF(45, 45)), QPoint(0, 60), QPoint(0, 60), Qt::NoButton,
                     Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget.get(), &zoom);
    EXPECT_NEAR(view->core().scale(), std::exp(0.5f), 1e-4f);
    // Two wheel notches without pixel data or Control multiply it by exp(2/12), so the exponents
    // add up to about 0.667 and the scale becomes 1.95.
    QWheelEvent lines(QPointF(45, 45), widget->mapToGlobal(QPointF(45, 45)), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget.get(), &lines);
    EXPECT_NEAR(view->core().scale(), std::exp(0.5f + 2.0f / 12), 1e-4f);

    const float before = view->core().scale();
    // The pinch value is a relative change: 0.5 means times 1.5, here from about 1.95 to 2.92.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(45, 45),
                              QPointF(45, 45), widget->mapToGlobal(QPointF(45, 45)), 0.5, QPointF(), 0);
    QApplication::sendEvent(widget.get(), &pinch);
    EXPECT_NEAR(view->core().scale(), before * 1.5f, 1e-4f);
}

TEST_F(MapViewTest, DraggingADotCarriesItsFile) {
    std::vector<MapRow> grabs;
    std::vector<QList<QUrl>> dragged;
    view->core().closures.onGrab = [&](MapRow row) { grabs.push_back(row); };
    view->core().closures.urlForRow = [](MapRow) { return std::optional(std::filesystem::path("/sounds/kick one.wav")); };
    // Takes the place of the platform's drag loop, which would block the test. The handler owns
    // the data, so it reads the URLs first and then deletes it.
    view->runDrag = [&](QMimeData* data, const std::filesystem::path&) {
        dragged.push_back(data->urls());
        EXPECT_TRUE(data->hasFormat("text/uri-list"));
        delete data;
    };
    QTest::mousePress(widget.get(), Qt::LeftButton, {}, dot);
    // Two moves follow the press, so a drag started again by the second one would show up as a
    // second grab.
    QTest::mouseMove(widget.get(), dot + QPoint(5, 0));
    QTest::mouseMove(widget.get(), dot + QPoint(8, 0));
    QTest::mouseRelease(widget.get(), Qt::LeftButton, {}, dot + QPoint(8, 0));
    EXPECT_EQ(grabs, std::vector<MapRow>{2});
    ASSERT_EQ(dragged.size(), 1u);
    // The space in the name makes the comparison cover URL encoding too.
    EXPECT_EQ(dragged[0], QList<QUrl>{QUrl::fromLocalFile("/sounds/kick one.wav")});
    EXPECT_TRUE(clicks.empty());
}

TEST_F(MapViewTest, OneAccessibleElementWithThreeActions) {
    std::vector<int> steps;
    int plays = 0;
    view->accessibilitySummary = [] { return std::string("3 sounds, none selected"); };
    view->onAccessibilityStep = [&](int step) { steps.push_back(step); };
    view->onAccessibilityPlay = [&] { ++plays; };
    // Qt's accessibility cache owns the interface, so the test must not delete it.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget.get());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Grouping);
    EXPECT_EQ(element->text(QAccessible::Name), "Sound map");
    EXPECT_EQ(element->text(QAccessible::Value), "3 sounds, none selected");
    EXPECT_EQ(element->text(QAccessible::Description), "sound map");
    EXPECT_TRUE(element->text(QAccessible::Help).startsWith("Similar sounds sit close together."));
    auto* actions = element->actionInterface();
    ASSERT_NE(actions, nullptr);
    const QStringList names{"Next Similar Sound", "Previous Similar Sound", "Play or Stop"};
    EXPECT_EQ(actions->actionNames(), names);
    // Run in list order: next gives 1, previous gives -1, and play leaves the steps alone.
    for (const auto& name : names) actions->doAction(name);
    EXPECT_EQ(steps, (std::vector<int>{1, -1}));
    EXPECT_EQ(plays, 1);
}

TEST_F(MapViewTest, PictureShowsTheSelection) {
    // On a light background the lightness check below could pass without a ring.
    view->core().setLight(false);
    view->core().setHighlightedRows(2, {}, {}, {});
    const QImage picture = view->picture();
    ASSERT_FALSE(picture.isNull());
    const qreal ratio = picture.devicePixelRatio();
    // Inside the selection's white ring, at 0.78 of its radius (pixels) right of the dot's centre.
    const float ringAt = 0.78f * MapSprite::highlightSize(HighlightKind::selected, view->core().uniforms()) / 2;
    // Only the dot's centre is scaled, since ringAt is already in picture pixels: at a ratio of 2
    // the centre becomes (49, 51) and ringAt is added as it is.
    const QColor ring = picture.pixelColor(QPoint(static_cast<int>(24.5 * ratio + ringAt), static_cast<int>(25.5 * ratio)));
    EXPECT_GT(ring.lightness(), 200);
}

}  // namespace
}  // namespace velk
