// The minimap of the whole recording without a display: when it shows, its
// frame and handle, the trim shading and playhead, what a click, a drag and
// an adjustment centre, and its accessibility value.

#include <gtest/gtest.h>

#include <optional>

#include "VelkStudio/Composition/Editor/TimelineMinimapValues.hpp"

namespace velk {
namespace {

using namespace TimelineMinimapValues;

WaveformViewport minimapViewport(double duration, double lower, double upper) {
    WaveformViewport viewport(duration);
    viewport.visible = {lower, upper};
    return viewport;
}

TEST(TimelineMinimapValues, ShownOnlyWhileZoomedInOnASelection) {
    EXPECT_FALSE(isShown(true, minimapViewport(60, 0, 60)));
    EXPECT_TRUE(isShown(true, minimapViewport(60, 0, 59.9)));
    EXPECT_FALSE(isShown(false, minimapViewport(60, 0, 30)));
    EXPECT_FALSE(isShown(true, WaveformViewport{}));
}

TEST(TimelineMinimapValues, FrameAndHandle) {
    const struct {
        double duration, lower, upper, width;
        PointSpan frame, handle;
    } cases[] = {
        {60, 15, 30, 400, {100, 100}, {100, 100}},
        {60, 0, 60, 400, {0, 400}, {0, 400}},
        {600, 300, 300.5, 400, {200, 2}, {191, 20}},      // widened around its centre
        {600, 0, 0.5, 400, {0, 2}, {0, 20}},              // pushed inside at the start
        {600, 599.5, 600, 400, {399.66666666666669, 2}, {380, 20}},  // and at the end
        {0, 0, 0, 400, {0, 2}, {0, 20}},
        {60, 0, 30, 0, {0, 2}, {0, 1}},                   // no wider than the strip
    };
    for (const auto& c : cases) {
        const Geometry g = geometry(minimapViewport(c.duration, c.lower, c.upper), c.width);
        EXPECT_NEAR(g.frame.x, c.frame.x, 1e-9) << c.lower;
        EXPECT_NEAR(g.frame.width, c.frame.width, 1e-9) << c.lower;
        EXPECT_NEAR(g.handle.x, c.handle.x, 1e-9) << c.lower;
        EXPECT_NEAR(g.handle.width, c.handle.width, 1e-9) << c.lower;
    }
}

TEST(TimelineMinimapValues, ShadingAndPlayhead) {
    const Geometry g = geometry(minimapViewport(60, 15, 30), 600);
    EXPECT_EQ(shading(g, ClosedRange{6, 48}), (Shading{{0, 60}, {480, 120}}));
    EXPECT_EQ(shading(g, std::nullopt), (Shading{{0, 0}, {600, 0}}));
    EXPECT_EQ(shading(g, ClosedRange{-5, 90}), (Shading{{0, 0}, {600, 0}}));
    EXPECT_EQ(playheadX(g, 30.0), 300);
    EXPECT_EQ(playheadX(g, 60.0), 599);
    EXPECT_EQ(playheadX(g, -1.0), 0);
    EXPECT_EQ(playheadX(g, std::nullopt), std::nullopt);

    const Geometry none = geometry(WaveformViewport{}, 600);
    EXPECT_EQ(shading(none, ClosedRange{1, 2}), std::nullopt);
    EXPECT_EQ(playheadX(none, 1.0), std::nullopt);
}

TEST(TimelineMinimapValues, ClicksAndDragsCentreTimes) {
    const Geometry g = geometry(minimapViewport(60, 0, 6), 400);  // frame 0…40
    EXPECT_EQ(clickCentre(g, 100), 15);
    EXPECT_EQ(clickCentre(g, 20), std::nullopt);  // on the handle
    EXPECT_EQ(clickCentre(g, 40), 6);             // just past it
    const double start = dragStart(g);
    EXPECT_EQ(start, 3);
    EXPECT_DOUBLE_EQ(dragCentre(g, start, 40), 9);  // 10 % of the width: 6 s later
    EXPECT_DOUBLE_EQ(dragCentre(g, start, -400), -57);
}

TEST(TimelineMinimapValues, AccessibleValueAndSteps) {
    const WaveformViewport viewport = minimapViewport(60, 15, 30);
    EXPECT_EQ(accessibleValue(viewport), "Showing 0:15.000 to 0:30.000 of 1:00.000");
    EXPECT_EQ(accessibleValue(WaveformViewport{}), "The whole recording");
    EXPECT_EQ(adjustedCentre(viewport, true), 26.25);
    EXPECT_EQ(adjustedCentre(viewport, false), 18.75);
    EXPECT_EQ(adjustedCentre(minimapViewport(60, 20, 20), true), std::nullopt);
}

}  // namespace
}  // namespace velk
