// The field-recording sections' widgets on the offscreen platform: the
// noise slider's writes, the place's preview, picker and clear button, and
// the species chips' disclosure.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "../App/OffscreenApp.hpp"
#include "../Coordination/ModelLibrary.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Views/Inspector/FieldSectionViews.hpp"

namespace velk {
namespace {

class OneSpecies final : public SpeciesOccurrenceReader {
public:
    std::vector<SpeciesOccurrence> speciesOccurrences(std::int64_t, double) override {
        SpeciesOccurrence blackbird{"Turdus merula", "Eurasian Blackbird", {0.8f}, {}, 5};
        for (double at : {5.0, 65.9, 130.0, 200.0, 3725.0}) blackbird.spans.push_back({at, at + 2});
        return {blackbird};
    }
    std::optional<SpeciesKind> kind(std::string_view) override { return SpeciesKind::bird; }
};

struct FieldViewsFixture : testing::Test {
    FieldViewsFixture() {
        test::offscreenApplication();
        library.addFiles({"Dawn.wav"});
        library.open();
        id = library.idOf("Dawn");
        model().mutate(id, [](SampleRecord& record) { record.duration = 900; });
        library.settle();
    }

    AppModel& model() { return *library.model; }
    const SampleRecord& record() { return *model().sampleByID()[id]; }
    std::vector<std::string> undoNames() {
        std::vector<std::string> names;
        for (const auto& step : model().undoList().undoable()) names.push_back(step.name);
        return names;
    }
    template <class T>
    static T* named(QWidget* root, const QString& text) {
        for (T* widget : root->findChildren<T*>())
            if (widget->isVisibleTo(root) && (widget->text() == text || widget->accessibleName() == text)) return widget;
        return nullptr;
    }

    test::ModelLibrary library;
    std::int64_t id = 0;
};

TEST_F(FieldViewsFixture, TheAmountSliderWritesOncePerReleaseAndOncePerKeyStep) {
    SampleTrim trim{0, 900, 0, {}};
    trim.edit.noiseReduction = 0.5;
    model().editorState().setTrim(trim, id);
    auto view = std::make_unique<FieldNoiseView>(model(), library.queue);
    view->show(record());
    view->resize(320, 120);
    view->QWidget::show();
    EXPECT_EQ(view->shown().title, "Noise reduction: 50%");
    QSlider* slider = view->slider();
    EXPECT_EQ(slider->value(), 500);
    EXPECT_EQ(slider->minimum(), 50) << "only Turn Off reaches 0";
    const std::size_t before = undoNames().size();

    slider->setSliderDown(true);
    slider->setValue(400);
    slider->setValue(300);
    EXPECT_EQ(undoNames().size(), before) << "nothing is written while the slider moves";
    slider->setSliderDown(false);
    ASSERT_EQ(undoNames().size(), before + 1);
    EXPECT_EQ(undoNames().back(), "Noise Reduction for 1 sample");
    EXPECT_DOUBLE_EQ(model().editorState().trim(id)->edit.noiseReduction, 0.3);

    library.settle();
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(undoNames().size(), before + 2) << "a key step is one finished change";
}

TEST_F(FieldViewsFixture, APlaceIsChosenOpenedAndCleared) {
    auto view = std::make_unique<FieldSectionsView>(model(), library.queue);
    view->show(record());
    view->resize(320, 400);
    view->QWidget::show();
    EXPECT_EQ(named<QToolButton>(view.get(), "Choose on Map…") != nullptr, true);
    EXPECT_EQ(view->findChild<PlacePreviewMap*>(), nullptr);

    view->choosePlace();
    LocationPicker* picker = view->picker();
    ASSERT_TRUE(picker->popover()->isVisible());
    EXPECT_FALSE(picker->clearButton()->isVisibleTo(picker)) << "no place to clear yet";
    picker->latitudeField()->setText("1.5");
    picker->longitudeField()->setText("2");
    picker->useButton()->click();
    EXPECT_FALSE(picker->popover()->isVisible());
    EXPECT_EQ(model().services().store->location(id), GeoPoint::make(1.5, 2));
    library.settle();
    view->renderNow();
    EXPECT_NE(named<QToolButton>(view.get(), "1.5000, 2.0000"), nullptr);

    PlacePreviewMap* preview = nullptr;
    for (PlacePreviewMap* map : view->findChildren<PlacePreviewMap*>())
        if (map->isVisibleTo(view.get())) preview = map;
    ASSERT_NE(preview, nullptr);
    QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_EQ(library.platform->openedURLs.size(), 1u);
    EXPECT_EQ(library.platform->openedURLs[0], GeoPoint::make(1.5, 2)->mapsURL("Dawn"));

    QToolButton* clear = named<QToolButton>(view.get(), "Use the Library's Place");
    ASSERT_NE(clear, nullptr);
    clear->click();
    EXPECT_EQ(model().services().store->location(id), std::nullopt);
}

TEST_F(FieldViewsFixture, FiveTimestampsShowFourAndAPlusOneThatExpands) {
    model().setSpeciesOccurrences(std::make_unique<OneSpecies>());
    auto view = std::make_unique<FieldSectionsView>(model(), library.queue);
    view->show(record());
    view->resize(360, 500);
    view->QWidget::show();
    EXPECT_NE(named<QToolButton>(view.get(), "1:05"), nullptr);
    EXPECT_EQ(named<QToolButton>(view.get(), "1:02:05"), nullptr);
    QToolButton* more = named<QToolButton>(view.get(), "+1");
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->toolTip(), "Show all 5 timestamps");
    more->click();
    EXPECT_NE(named<QToolButton>(view.get(), "1:02:05"), nullptr);
    QToolButton* fewer = named<QToolButton>(view.get(), "Show Fewer");
    ASSERT_NE(fewer, nullptr);
    fewer->click();
    EXPECT_NE(named<QToolButton>(view.get(), "+1"), nullptr);

    QToolButton* chip = named<QToolButton>(view.get(), "1:05");
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->toolTip(), "Play from 1:05");
}

}  // namespace
}  // namespace velk
