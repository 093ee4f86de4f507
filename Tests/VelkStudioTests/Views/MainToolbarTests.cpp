// The main toolbar's widgets on the offscreen platform: the layout by width,
// the toggles and the "View Options" menu, the search field's edits, texts
// and focus, the project popover, the volume button and its panel.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "../App/AnimationClock.hpp"
#include "../App/OffscreenApp.hpp"
#include "../Coordination/ModelFixture.hpp"
#include "../Coordination/ModelRoot.hpp"
#include "VelkCore/Features/Library/List/Filtering/ExampleQuery.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Views/MainToolbar.hpp"
#include "VelkStudio/Coordination/Toolbar/ToolbarCoordinator.hpp"
#include "VelkStudio/Coordination/Window/WindowCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"

namespace velk {
namespace {

using ID = SecondaryControlID;

class MainToolbarTest : public test::ModelFixture {
protected:
    MainToolbarTest() {
        test::offscreenApplication();
        window = std::make_unique<QWidget>();
        window->resize(1500, 600);
        // First in the focus chain, so the window's own first focus lands here.
        other = new QLineEdit(window.get());
        other->setGeometry(0, 300, 200, 30);
        toolbar = new MainToolbar(test::environmentOf(*model), queue, window.get());
        toolbar->setGeometry(0, 0, 1400, 44);
    }
    ~MainToolbarTest() override { window.reset(); }

