// The field-recording sections' widgets on the offscreen platform: the
// noise slider's writes, the place's preview, picker and clear button, the
// species chips' disclosure, and the context menus of the map and the chips.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "../App/OffscreenApp.hpp"
#include "../Coordination/ModelLibrary.hpp"
#include "VelkCore/Features/Places/MapAddresses.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibraryPlaces.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Views/Inspector/FieldSectionViews.hpp"
#include "VelkStudio/Views/Places/LocationMapEditor.hpp"
#include "VelkStudio/Views/Places/LocationPicker.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {
namespace {

// Drives the inspector's widgets with Qt clicks, keys and signals over a temporary library, then
// reads the result back from the undo list, the editor state, the store or the platform's list of
// opened URLs. Each test builds its view, hands it the sample with show(record()) and then shows
// the widget itself. Checks on the model can follow an action directly, while checks on redrawn
// widgets come after library.settle(), which lets the change reach the view. The timestamp tests
// take their data from a reader with one fixed species, so they need no real detection.
class OneSpecies final : public SpeciesOccurrenceReader {
public:
    // Both arguments are ignored, so every call returns the same species with the same five spans.
    std::vector<SpeciesOccurrence> speciesOccurrences(std::int64_t, double) override {
        SpeciesOccurrence blackbird{"Turdus merula", "Eurasian Blackbird", {0, 0, "Turdus merula", "Eurasian Blackbird", 0.8f}, {}, 5};
        // Five starts, one more than the row of chips shows. 65.9 must read 1:05, so the fraction
        // is dropped, not rounded. 3725 is 1 h 2 min 5 s and covers the form with hours, 1:02:05.
        for (double at : {5.0, 65.9, 130.0, 200.0, 3725.0}) blackbird.spans.push_back({at, at + 2});
        return {blackbird};
    }
    std::optional<SpeciesKind> kind(std::string_view) override { return SpeciesKind::bird; }
};

struct FieldViewsFixture : testing::Test {
    // Qt needs the application object before any widget is built, so it comes first here and the
    // tests can create views at once.
    FieldViewsFixture() {
        test::offscreenApplication();
        library.addFiles({"Dawn.wav"});
        library.open();
        // The place picker's map and search stay off the network.
        area<Preferences>(model()).set(std::string(MapAddresses::tileAddressKey), std::string());
        area<Preferences>(model()).set(std::string(MapAddresses::searchAddressKey), std::string());
        id = library.idOf("Dawn");
        // The same 900 is used by the trim in the slider test. Settling afterwards lets each test
        // start with this edit finished.
        area<LibraryDataCoordinator>(model()).mutate(id, [](SampleRecord& record) { record.duration = 900; });
        library.settle();
    }

    AppModel& model() { return *library.model; }
    // Looks the sample up again on each call, so a call made after a change reads the current
    // entry.
    const SampleRecord& record() { return *area<LibraryDataCoordinator>(model()).sampleByID()[id]; }
    // Names keep the order of the undo list. Tests take back() as the newest step and compare
    // sizes to count how many writes an action made.
    std::vector<std::string> undoNames() {
        std::vector<std::string> names;
        for (const auto& step : area<UndoCoordinator>(model()).undoList().undoable()) names.push_back(step.name);
        return names;
    }
    // Opens the context menu of `widget` as a right click does; the menu it popped up.
    static QMenu* openMenu(QWidget* widget) {
        // Emitting the signal directly runs the view's handler without a mouse event. The handler
        // has to open its menu without blocking: with exec() this line would not return until the
        // menu closed.
        Q_EMIT widget->customContextMenuRequested(QPoint(2, 2));
        // Only a menu parented below the widget is found, which also ties the menu's lifetime to
        // that widget.
        QMenu* menu = widget->findChild<QMenu*>();
        return menu && menu->isVisible() ? menu : nullptr;
    }
    // The text must match exactly, including the ellipsis character in names such as "Change
    // Place…". Returns null when no entry matches.
    static QAction* action(QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions())
            if (action->text() == text) return action;
        return nullptr;
    }
    template <class T>
    static T* named(QWidget* root, const QString& text) {
        // isVisibleTo() asks whether the widget would show if the root did, so hidden leftovers
        // with the same text are skipped. The accessible name counts too, for buttons whose text
        // differs from what they announce.
        for (T* widget : root->findChildren<T*>())
            if (widget->isVisibleTo(root) && (widget->text() == text || widget->accessibleName() == text))
                return widget;
        return nullptr;
    }

