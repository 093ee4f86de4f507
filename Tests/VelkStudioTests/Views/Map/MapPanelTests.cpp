// The map panel over three sounds on the offscreen platform with the
// painter: the placeholder, which overlays show when, the controls and
// their popover, the legend's list height, the hover caption, the banner's
// buttons and the selection bar's actions.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/ModelRoot.hpp"
#include "../../Coordination/SoundEditFixture.hpp"
#include "VelkCore/Features/Audio/Descriptors/DescriptorFilter.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryCollections.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Views/Map/MapPanel.hpp"
#include "VelkStudio/Views/Map/MapView.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Coordination/SamplePacks/SamplePackCoordinator.hpp"

namespace velk {
namespace {

// Holds a shown 900 x 600 panel over the fixture's model with its sounds a, b and c. A test
// changes the model through its areas, settles, then reads the panel through shown(), which tells
// what should be visible, and through the widgets themselves.
class MapPanelTest : public test::SoundEditFixture {
protected:
    // The application object has to exist before any widget is made, and the environment before
    // the panel that is built on it.
    void SetUp() override {
        test::offscreenApplication();
        SoundEditFixture::SetUp();
        environment = std::make_unique<AppEnvironment>(test::environmentOf(model()));
        panel = std::make_unique<MapPanel>(*environment, library.queue, nullptr, MapPanel::Backend::painter);
        panel->resize(900, 600);
        panel->show();
    }
    // The panel is built on the environment and the library's queue, so it goes while both still
    // exist.
    void TearDown() override { panel.reset(); }

    // Gives the model a finished map without running an analysis. The same three dots come back on
    // each call, so a test can drop the snapshot and show it again.
    void showSnapshot() {
        auto analysis = std::make_shared<AnalysisSnapshot>();
        // Two numbers for each sound, in the order of the ids: a has (0, 1), b has (1, 0), c has
        // (1, 1). This order also gives the rows that setHoverRow takes, so row 1 is b.
        analysis->index = VectorIndex({a, b, c}, std::vector<float>{0, 1, 1, 0, 1, 1}, 2);
        analysis->clusters = {0, 1, 1};
        // Flat x, y pairs in the same row order: a at (0, 0), b at (4, 0), c at (4, 2).
        analysis->xy = {0, 0, 4, 0, 4, 2};
        area<LibraryOpeningCoordinator>(model()).setSnapshot(analysis);
        // The visible count is set by hand and does not follow from the snapshot. At zero the
        // controls and the legend would stay hidden.
        soundMap().setMapVisibleCount(3);
        settle();
    }
    // Lets the changes just made to the model reach the panel before a test reads it.
    void settle() { library.settle(); }
    // Sets the phase alone, so the panel can be seen in its indexing state without asking for a
    // scan.
    void setIndexing(bool on) {
        area<IndexingState>(model()).modifySchedule([on](IndexingSchedule& schedule) {
            schedule.phase = on ? IndexingSchedule::Phase::indexing : IndexingSchedule::Phase::idle;
        });
        settle();
    }
    MapCoordinator& soundMap() { return area<MapCoordinator>(model()); }
    SelectionState& selection() { return area<SelectionState>(model()); }

