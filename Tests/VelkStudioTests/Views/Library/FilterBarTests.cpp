// The filter bar's widgets on the offscreen platform over a small library:
// chips and "Clear All" by state, one row or two by width, a chip's close
// button, the popovers, and the seconds field's keys and commits.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/ModelLibrary.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/Views/Library/FilterBar.hpp"
#include "VelkStudio/Views/SecondsFieldWidget.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {
namespace {

// Drives the filter bar and the seconds field through their real widgets and compares what they
// show with the state behind them. In the bar tests a change goes into LibraryState, the library
// settles, and renderNow() draws the bar, so expectations read a finished render instead of
// waiting for one. The seconds field needs no library: it reads and writes a local optional
// through two callbacks. Widgets found by text are often kept across a change, so those tests also
// rely on the bar updating them in place.
bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

struct BarFixture : testing::Test {
    BarFixture() {
        test::offscreenApplication();
        library.addFiles({"A.wav", "B.wav"});
        library.open();
        bar = FilterBar::make(*library.model, library.queue);
        owner.reset(bar->widget());
        // Wide enough for one row, which the narrow-window test takes as its starting point.
        bar->widget()->resize(1200, 60);
        bar->widget()->show();
        bar->renderNow();
    }
    // The widget, and the bar with it, goes before library, whose model and queue the bar was made
    // with. Member order gives the same result, as owner is declared last.
    ~BarFixture() override { owner.reset(); }

    LibraryState& state() { return area<LibraryState>(*library.model); }
    // Edits a copy of the current filter and writes the whole back, so successive calls add up: a
    // kind set by one call is still there when the next sets moods. Settling comes before
    // rendering, or the bar could draw the earlier state.
    void setFilter(const std::function<void(DescriptorFilter&)>& change) {
        DescriptorFilter filter = state().descriptorFilterValue();
        change(filter);
        state().setDescriptorFilter(filter);
        library.settle();
        bar->renderNow();
    }
    // Matches the visible text or the accessible name, so icon buttons can be found too. The first
    // match wins, and T tells apart buttons of different classes with the same text. Null when
    // nothing matches.
    template <class T>
    T* named(const QString& text) {
        for (T* button : bar->widget()->findChildren<T*>()) {
            if (button->text() == text || button->accessibleName() == text) return button;
        }
        return nullptr;
    }

    test::ModelLibrary library;
    FilterBar* bar = nullptr;
    std::unique_ptr<QWidget> owner;  // the bar goes with its widget
};

TEST_F(BarFixture, ChipsAndClearAllFollowTheFilter) {
    EXPECT_TRUE(bar->shown().chips.empty());
    EXPECT_FALSE(contains(bar->shown().buttons, "Clear All"));
    EXPECT_TRUE(contains(bar->shown().buttons, "Filters\u2026"));
    bar->showFilters();
    auto* popoverClearAll = named<QPushButton>(QStringLiteral("Clear All"));
    ASSERT_NE(popoverClearAll, nullptr);
    // This button and the bar's own "Clear All" follow different rules: at one chip the bar still
    // lists none, while this one is already enabled.
    EXPECT_FALSE(popoverClearAll->isEnabled());

    setFilter([](DescriptorFilter& f) { f.setKind(DescriptorFilter::Kind::loop); });
    EXPECT_EQ(bar->shown().chips, std::vector<std::string>{"Loops"});
    EXPECT_FALSE(contains(bar->shown().buttons, "Clear All"));
    EXPECT_TRUE(popoverClearAll->isEnabled());

    setFilter([](DescriptorFilter& f) { f.setMoods({"Happy", "Dark"}); });
    // The moods were set as Happy, Dark but show as Dark, Happy after the kind, so chip order does
    // not follow the order of setting.
    EXPECT_EQ(bar->shown().chips, (std::vector<std::string>{"Loops", "Dark", "Happy"}));
    EXPECT_TRUE(contains(bar->shown().buttons, "Clear All"));

    // The close button of the "Dark" chip takes out that mood only.
    auto* close = named<QToolButton>(QStringLiteral("Remove the Dark filter"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), QStringLiteral("Remove the Dark filter"));
    close->click();
    // The click bypasses setFilter(), so settling and rendering are done by hand.
    library.settle();
    bar->renderNow();
    EXPECT_EQ(bar->shown().chips, (std::vector<std::string>{"Loops", "Happy"}));
    // The old chips are gone for good; "Clear All" stays with the new ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The deferred deletes have been delivered by now, so a pointer into the old chips, such as
    // close, must not be used from here on.
    setFilter([](DescriptorFilter& f) { f.setTonic("A"); });
    EXPECT_TRUE(contains(bar->shown().buttons, "Clear All"));
    bar->filtersPopover()->hide();
}

TEST_F(BarFixture, ANarrowWindowTakesTwoRowsAndWideningOne) {
    setFilter([](DescriptorFilter& f) {
        f.setKind(DescriptorFilter::Kind::loop);
        f.setBPM(90, 120);
    });
    EXPECT_EQ(bar->shown().rows, 1);
    auto* shuffle = named<QToolButton>(QStringLiteral("Shuffle"));
    ASSERT_NE(shuffle, nullptr);
    EXPECT_EQ(shuffle->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);

    bar->widget()->resize(260, 80);
    // No renderNow() here: the row count has to follow from the resize alone, once its events are
    // handled.
    QApplication::processEvents();
    EXPECT_EQ(bar->shown().rows, 2);
    // Reads the pointer taken before the resize, so the bar must restyle this button and not
    // replace it.
    EXPECT_EQ(shuffle->toolButtonStyle(), Qt::ToolButtonIconOnly);
    bar->widget()->resize(1200, 80);
    QApplication::processEvents();
    EXPECT_EQ(bar->shown().rows, 1);
}

TEST_F(BarFixture, ThePlacesPopoverLeavesTypeTempoAndKeyOut) {
    bar->showFilters();
    auto* tempo = bar->filtersPopover()->findChild<QPushButton*>();
    // findChild() without a name just takes the first push button; the text check below makes sure
    // it is the tempo one.
    ASSERT_NE(tempo, nullptr);
    EXPECT_EQ(tempo->text(), QStringLiteral("Tempo"));
    // isHidden() tells whether the button itself was hidden, whereas isVisible() would also depend
    // on its parents being shown.
    EXPECT_FALSE(tempo->isHidden());
    state().setViewMode(ViewMode::places);
    library.settle();
    bar->renderNow();
    EXPECT_TRUE(tempo->isHidden());
    bar->filtersPopover()->hide();
}

TEST_F(BarFixture, TheClickThatClosesThePopoverOnItsButtonIsNotReplayed) {
    auto* filters = named<QToolButton>(QStringLiteral("Filters\u2026"));
    ASSERT_NE(filters, nullptr);
    filters->click();
    QWidget* popover = bar->filtersPopover();
    ASSERT_TRUE(popover->isVisible());
    // An open popup receives presses outside its own area too, so the button's centre is expressed
    // in the popover's coordinates and the press is sent there.
    const QPoint onButton = popover->mapFromGlobal(filters->mapToGlobal(filters->rect().center()));
    QTest::mousePress(popover, Qt::LeftButton, {}, onButton);
    EXPECT_FALSE(popover->isVisible());
    // Without this attribute Qt may pass the closing press on to the widget underneath, here the
    // Filters button, which would open the popover again.
    EXPECT_TRUE(popover->testAttribute(Qt::WA_NoMouseReplay));
}

TEST(SecondsFieldWidgetTest, KeysStepAtOnceAndCommitsCheckWhatWasTyped) {
    test::offscreenApplication();
    std::optional<double> seconds;
    // Counts setter calls, which tells "nothing written" from "the same value written again".
    int writes = 0;
    SecondsFieldWidget field([&] { return seconds; },
                             [&](std::optional<double> value) {
                                 seconds = value;
                                 ++writes;
                             },
                             "min", "Shortest length in seconds");
    auto* line = qobject_cast<QLineEdit*>(field.widget());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->placeholderText(), QStringLiteral("min"));
    EXPECT_EQ(line->accessibleName(), QStringLiteral("Shortest length in seconds"));

