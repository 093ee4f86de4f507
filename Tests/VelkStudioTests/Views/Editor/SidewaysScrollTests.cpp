// The sideways wheel catcher over real widgets: what it takes from an
// enclosing scroll area, what passes on, other windows and the outside,
// moving between windows and going away.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

#include <memory>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "VelkStudio/Views/Editor/SidewaysScroll.hpp"

namespace velk {
namespace {

// A window whose scroll area holds, at its top left, a 200 × 50 catcher
// inside content that scrolls both ways.
struct CatcherWindow {
    QWidget window;
    QScrollArea* area = nullptr;
    QWidget* content = nullptr;
    QWidget* catcher = nullptr;
    std::vector<double> deltas;

    CatcherWindow() {
        auto* layout = new QVBoxLayout(&window);
        area = new QScrollArea(&window);
        layout->addWidget(area);
        content = new QWidget();
        content->resize(2000, 2000);
        area->setWidget(content);
        catcher = new QWidget(content);
        catcher->setGeometry(0, 0, 200, 50);
        SidewaysScroll::attach(catcher, [this](double delta) { deltas.push_back(delta); });
        window.resize(400, 300);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

void wheel(QWidget* target, QPoint at, QPoint pixels, Qt::KeyboardModifiers modifiers = {}) {
    // A trackpad's event: the scroll area reads the angle, the catcher the pixels.
    QWheelEvent event(QPointF(at), QPointF(target->mapToGlobal(at)), pixels, pixels * 4, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

TEST(SidewaysScrollCatcherTest, TakesSidewaysMovementAndPassesTheRestOn) {
    test::offscreenApplication();
    CatcherWindow w;
    EXPECT_TRUE(SidewaysScroll::watching(w.catcher));
    wheel(w.catcher, {100, 25}, {-30, 0});
    EXPECT_EQ(w.deltas, (std::vector<double>{-30}));
    EXPECT_EQ(w.area->horizontalScrollBar()->value(), 0);  // taken before the scroll area saw it

    struct Case {
        QPoint pixels;
        Qt::KeyboardModifiers modifiers;
        bool taken;
    };
    const Case cases[] = {
        {{0, -30}, {}, false},                   // vertical stays with the scroll area
        {{0, -30}, Qt::ShiftModifier, true},     // with Shift it is sideways
        {{10, -30}, {}, false},                  // mostly vertical
        {{30, -30}, {}, true},                   // as much sideways as vertical
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pixels.x() << "," << c.pixels.y());
        w.deltas.clear();
        w.area->verticalScrollBar()->setValue(0);
        ASSERT_GT(w.area->verticalScrollBar()->maximum(), 0);
        // Given to the scroll area's viewport under the catcher, as a wheel the catcher itself ignores ends up.
        wheel(w.area->viewport(), w.catcher->mapTo(w.area->viewport(), QPoint(100, 25)), c.pixels, c.modifiers);
        EXPECT_EQ(w.deltas.size(), c.taken ? 1u : 0u);
        // What passes on reaches the scroll area.
        EXPECT_EQ(w.area->verticalScrollBar()->value() > 0, !c.taken);
    }

    // Outside the catcher, inside its window, and in another window: untouched.
    w.deltas.clear();
    wheel(w.content, {300, 150}, {-30, 0});
    CatcherWindow other;
    other.deltas.clear();
    wheel(other.content, {300, 150}, {-30, 0});
    EXPECT_TRUE(w.deltas.empty());
}

TEST(SidewaysScrollCatcherTest, FollowsItsWidgetIntoAnotherWindowAndLeavesWithIt) {
    test::offscreenApplication();
    CatcherWindow w;
    QWidget second;
    second.resize(300, 200);
    second.show();
    w.catcher->setParent(&second);
    w.catcher->setGeometry(0, 0, 200, 50);
    EXPECT_FALSE(SidewaysScroll::watching(w.catcher));  // taken out of a window: hidden
    w.catcher->show();
    EXPECT_TRUE(SidewaysScroll::watching(w.catcher));
    wheel(&second, {100, 25}, {-30, 0});
    wheel(w.content, {100, 25}, {-30, 0});
    EXPECT_EQ(w.deltas, (std::vector<double>{-30}));

    second.hide();
    EXPECT_FALSE(SidewaysScroll::watching(w.catcher));
    second.show();
    delete w.catcher;
    wheel(&second, {100, 25}, {-30, 0});
    EXPECT_EQ(w.deltas.size(), 1u);
}

}  // namespace
}  // namespace velk