    std::unique_ptr<AppEnvironment> environment;
    std::unique_ptr<MapPanel> panel;
};

// Without a snapshot the placeholder's text and spinner follow the indexing phase; with one the
// map takes its place, whatever the phase.
TEST_F(MapPanelTest, ThePlaceholderSaysWhenTheMapComes) {
    area<LibraryOpeningCoordinator>(model()).setSnapshot(nullptr);
    setIndexing(false);
    MapPanel::Shown shown = panel->shown();
    EXPECT_FALSE(shown.map);
    EXPECT_EQ(shown.placeholder, "The map appears after samples are indexed.");
    EXPECT_FALSE(shown.spinner);
    EXPECT_FALSE(shown.controls);
    EXPECT_FALSE(shown.banner);
    EXPECT_EQ(panel->map(), nullptr);

    setIndexing(true);
    shown = panel->shown();
    EXPECT_EQ(shown.placeholder, "Building the map once indexing finishes\u2026");
    EXPECT_TRUE(shown.spinner);

    // The phase is still indexing here: a snapshot is enough for the map to show.
    showSnapshot();
    EXPECT_TRUE(panel->shown().map);
    ASSERT_NE(panel->map(), nullptr);
    EXPECT_TRUE(panel->placeholder()->isHidden());
    EXPECT_EQ(panel->map()->core().pointCount(), 3);

    // The view goes with the snapshot; a new one gets everything.
    area<LibraryOpeningCoordinator>(model()).setSnapshot(nullptr);
    settle();
    EXPECT_EQ(panel->map(), nullptr);
    EXPECT_FALSE(panel->placeholder()->isHidden());
    showSnapshot();
    ASSERT_NE(panel->map(), nullptr);
    EXPECT_EQ(panel->map()->core().pointCount(), 3);
}

// The view opens the graphics driver: a hidden panel makes it only when it
// shows or when the view is asked for (the window asks once its start is
// over), with the snapshot there before or after; hidden again, it keeps it.
TEST_F(MapPanelTest, AHiddenPanelMakesTheViewWhenItShowsOrIsAskedTo) {
    // One way to get a view: whether the snapshot comes before the request, and the call that
    // makes the request. The lambdas capture nothing, so a plain function pointer holds them, and
    // the panel is passed in because each round makes a new one.
    struct Road {
        const char* name;
        bool snapshotFirst;
        void (*bring)(MapPanel&);
    };
    const Road roads[] = {
        {"shown", true, [](MapPanel& panel) { panel.show(); }},
        {"asked for", true, [](MapPanel& panel) { panel.prepareView(); }},
        {"asked for before the snapshot", false, [](MapPanel& panel) { panel.prepareView(); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // Replaces the panel of the round before. Unlike the one from SetUp it is not shown, which
        // is the state this test is about.
        panel = std::make_unique<MapPanel>(*environment, library.queue, nullptr, MapPanel::Backend::painter);
        panel->resize(900, 600);
        // The model outlives the panels and would hand the new one the snapshot of the round
        // before.
        area<LibraryOpeningCoordinator>(model()).setSnapshot(nullptr);
        settle();
        if (road.snapshotFirst) {
            showSnapshot();
            // shown() already reports a map while the view itself is not made: what should be
            // visible and which widgets exist are two separate things.
            EXPECT_TRUE(panel->shown().map);
            EXPECT_EQ(panel->map(), nullptr) << "hidden and not asked for";
        }
        road.bring(*panel);
        settle();
        // The request made without a snapshot is remembered: the view appears once the snapshot
        // arrives, though the panel is still hidden.
        if (!road.snapshotFirst) {
            EXPECT_EQ(panel->map(), nullptr) << "no snapshot yet";
            showSnapshot();
        }
        ASSERT_NE(panel->map(), nullptr);
        EXPECT_EQ(panel->map()->core().pointCount(), 3);
        // The view is a child filling the whole panel, so its geometry in the panel's coordinates
        // equals the panel's own rectangle.
        EXPECT_EQ(panel->map()->widget()->geometry(), panel->rect());

        // The pointer is compared after hiding, to tell a kept view from one that was dropped and
        // made again.
        MapView* made = panel->map();
        panel->hide();
        settle();
        EXPECT_EQ(panel->map(), made);
    }
}

TEST_F(MapPanelTest, NoVisibleDotHidesControlsAndLegendButKeepsMapCaptionAndBanner) {
    showSnapshot();
    // A selected sound by itself brings no banner while all three dots are visible.
    selection().setSelectedID(b);
    settle();
    MapPanel::Shown shown = panel->shown();
    EXPECT_TRUE(shown.controls);
    EXPECT_TRUE(shown.legend);
    EXPECT_FALSE(shown.banner);

    // With no dot left there is nothing to group or colour, so controls and legend go. The map
    // stays, and the banner explains the empty picture with the count it was given.
    soundMap().setMapVisibleCount(0);
    // Row 0 is a. The caption follows the hovered row and does not ask whether its dot is visible.
    area<PlaybackCoordinator>(model()).setHoverRow(0);
    settle();
    shown = panel->shown();
    EXPECT_TRUE(shown.map);
    EXPECT_FALSE(shown.controls);
    EXPECT_FALSE(shown.legend);
    ASSERT_TRUE(shown.banner);
    EXPECT_EQ(shown.banner->phrase, "0 samples match this filter");
    ASSERT_TRUE(shown.caption);
    EXPECT_EQ(shown.caption->name, "a");
}

TEST_F(MapPanelTest, TheCaptionLetsThePointerThroughAndKeepsItsHeight) {
    showSnapshot();
    area<PlaybackCoordinator>(model()).setHoverRow(1);
    settle();
    HoverCaption& caption = panel->caption();
    // Without this attribute the caption would take the mouse events meant for the map beneath it.
    EXPECT_TRUE(caption.widget()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(caption.widget()->isHidden());
    EXPECT_EQ(caption.nameLabel()->text(), QStringLiteral("b"));
    // At the top of its folder: a blank second line.
    EXPECT_EQ(caption.folderLabel()->text(), QStringLiteral(" "));
    // No hovered row hides the caption widget as a whole.
    area<PlaybackCoordinator>(model()).setHoverRow(std::nullopt);
    settle();
    EXPECT_TRUE(caption.widget()->isHidden());
}

// Follows the controls both ways: what they show comes from the model, and each click is checked
// in the model area it writes. The steps build on each other, so the category mode chosen midway
// still holds at the end.
TEST_F(MapPanelTest, TheControlsAndTheirSettings) {
    showSnapshot();
    MapControls& controls = panel->controls();
    EXPECT_EQ(controls.shown().title, "Map Settings");
    EXPECT_EQ(controls.stepper()->minimum(), 2);
    EXPECT_EQ(controls.stepper()->maximum(), 24);
    EXPECT_EQ(controls.stepper()->value(), soundMap().clusterCount());
    // The count shows once, in the stepper: the label beside it read
    // "Group into 12" before the stepper's own 12.
    EXPECT_EQ((controls.groupLabel()->text() + ' ' + controls.stepper()->text()).toStdString(),
              "Group into " + std::to_string(soundMap().clusterCount()));
    EXPECT_EQ(controls.settingsButton()->toolTip(), QStringLiteral("Group count, colors, axes and Rebuild Map"));

    // Each switch writes the model; a value the model has already is not written again.
    auto& playing = area<PlaybackCoordinator>(model());
    int writes = 0;
    // Read first, so the two clicks are checked against the starting value whatever the default
    // is: once to its opposite, once back.
    const bool start = playing.hoverPlay();
    Observation watch;
    // Called before each step to put a new observation in place of the last. The tracked function
    // reads hoverPlay, which is what ties the count to that value.
    auto follow = [&] {
        watch = Observation::track([&] { (void)playing.hoverPlay(); }, [&] { ++writes; });
    };
    follow();
    controls.hoverToggle()->click();
    EXPECT_EQ(playing.hoverPlay(), !start);
    follow();
    controls.hoverToggle()->click();
    EXPECT_EQ(playing.hoverPlay(), start);
    EXPECT_EQ(writes, 2);
    follow();
    // Sends the signal with the value the model already holds, which a click could not do, since a
    // click flips the box. The count stays at 2, so the handler compares before it writes.
    Q_EMIT controls.hoverToggle()->toggled(start);
    EXPECT_EQ(writes, 2);

    controls.openSettings();
    // Indexing blocks only the rebuild button. The popover stays open meanwhile, and the button
    // comes back when the phase is idle again.
    setIndexing(true);
    EXPECT_FALSE(controls.rebuildButton()->isEnabled());
    setIndexing(false);
    EXPECT_TRUE(controls.popover()->isVisible());
    EXPECT_TRUE(controls.rebuildButton()->isEnabled());

    // The choice reaches the model, and the title of the controls changes from "Map Settings" to
    // the name of the mode.
    controls.colorChoice(MapColorMode::category)->click();
    settle();
    EXPECT_EQ(area<MapState>(model()).colorMode(), MapColorMode::category);
    EXPECT_EQ(panel->shown().controls->title, "Category");
    EXPECT_TRUE(controls.colorChoice(MapColorMode::category)->isChecked());
    EXPECT_EQ(controls.layoutButton()->text(), QStringLiteral("Layout: similarity"));

    // "By similarity" at similarity and the mode already chosen change nothing.
    auto& mapState = area<MapState>(model());
    int changes = 0;
    // Both values are read inside the tracked function, so a write to either would raise the
    // count. It has to stay at 0 through the two clicks below.
    const Observation settings = Observation::track(
        [&] {
            (void)mapState.axes();
            (void)mapState.colorMode();
        },
        [&] { ++changes; });
    const QList<QAction*> layoutItems = controls.layoutButton()->menu()->actions();
    ASSERT_FALSE(layoutItems.isEmpty());
    EXPECT_EQ(layoutItems[0]->text(), QStringLiteral("By similarity"));
    layoutItems[0]->trigger();
    controls.colorChoice(MapColorMode::category)->click();
    EXPECT_EQ(changes, 0);
    // No axes stands for the layout by similarity.
    EXPECT_FALSE(mapState.axes());

    // The group count is set in the interface's font, not a fixed-width one,
    // and rebuilding closes the settings so the new layout can be seen.
    EXPECT_EQ(controls.groupLabel()->font().family(), controls.rebuildButton()->font().family());
    EXPECT_FALSE(QFontInfo(controls.groupLabel()->font()).fixedPitch());
    controls.rebuildButton()->click();
    EXPECT_FALSE(controls.popover()->isVisible());
}

// The list is as high as its rows until they need more than 190 points; from there its height
// stays at 190 while contentHeight() goes on growing.
TEST_F(MapPanelTest, TheLegendListGrowsUpTo190PointsThenScrolls) {
    showSnapshot();
    std::vector<ClusterInfo> few{{0, 1, "Kicks", "Short"}, {1, 2, "Pads", "Long"}};
    soundMap().setClusterInfo(few);
    settle();
    ClusterLegend& legend = panel->legend();
    ASSERT_NE(legend.list(), nullptr);
    EXPECT_EQ(legend.list()->height(), legend.contentHeight());
    EXPECT_LT(legend.contentHeight(), 190);
    EXPECT_LE(legend.widget()->width(), 300);

    // As many groups as the stepper allows at most, with labels too long for the legend, so the
    // height limit and the width limit of 300 are both tried.
    std::vector<ClusterInfo> many;
    for (int i = 0; i < 24; ++i)
        many.push_back({i, i + 1, "A long cluster label that does not fit in the legend " + std::to_string(i), ""});
    soundMap().setClusterInfo(many);
    soundMap().setMapFiltered(true);
    settle();
    // The list is asked for again after each change, since new rows may come with a new list.
    ASSERT_NE(legend.list(), nullptr);
    // Rows made anew on a shown panel are shown too.
    EXPECT_TRUE(legend.list()->isVisible());
    EXPECT_GT(legend.widget()->height(), 0);
    EXPECT_GT(legend.contentHeight(), 190);
    EXPECT_EQ(legend.list()->height(), 190);
    EXPECT_LE(legend.widget()->width(), 300);
    EXPECT_TRUE(legend.shown().filtered);
    EXPECT_EQ(legend.shown().rows.size(), 24u);

    // A cluster row's help is its detail.
    soundMap().setClusterInfo(few);
    settle();
    // Only widgets with a tool tip are gathered, so the result also shows that nothing else in the
    // list carries one.
    QStringList helps;
    for (QWidget* row : legend.list()->widget()->findChildren<QWidget*>())
        if (!row->toolTip().isEmpty()) helps << row->toolTip();
    EXPECT_EQ(helps, (QStringList{QStringLiteral("Short"), QStringLiteral("Long")}));

    // A colouring's rows: counts in a 30-point column at its trailing edge.
    MapColoring coloring;
    coloring.palette = MapColoring::paletteFor(MapColorMode::kind);
    coloring.legend = {{0, "Loops", 1}, {1, "One-shots", 1234}};
    coloring.filtered = true;
    // A colouring takes over the legend from the groups, whose infos are still set in the model.
    soundMap().setMapColoring(coloring);
    settle();
    EXPECT_EQ(legend.shown().form, MapPanelValues::LegendForm::categorical);
    // Counts the labels that were really checked. Without it the loop would pass if no label held
    // "1" or "1234".
    int counts = 0;
    for (QLabel* label : legend.list()->widget()->findChildren<QLabel*>()) {
        if (label->text() != QStringLiteral("1") && label->text() != QStringLiteral("1234")) continue;
        ++counts;
        EXPECT_EQ(label->width(), 30);
        EXPECT_TRUE(label->alignment() & Qt::AlignRight);
    }
    EXPECT_EQ(counts, 2);
}

// A rebuilt map (new positions, the same dots) is fitted anew and drawn with
// dots of the fitted size, not the renderer's stand-in size.
TEST_F(MapPanelTest, ARebuiltMapKeepsItsDotSize) {
    showSnapshot();
    // This reference is kept through both rebuilds, which holds only while the panel keeps its
    // view. The address check in the loop comes before the reference is read again.
    MapViewCore& core = panel->map()->core();
    const float fitted = core.uniforms().pointSize;
    // Five view points in device pixels: 5 at a pixel ratio of 1, 10 at a ratio of 2.
    EXPECT_FLOAT_EQ(fitted, 5 * panel->devicePixelRatioF());
    for (int rebuild = 0; rebuild < 2; ++rebuild) {
        auto analysis = std::make_shared<AnalysisSnapshot>();
        analysis->index = VectorIndex({a, b, c}, std::vector<float>{0, 1, 1, 0, 1, 1}, 2);
        analysis->clusters = {0, 1, 1};
        // Only b moves, to x = 40 and then to x = 80. The map grows from 4 wide to 40 and 80, so
        // the fit has to change each time while the dot size must not.
        analysis->xy = {0, 0, 40.0f * static_cast<float>(rebuild + 1), 0, 4, 2};
        area<LibraryOpeningCoordinator>(model()).setSnapshot(analysis);
        area<IndexingCoordinator>(model()).afterSnapshotChange(true);
        settle();
        ASSERT_EQ(&panel->map()->core(), &core) << "the same view shows the new map";
        EXPECT_FLOAT_EQ(core.scale(), core.fitScale());
        EXPECT_FLOAT_EQ(core.uniforms().pointSize, fitted) << "rebuild " << rebuild;
    }
}

// The panel hands the view the boxes of the panels that stay over the map:
// the fitted dots lie clear of the controls strip and the legend, at the
// panel's first size and after a resize.
TEST_F(MapPanelTest, TheFittedDotsLieClearOfTheControlsAndTheLegend) {
    showSnapshot();
    ASSERT_NE(panel->map(), nullptr);
    ASSERT_FALSE(panel->controls().widget()->isHidden());
    const MapViewCore& core = panel->map()->core();
    // The positions from showSnapshot() again, since the dots are placed by hand below. The two
    // have to stay the same.
    const std::vector<float> xy{0, 0, 4, 0, 4, 2};
    // The first size is the one from SetUp; the others make the panel narrower, then lower.
    for (const QSize size : {QSize(900, 600), QSize(600, 600), QSize(700, 420)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        panel->resize(size);
        settle();
        // The fitted box says where the dots are only while the view is at its fit, so this is
        // checked first.
        ASSERT_FLOAT_EQ(core.scale(), core.fitScale());
        const MapViewBox fitted = core.fittedBox();
        for (QWidget* overlay : {static_cast<QWidget*>(panel->controls().widget()),
                                 static_cast<QWidget*>(panel->legend().widget())}) {
            // A hidden overlay covers nothing and its box does not count.
            if (overlay->isHidden()) continue;
            const QRect r = overlay->geometry();
            // Widget coordinates count y downwards, the view's upwards, so the box is turned over.
            // In a panel 600 high, an overlay 40 high starting at y = 10 reaches from 550 to 590
            // in the view.
            const float top = static_cast<float>(size.height() - r.top()), bottom = top - static_cast<float>(r.height());
            // Two boxes are clear of each other when one lies wholly to the left, right, below or
            // above the other. Touching edges count as clear.
            EXPECT_TRUE(fitted.maxX <= r.left() || fitted.minX >= r.left() + r.width() || fitted.maxY <= bottom ||
                        fitted.minY >= top)
                << overlay->objectName().toStdString();
            for (std::size_t i = 0; i < xy.size(); i += 2) {
                // The map's centre lies in the middle of the panel: at a width of 900 a dot at the
                // centre has x = 450, and one that is 2 map units to its right lies 2 times the
                // scale further on.
                const float x = (xy[i] - core.center()[0]) * core.scale() + static_cast<float>(size.width()) / 2;
                const float y = (xy[i + 1] - core.center()[1]) * core.scale() + static_cast<float>(size.height()) / 2;
                EXPECT_FALSE(x > r.left() && x < r.left() + r.width() && y > bottom && y < top) << "dot " << i / 2;
            }
        }
    }
}

// Every row of a legend, long or short, lies inside the legend's box, with
// the scroll bar beside the rows rather than over them.
TEST_F(MapPanelTest, EveryLegendRowFitsInsideItsBox) {
    showSnapshot();
    ClusterLegend& legend = panel->legend();
    // Takes the legend's list anew on each call. An ASSERT in a lambda ends the lambda only, so a
    // missing list fails the test while the later cases still run.
    const auto rowsFit = [&](const std::string& what) {
        QScrollArea* list = legend.list();
        ASSERT_NE(list, nullptr) << what;
        const QRect box = legend.widget()->rect();
        // The viewport's width leaves out a scroll bar that stands beside the rows, so a label
        // within it cannot lie under the bar.
        const int room = list->viewport()->width();
        for (QLabel* label : list->widget()->findChildren<QLabel*>()) {
            // The label's right edge in the coordinates of the list's content, where labels nested
            // in rows can be compared with the viewport's width.
            const QPoint right = label->mapTo(list->widget(), QPoint(label->width(), 0));
            EXPECT_LE(right.x(), room) << what << ": " << label->text().toStdString();
            // A label narrower than its size hint would have its text cut off, so fitting in the
            // box alone is not enough.
            EXPECT_GE(label->width(), label->sizeHint().width()) << what << ": " << label->text().toStdString();
        }
        const QRect inBox(list->mapTo(legend.widget(), QPoint(0, 0)), list->size());
        EXPECT_TRUE(box.contains(inBox)) << what;
    };
    // A short list and a long one, so the rows are measured with few entries and with many.
    for (const int categories : {3, 30}) {
        MapColoring coloring;
        coloring.palette = MapColoring::paletteFor(MapColorMode::category);
        for (int i = 0; i < categories; ++i)
            coloring.legend.push_back({i, "Category with a longer name " + std::to_string(i), 1000 + i});
        soundMap().setMapColoring(coloring);
        settle();
        rowsFit(std::to_string(categories) + " categories");
    }
    std::vector<ClusterInfo> groups;
    for (int i = 0; i < 24; ++i) groups.push_back({i, 100 + i, "Hi-hat \u00B7 Bright " + std::to_string(i), ""});
    // The colouring goes first; while one is set the legend shows its categories and not the
    // groups.
    soundMap().setMapColoring(std::nullopt);
    soundMap().setClusterInfo(groups);
    settle();
    rowsFit("24 groups");
}

// Checks the banner from the model to the buttons and back: a filter brings it up, its buttons
// match the actions in shown(), and a click changes the filter in LibraryState.
TEST_F(MapPanelTest, TheBannerOffersTheEmptyListsActions) {
    showSnapshot();
    // The number in the phrase is this count. It is set by the test and not worked out from the
    // loop filter below.
    soundMap().setMapVisibleCount(2);
    auto& library_ = area<LibraryState>(model());
    DescriptorFilter filter;
    filter.setKind(DescriptorFilter::Kind::loop);
    library_.setDescriptorFilter(filter);
    settle();
    const auto shown = panel->shown().banner;
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->phrase, "2 samples match this filter");
    ASSERT_FALSE(shown->actions.empty());
    const auto buttons = panel->banner().buttons();
    ASSERT_EQ(buttons.size(), shown->actions.size());
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->text().toStdString(), shown->actions[i]);
        EXPECT_TRUE(buttons[i]->isVisible());
    }
    // Found by its text, so the test does not depend on where the button stands in the row.
    QPushButton* clear = nullptr;
    for (QPushButton* button : buttons)
        if (button->text() == QStringLiteral("Clear Filters")) clear = button;
    ASSERT_NE(clear, nullptr);
    clear->click();
    settle();
    EXPECT_FALSE(library_.descriptorFilterIsActive());

    // With the filter gone and all three dots visible there is nothing to report, and the banner
    // leaves.
    soundMap().setMapVisibleCount(3);
    settle();
    EXPECT_FALSE(panel->shown().banner);
}

// Runs the bar's actions on one selection, one after the other. Copying, tagging, marking as
// favourite and seeding a collection leave the selection alone; hiding and clearing empty it, and
// so they come last.
TEST_F(MapPanelTest, TheSelectionBarActsOnTheLassoSelection) {
    showSnapshot();
    EXPECT_FALSE(panel->shown().selectionBar);
    selection().setMapSelection({a, c});
    settle();
    EXPECT_EQ(panel->shown().selectionBar, 2);
    MapSelectionBar& bar = panel->selectionBar();
    EXPECT_EQ(bar.countLabel()->text(), QStringLiteral("2 selected"));
    EXPECT_EQ(bar.clearButton()->accessibleName(), QStringLiteral("Clear Selection"));
    EXPECT_EQ(bar.clearButton()->toolTip(), QStringLiteral("Clear the map selection"));

    bar.copyButton()->click();
    auto& exports = area<SamplePackCoordinator>(model());
    // The export gets the ids of the lasso selection, a and c, without b.
    EXPECT_EQ(exports.exportIDs(), (std::vector<std::int64_t>{a, c}));
    EXPECT_TRUE(exports.showExport());

    bar.tagButton()->click();
    EXPECT_EQ(area<EditorState>(model()).tagPromptTargets(), (std::vector<std::int64_t>{a, c}));
    bar.favoriteButton()->click();
    settle();
    EXPECT_EQ(selection().mapSelectionIDs(), (std::vector<std::int64_t>{a, c}));

    // No collections: only "New Collection…", which seeds the prompt.
    bar.fillCollectionMenu();
    const QList<QAction*> items = bar.collectionButton()->menu()->actions();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), QStringLiteral("New Collection\u2026"));
    items[0]->trigger();
    EXPECT_EQ(area<CollectionsState>(model()).newCollectionSeed(), (std::vector<std::int64_t>{a, c}));