    void showWindow() {
        window->show();
        QApplication::processEvents();
        settle();
    }
    void settle() {
        queue.runPending();
        toolbar->renderNow();
    }
    void mouse(QEvent::Type type, QWidget* on, QPoint local) {
        const QPoint global = on->mapToGlobal(local);
        QMouseEvent event(type, local, global, Qt::LeftButton,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(on, &event);
    }

    std::shared_ptr<AppModel> model = make();
    std::unique_ptr<QWidget> window;
    QLineEdit* other = nullptr;
    MainToolbar* toolbar = nullptr;
};

TEST_F(MainToolbarTest, TheTogglesStandFrom1400AndFoldIntoTheMenuBelow) {
    showWindow();
    EXPECT_EQ(toolbar->shown().layout.kind, ToolbarLayout::Kind::grouped);
    EXPECT_TRUE(toolbar->toggle(ID::effects)->isVisible());
    EXPECT_FALSE(toolbar->viewOptionsButton()->isVisible());

    toolbar->resize(1399, 44);
    QApplication::processEvents();
    settle();
    EXPECT_EQ(toolbar->shown().layout.kind, ToolbarLayout::Kind::menu);
    EXPECT_FALSE(toolbar->toggle(ID::effects)->isVisible());
    EXPECT_TRUE(toolbar->viewOptionsButton()->isVisible());

    // The search field keeps its width at any column width.
    for (const int width : {300, 2000}) {
        toolbar->resize(width, 44);
        QApplication::processEvents();
        settle();
        EXPECT_EQ(toolbar->searchField()->width(), 240) << width;
        EXPECT_EQ(toolbar->shown().searchWidth, 240);
    }
}

TEST_F(MainToolbarTest, TogglesAndMenuRowsFollowAndChangeTheModel) {
    showWindow();
    toolbar->toggle(ID::drumMachine)->click();
    EXPECT_TRUE(area<DrumState>(*model).isOpen());
    settle();
    EXPECT_TRUE(toolbar->toggle(ID::drumMachine)->isChecked());

    QMenu* menu = toolbar->viewOptionsMenu();
    QStringList texts;
    for (QAction* row : menu->actions()) {
        texts << row->text();
        // Display text only: the menu bar owns the keys.
        EXPECT_TRUE(row->shortcut().isEmpty());
    }
    EXPECT_EQ(texts, (QStringList{"Sample Editor\tCtrl+Shift+S", "Effects", "Melody\tCtrl+Shift+M",
                                  "Drum Machine\tCtrl+Shift+D", "Match Loudness", "Autoplay"}));
    EXPECT_TRUE(menu->actions()[3]->isChecked());
    menu->actions()[5]->trigger();
    EXPECT_FALSE(area<PlaybackCoordinator>(*model).autoplay());

    // A drawer opened elsewhere shows at the next turn.
    area<ToolbarCoordinator>(*model).setMelodyOpen(true);
    settle();
    EXPECT_TRUE(toolbar->toggle(ID::melody)->isChecked());
    EXPECT_TRUE(menu->actions()[2]->isChecked());

    effects->phase = EffectsControls::Activity::choosingBounceTarget;
    settle();
    EXPECT_FALSE(toolbar->toggle(ID::effects)->isEnabled());
    EXPECT_FALSE(menu->actions()[1]->isEnabled());
    EXPECT_TRUE(toolbar->toggle(ID::sampleEditor)->isEnabled());
}

TEST_F(MainToolbarTest, TheInspectorToggleShowsOnlyWhileTheInspectorFloats) {
    showWindow();
    EXPECT_FALSE(toolbar->inspectorToggle()->isVisible());
    InspectorLayout layout(true, true);
    layout.windowWidthChanged(1000);
    auto& window = area<WindowCoordinator>(*model);
    window.setInspectorLayout(layout);
    settle();
    ASSERT_TRUE(window.inspectorLayout().isFloating());
    EXPECT_TRUE(toolbar->inspectorToggle()->isVisible());
    EXPECT_EQ(toolbar->inspectorToggle()->toolTip(), "Hide the inspector");
    toolbar->inspectorToggle()->click();
    EXPECT_FALSE(window.inspectorLayout().isShown());
}

TEST_F(MainToolbarTest, TheSearchFieldPassesWholeEditsAndFollowsTheModel) {
    showWindow();
    QLineEdit* field = window->findChild<QLineEdit*>(QStringLiteral("toolbarSearchField"));
    ASSERT_EQ(field, toolbar->searchField());
    QTest::keyClicks(field, "ra");
    auto& libraryState = area<LibraryState>(*model);
    EXPECT_EQ(libraryState.searchTextValue(), "ra");

    // The same text back leaves the insertion point alone.
    field->setCursorPosition(1);
    settle();
    EXPECT_EQ(field->cursorPosition(), 1);

    // A search by example reads as an empty field.
    libraryState.modifySearch(
        [](SearchMode& search) { search.startExample(ExampleQuery("Rain.wav", {}, {}, std::nullopt, std::nullopt)); });
    settle();
    EXPECT_EQ(field->text(), "");

    EXPECT_EQ(field->placeholderText(), "Search by name");
    libraryState.setTextSearchAvailable(true);
    settle();
    EXPECT_EQ(toolbar->searchField(), field);
    EXPECT_EQ(field->placeholderText(), "Search or describe a sound");
    libraryState.setSearchCaptions({"light rain"});
    settle();
    EXPECT_EQ(field->accessibleName().toStdString(), "Search. Also searched for \u201Clight rain\u201D.");
}

TEST_F(MainToolbarTest, TheSearchFieldShowsTheCaptionWritingAndWrapsItsHelp) {
    showWindow();
    QLineEdit* field = toolbar->searchField();
    auto writing = [&] {
        for (QAction* action : field->actions())
            if (action->toolTip().startsWith(QStringLiteral("Writing captions"))) return action->isVisible();
        return false;
    };
    auto& search = area<SearchCoordinator>(*model);
    EXPECT_FALSE(writing());
    search.setCaptionNote(SearchCoordinator::CaptionNote::writing);
    settle();
    EXPECT_TRUE(writing());
    search.setCaptionNote(SearchCoordinator::CaptionNote::nothingAdded);
    settle();
    EXPECT_FALSE(writing());
    EXPECT_TRUE(field->toolTip().contains(QStringLiteral("found nothing to add")));
    // Rich text, so Qt wraps a long list of captions within the screen.
    area<LibraryState>(*model).setSearchCaptions(
            {"dry snare with a short tail", "tight hip hop snare crack", "crisp boom bap snare", "snappy dry rim"});
    settle();
    EXPECT_TRUE(Qt::mightBeRichText(field->toolTip()));
    EXPECT_TRUE(field->toolTip().contains(QStringLiteral("crisp boom bap snare")));
}

// The clear button comes with the first text, typed or set by the model (a
// search kept from before); an empty field has none to show.
TEST_F(MainToolbarTest, TheClearButtonComesWithTheFirstText) {
    showWindow();
    const std::pair<const char*, std::function<void(QLineEdit&)>> roads[] = {
        {"set by the model",
         [&](QLineEdit&) {
             area<LibraryState>(*model).modifySearch([](SearchMode& search) { search.setText("rain"); });
             settle();
         }},
        {"typed",
         [](QLineEdit& field) {
             field.setFocus();
             QTest::keyClicks(&field, "s");
         }},
    };
    for (const auto& [road, bring] : roads) {
        SCOPED_TRACE(road);
        area<LibraryState>(*model).modifySearch([](SearchMode& search) { search.setText(""); });
        settle();
        auto* bar = new MainToolbar(test::environmentOf(*model), queue, window.get());
        bar->setGeometry(0, 60, 1400, 44);
        bar->show();
        QLineEdit* field = bar->searchField();
        // Qt names the clear button's action.
        const auto clear = [&] { return field->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction")); };
        bar->renderNow();
        EXPECT_EQ(clear(), nullptr) << "made for an empty field";
        bring(*field);
        bar->renderNow();
        ASSERT_FALSE(field->text().isEmpty());
        ASSERT_NE(clear(), nullptr);
        EXPECT_TRUE(clear()->isVisible());
        delete bar;
    }
}

// The clear and clock icons were seen over the end of a long description
// ("a bright shimmering cyml"): the text's end keeps clear of the trailing
// icons, with the caption clock on and off.
TEST_F(MainToolbarTest, TheSearchTextKeepsClearOfTheFieldsIcons) {
    showWindow();
    QLineEdit* field = toolbar->searchField();
    field->setFocus();
    QTest::keyClicks(field, "a bright shimmering cymbal with a long airy tail");
    auto& search = area<SearchCoordinator>(*model);
    for (const bool writing : {false, true}) {
        search.setCaptionNote(writing ? SearchCoordinator::CaptionNote::writing : SearchCoordinator::CaptionNote::none);
        settle();
        QApplication::processEvents();
        int trailingEdge = field->width();
        int icons = 0;
        for (QWidget* icon : field->findChildren<QWidget*>()) {
            if (!icon->isVisibleTo(field) || icon->geometry().isEmpty()) continue;
            ++icons;
            const QRect frame = icon->geometry();
            if (frame.center().x() > field->width() / 2) trailingEdge = std::min(trailingEdge, frame.left());
        }
        EXPECT_EQ(icons, writing ? 3 : 2) << "magnifier, clear" << (writing ? " and clock" : "");
        const auto caretAt = [&](int position) {
            field->setCursorPosition(position);
            QApplication::processEvents();
            return field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        };
        const QRect end = caretAt(static_cast<int>(field->text().size()));
        EXPECT_LE(end.right(), trailingEdge) << (writing ? "clock shown" : "clock hidden") << ": the text's end at "
                                             << end.right() << ", the first trailing icon at " << trailingEdge;
    }
}

// The same fault as the window showed it: when the clock came or went the
// field laid its icons out again but painted only their area, so the old text
// stayed under them. The caret's place is the same either way, so the test
// compares what the window's store holds (the offscreen screen grabs it
// without painting) with a whole paint of the field.
TEST_F(MainToolbarTest, TheSearchFieldPaintsWholeWhenTheClockComesOrGoes) {
    // A steady caret, so the store and a whole paint differ only by the fault.
    struct SteadyCaret {
        int flash = QApplication::cursorFlashTime();
        SteadyCaret() { QApplication::setCursorFlashTime(0); }
        ~SteadyCaret() { QApplication::setCursorFlashTime(flash); }
    } steady;
    // The clear button fades in over 160 ms once there is text: on the wall
    // clock a busy machine could paint the store and the whole field at two
    // steps of the fade. On this clock the fade ends before anything is read.
    test::AnimationClock animations;
    showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QLineEdit* field = toolbar->searchField();
    field->setFocus();
    QTest::keyClicks(field, "a bright shimmering cymbal with a long airy tail");
    animations.advance(std::chrono::seconds(1));
    const QRect place(field->mapTo(window.get(), QPoint(0, 0)), field->size());
    const auto painted = [&] {
        return window->screen()->grabWindow(window->winId()).toImage().copy(place).convertToFormat(QImage::Format_RGB32);
    };
    const auto whole = [&] { return field->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    auto& search = area<SearchCoordinator>(*model);
    for (const bool clock : {true, false}) {
        const char* const step = clock ? "clock shown" : "clock hidden";
        // From a field painted whole.
        field->update();
        ASSERT_TRUE(QTest::qWaitFor([&] { return painted() == whole(); }, 5000))
                << step << ": the store never matched a whole paint, so there is nothing to compare";
        const QImage before = painted();
        search.setCaptionNote(clock ? SearchCoordinator::CaptionNote::writing : SearchCoordinator::CaptionNote::none);
        settle();
        ASSERT_TRUE(QTest::qWaitFor([&] { return painted() != before; }, 5000)) << step << ": the clock was never painted";
        QApplication::processEvents();
        const QImage store = painted();
        const QImage fresh = whole();
        ASSERT_EQ(store.size(), fresh.size());
        int differing = 0;
        for (int y = 0; y < store.height(); ++y)
            for (int x = 0; x < store.width(); ++x) differing += store.pixel(x, y) != fresh.pixel(x, y);
        EXPECT_EQ(differing, 0) << step << ": the painted field differs from a whole paint in " << differing
                                << " pixels, the old text left under the icons";
    }
}

TEST_F(MainToolbarTest, AFocusRequestWaitsOneTurnForAWindow) {
    area<LibraryState>(*model).bumpSearchFocus();
    toolbar->renderNow();
    queue.runPending();  // not in a window yet: waits a turn of the event loop
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), toolbar->searchField());
    // The same counter again asks nothing.
    other->setFocus();
    settle();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), other);
}

TEST_F(MainToolbarTest, AFocusRequestWithoutAWindowAfterThatTurnIsDropped) {
    area<LibraryState>(*model).bumpSearchFocus();
    toolbar->renderNow();
    queue.runPending();
    QApplication::processEvents();
    window->show();
    other->setFocus();
    QApplication::processEvents();
    settle();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), other);
}