    test::ModelLibrary library;
    std::int64_t id = 0;
};

TEST_F(FieldViewsFixture, TheAmountSliderWritesOncePerReleaseAndOncePerKeyStep) {
    SampleTrim trim{0, 900, 0, {}};
    trim.edit.noiseReduction = 0.5;
    // Set before the view is shown the record, so the slider starts from this amount.
    area<EditorState>(model()).setTrim(trim, id);
    auto view = std::make_unique<FieldNoiseView>(model(), library.queue);
    view->show(record());
    view->resize(320, 120);
    // The view's own show(record) hides the inherited show(), so the base class has to be named.
    view->QWidget::show();
    EXPECT_EQ(view->shown().title, "Noise reduction: 50%");
    QSlider* slider = view->slider();
    // The slider counts in thousandths: 0.5 is 500, and the 300 set below is written as 0.3.
    EXPECT_EQ(slider->value(), 500);
    EXPECT_EQ(slider->minimum(), 50) << "only Turn Off reaches 0";
    const std::size_t before = undoNames().size();

    // setSliderDown() stands for pressing and releasing the handle. The two values in between move
    // from 500 to 300 and must end as a single undo step holding the last one.
    slider->setSliderDown(true);
    slider->setValue(400);
    slider->setValue(300);
    EXPECT_EQ(undoNames().size(), before) << "nothing is written while the slider moves";
    slider->setSliderDown(false);
    ASSERT_EQ(undoNames().size(), before + 1);
    EXPECT_EQ(undoNames().back(), "Noise Reduction for 1 sample");
    EXPECT_DOUBLE_EQ(area<EditorState>(model()).trim(id)->edit.noiseReduction, 0.3);

    library.settle();
    slider->setFocus();
    // A key moves the slider without a press or release of the handle, so the view has to write on
    // this path separately.
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(undoNames().size(), before + 2) << "a key step is one finished change";
}

TEST_F(FieldViewsFixture, APlaceIsChosenOpenedAndCleared) {
    auto view = std::make_unique<FieldSectionsView>(model(), library.queue);
    view->show(record());
    view->resize(320, 400);
    view->QWidget::show();
    EXPECT_EQ(named<QToolButton>(view.get(), "Choose on Map…") != nullptr, true);
    EXPECT_EQ(view->findChild<QWidget*>("placePreview"), nullptr) << "no place, no map";

    view->choosePlace();
    LocationPicker* picker = view->picker();
    ASSERT_TRUE(picker->popover()->isVisible());
    EXPECT_FALSE(picker->clearButton()->isVisibleTo(picker)) << "no place to clear yet";
    EXPECT_FALSE(picker->useButton()->isEnabled()) << "nothing chosen yet";
    // make() returns an optional; 1.5, 2 is a valid point, so it can be dereferenced directly.
    picker->editor()->placeAt(*GeoPoint::make(1.5, 2));
    picker->useButton()->click();
    EXPECT_FALSE(picker->popover()->isVisible());
    // The store holds the place as soon as the click returns. Only the button text below needs the
    // settle and the render.
    EXPECT_EQ(area<AppServices>(model()).store->places().location(id), GeoPoint::make(1.5, 2));
    library.settle();
    view->renderNow();
    // The label gives four decimals, so 1.5 and 2 become 1.5000 and 2.0000.
    EXPECT_NE(named<QToolButton>(view.get(), "1.5000, 2.0000"), nullptr);

    PlacePreviewMap* preview = nullptr;
    // The object name alone could match a preview that is no longer shown, so visibility decides.
    for (QWidget* map : view->findChildren<QWidget*>("placePreview"))
        if (map->isVisibleTo(view.get())) preview = dynamic_cast<PlacePreviewMap*>(map);
    ASSERT_NE(preview, nullptr);
    // A map application takes the geo: link; without one the web map opens.
    const std::string geo = "geo:1.500000,2.000000";
    const std::string web = "https://www.openstreetmap.org/?mlat=1.500000&mlon=2.000000#map=15/1.500000/2.000000";
    QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(library.platform->openedURLs, std::vector<std::string>{geo});

    QMenu* menu = openMenu(preview);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(action(menu, "Use the Library's Place"), nullptr) << "the recording has its own place";
    // The platform now refuses links but still records each attempt. The list therefore holds the
    // earlier click's geo link, the refused geo link and the web address tried after it.
    library.platform->linksOpen = false;
    action(menu, "Open in Maps")->trigger();
    EXPECT_EQ(library.platform->openedURLs, (std::vector<std::string>{geo, geo, web}));
    action(menu, "Change Place…")->trigger();
    EXPECT_TRUE(view->picker()->popover()->isVisible());
    // trigger() runs an action without closing its menu, so the menu is closed by hand.
    menu->close();
    view->picker()->popover()->close();

    // The button has the same text as the menu entry checked above; the QToolButton type tells
    // them apart.
    QToolButton* clear = named<QToolButton>(view.get(), "Use the Library's Place");
    ASSERT_NE(clear, nullptr);
    clear->click();
    EXPECT_EQ(area<AppServices>(model()).store->places().location(id), std::nullopt);
}