    // Hiding marks the sounds' records and also empties the selection, which takes the bar away.
    bar.hideButton()->click();
    settle();
    EXPECT_TRUE(selection().mapSelectionIDs().empty());
    EXPECT_TRUE(record(a).hidden);
    EXPECT_FALSE(panel->shown().selectionBar);
    EXPECT_TRUE(bar.widget()->isHidden());

    // Needs a new selection, as hiding has just emptied the last one; b was not hidden.
    selection().setMapSelection({b});
    settle();
    bar.clearButton()->click();
    settle();
    EXPECT_TRUE(selection().mapSelectionIDs().empty());
    EXPECT_FALSE(panel->shown().selectionBar);
}

TEST_F(MapPanelTest, FloatingPanelsTurnOpaqueWithLessTransparencyOrMoreContrast) {
    showSnapshot();
    // Caption, banner and selection bar have nothing to show here, yet they have to take the
    // setting too, so that they are right when they appear.
    const std::vector<PanelSurface*> surfaces{panel->controls().widget(), panel->legend().widget(),
                                              panel->caption().widget(), panel->banner().widget(),
                                              panel->selectionBar().widget()};
    for (PanelSurface* surface : surfaces) EXPECT_FALSE(surface->isOpaque());
    // Each preference is set without the other: either one is enough to make the surfaces opaque.
    for (const AccessibilityPreferences preferences :
         {AccessibilityPreferences{.reduceTransparency = true}, AccessibilityPreferences{.increaseContrast = true}}) {
        panel->setAccessibility(preferences);
        for (PanelSurface* surface : surfaces) EXPECT_TRUE(surface->isOpaque()) << surface->objectName().toStdString();
    }
}

TEST_F(MapPanelTest, AddToCollectionListsEveryCollectionThenADividerAndNewCollection) {
    showSnapshot();
    auto& collections = area<CollectionsCoordinator>(model());
    collections.createCollection("Drums & Co", {}, std::nullopt);
    settle();
    // Only one collection exists at this point, so the first record is it. Its id becomes the
    // parent of the second one.
    const std::int64_t drums = area<CollectionsState>(model()).records().front().id;
    collections.createCollection("Kicks", {}, drums);
    settle();
    selection().setMapSelection({a, c});
    settle();
    MapSelectionBar& bar = panel->selectionBar();
    bar.fillCollectionMenu();
    const QList<QAction*> items = bar.collectionButton()->menu()->actions();
    // Two collections, the divider and "New Collection…". The nested collection is listed by its
    // path, with its parent's name in front.
    ASSERT_EQ(items.size(), 4);
    // "&" from data shows as itself.
    EXPECT_EQ(items[0]->text(), QStringLiteral("Drums && Co"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Drums && Co \u203A Kicks"));
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text(), QStringLiteral("New Collection\u2026"));
    items[0]->trigger();
    settle();
    // Asks the store and not the state, so the click is known to have reached the library's saved
    // data.
    EXPECT_EQ(area<AppServices>(model()).store->collections().collectionMembers(drums), (std::vector<std::int64_t>{a, c}));
}

}  // namespace
}  // namespace velk