TEST_F(MainToolbarTest, TheProjectPopoverEditsTheProject) {
    showWindow();
    EXPECT_EQ(toolbar->shown().project, std::nullopt);
    EXPECT_EQ(toolbar->projectButton()->toolTip(), "Project tempo and key");
    EXPECT_EQ(toolbar->projectButton()->toolButtonStyle(), Qt::ToolButtonIconOnly);
    toolbar->projectButton()->click();
    QWidget* editor = toolbar->projectEditor();
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->width(), 290);

    auto* tempo = editor->findChild<QLineEdit*>(QStringLiteral("projectTempo"));
    auto* key = editor->findChild<QComboBox*>(QStringLiteral("projectKey"));
    QCheckBox* matchKey = nullptr;
    for (QCheckBox* box : editor->findChildren<QCheckBox*>())
        if (box->text() == "Match key of tonal sounds") matchKey = box;
    ASSERT_TRUE(tempo && key && matchKey);

    for (const auto& [text, expected] : std::vector<std::pair<QString, std::optional<double>>>{
             {"120", 120.0}, {"\u221E", 120.0}, {"-5", std::nullopt}, {"92.5", 92.5}}) {
        tempo->setText(text);
        Q_EMIT tempo->editingFinished();
        EXPECT_EQ(area<PlaybackCoordinator>(*model).project().bpm, expected) << text.toStdString();
    }
    key->setCurrentIndex(10);
    Q_EMIT key->activated(10);
    area<ToolbarCoordinator>(*model).setProjectMatchKey(true);
    settle();
    EXPECT_EQ(toolbar->shown().project, "92.5 BPM \u00B7 A");
    EXPECT_TRUE(matchKey->isEnabled());
    Q_EMIT key->activated(0);
    settle();
    EXPECT_FALSE(matchKey->isEnabled());
    EXPECT_TRUE(matchKey->isChecked());
    EXPECT_EQ(toolbar->shown().project, "92.5 BPM");
    editor->hide();
}