    QTest::keyClick(line, Qt::Key_Down);
    EXPECT_EQ(writes, 0);  // down from nothing does nothing
    QTest::keyClick(line, Qt::Key_Up);
    // Up from an empty field gives 1 and writes it without any editingFinished.
    EXPECT_EQ(seconds, 1.0);
    EXPECT_EQ(line->text(), QStringLiteral("1"));

    line->setText(QStringLiteral("abc"));
    // setText() does not emit editingFinished, so the commit is signalled by hand. Text that is no
    // number leaves the value at 1 and is replaced by it.
    Q_EMIT line->editingFinished();
    EXPECT_EQ(seconds, 1.0);
    EXPECT_EQ(line->text(), QStringLiteral("1"));
    line->setText(QStringLiteral("-3"));
    Q_EMIT line->editingFinished();
    // A negative number is raised to 0, while empty text below gives nullopt: a limit of 0 and no
    // limit are different values.
    EXPECT_EQ(seconds, 0.0);
    line->setText(QString());
    Q_EMIT line->editingFinished();
    EXPECT_EQ(seconds, std::nullopt);
    EXPECT_EQ(line->text(), QString());
}

TEST(SecondsFieldWidgetTest, AChangeFromElsewhereWaitsUntilTypingEnds) {
    test::offscreenApplication();
    std::optional<double> seconds = 2.0;
    QWidget window;
    SecondsFieldWidget field([&] { return seconds; }, [&](std::optional<double> value) { seconds = value; }, "max",
                             "Longest length in seconds", &window);
    auto* line = qobject_cast<QLineEdit*>(field.widget());
    window.show();
    QApplication::setActiveWindow(&window);
    line->setFocus();
    // Focus may arrive only after some events, and the rest of the test depends on the field
    // having it.
    ASSERT_TRUE(test::runUntil([&] { return line->hasFocus(); }));
    // With everything selected, typing replaces the old text instead of adding to it.
    line->selectAll();
    QTest::keyClicks(line, "7.5");
    seconds = 3.0;
    field.refresh();
    // The value is 3 by now, yet refresh() leaves the typed text alone; the commit below then
    // overwrites 3 with 7.5.
    EXPECT_EQ(line->text(), QStringLiteral("7.5"));
    Q_EMIT line->editingFinished();
    EXPECT_EQ(seconds, 7.5);
    // Down at 0.5: 0, never below, shown while still typing.
    line->setText(QStringLiteral("0.5"));
    Q_EMIT line->editingFinished();
    QTest::keyClick(line, Qt::Key_Down);
    EXPECT_EQ(seconds, 0.0);
    // The line was never left, so a key step has to rewrite the text even where refresh() held
    // back.
    EXPECT_EQ(line->text(), QStringLiteral("0"));
}

}  // namespace
}  // namespace velk