TEST_F(FieldViewsFixture, FiveTimestampsShowFourAndAPlusOneThatExpands) {
    // The view is built and shown after the reader is in place, so its first render already has
    // the species.
    area<InspectorCoordinator>(model()).setSpeciesOccurrences(std::make_unique<OneSpecies>());
    auto view = std::make_unique<FieldSectionsView>(model(), library.queue);
    view->show(record());
    view->resize(360, 500);
    view->QWidget::show();
    EXPECT_NE(named<QToolButton>(view.get(), "1:05"), nullptr);
    EXPECT_EQ(named<QToolButton>(view.get(), "1:02:05"), nullptr);
    // Five timestamps less the four shown leave +1.
    QToolButton* more = named<QToolButton>(view.get(), "+1");
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->toolTip(), "Show all 5 timestamps");
    more->click();
    EXPECT_NE(named<QToolButton>(view.get(), "1:02:05"), nullptr);
    QToolButton* fewer = named<QToolButton>(view.get(), "Show Fewer");
    ASSERT_NE(fewer, nullptr);
    fewer->click();
    // Chips are looked up again after each click, because a render may replace the widgets found
    // before.
    EXPECT_NE(named<QToolButton>(view.get(), "+1"), nullptr);

    QToolButton* chip = named<QToolButton>(view.get(), "1:05");
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->toolTip(), "Play from 1:05");
}

TEST_F(FieldViewsFixture, ATimestampMenuDismissesAndGoesWithTheChipARenderReplaces) {
    area<InspectorCoordinator>(model()).setSpeciesOccurrences(std::make_unique<OneSpecies>());
    auto view = std::make_unique<FieldSectionsView>(model(), library.queue);
    view->show(record());
    view->resize(360, 500);
    view->QWidget::show();
    // QPointer turns null when its object is destroyed, which is what the end of the test checks.
    // A plain pointer would dangle there.
    QPointer<QToolButton> chip = named<QToolButton>(view.get(), "1:05");
    ASSERT_NE(chip, nullptr);
    QPointer<QMenu> menu = openMenu(chip);
    ASSERT_NE(menu, nullptr) << "the menu is open without holding up the caller";
    QAction* dismiss = action(menu, "Dismiss This Timestamp");
    ASSERT_NE(dismiss, nullptr);
    dismiss->trigger();
    EXPECT_EQ(undoNames().back(), "Dismiss Timestamp");

    // The dismissal changes the species, so the next render replaces the
    // chips while the menu is still open: the menu goes with its chip.
    library.settle();
    // deleteLater() only posts an event, so the deferred deletions are delivered here before the
    // pointers are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(chip.isNull());
    EXPECT_TRUE(menu.isNull());
    // This is a new chip with the same text, not the one the pointer followed.
    EXPECT_NE(named<QToolButton>(view.get(), "1:05"), nullptr);
}

}  // namespace
}  // namespace velk