TEST_F(MainToolbarTest, TheVolumeButtonOpensMutesAndUnmutes) {
    showWindow();
    auto& playing = area<PlaybackCoordinator>(*model);
    playing.setVolume(0.5f);
    settle();
    QToolButton* button = toolbar->volumeButton();
    button->click();
    EXPECT_EQ(playing.volume(), 0.5f);
    QWidget* panel = toolbar->volumePanel();
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_EQ(button->toolTip(), "Mute");
    EXPECT_EQ(panel->size(), QSize(48, 160));
    // Centred under the button, 12 below it.
    const QPoint under = button->mapTo(window.get(), QPoint(button->width() / 2, button->height()));
    EXPECT_LE(std::abs(panel->geometry().center().x() - under.x()), 1);
    EXPECT_EQ(panel->y(), under.y() + 12);

    button->click();
    EXPECT_EQ(playing.volume(), 0.0f);
    EXPECT_EQ(toolbar->shown().volumeSymbol, "speaker.slash.fill");
    EXPECT_EQ(button->toolTip(), "Unmute");
    button->click();
    EXPECT_EQ(playing.volume(), 0.5f);

    // Dragged down to nothing with nothing remembered.
    auto* slider = panel->findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    slider->setValue(0);
    EXPECT_EQ(playing.volume(), 0.0f);
    button->click();
    EXPECT_FLOAT_EQ(playing.volume(), 0.9f);
    settle();
    EXPECT_EQ(slider->value(), 900);
    EXPECT_EQ(button->accessibleDescription(), "90 percent");
}

TEST_F(MainToolbarTest, ThePanelClosesOnLeavingAnOutsidePressOrDeactivation) {
    showWindow();
    QToolButton* button = toolbar->volumeButton();
    const auto open = [&] {
        button->click();
        ASSERT_TRUE(toolbar->volumePanel()->isVisible());
        ASSERT_TRUE(toolbar->volumeState().sliderShown);
    };
    open();
    // Down from the button into the panel, through the gap: still open.
    QWidget* panel = toolbar->volumePanel();
    mouse(QEvent::MouseMove, button, QPoint(button->width() / 2, button->height() + 6));
    mouse(QEvent::MouseMove, panel, QPoint(24, 80));
    EXPECT_TRUE(panel->isVisible());
    mouse(QEvent::MouseMove, panel, QPoint(200, 80));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(toolbar->volumeState().sliderShown);

    open();
    mouse(QEvent::MouseButtonPress, window.get(), QPoint(5, 500));
    EXPECT_FALSE(panel->isVisible());

    open();
    toolbar->applicationDeactivated();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(toolbar->volumeState().sliderShown);
    // Closed, the first click opens again without muting.
    const float level = area<PlaybackCoordinator>(*model).volume();
    open();
    EXPECT_EQ(area<PlaybackCoordinator>(*model).volume(), level);
}

}  // namespace
}  // namespace velk
