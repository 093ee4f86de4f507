// The inspector's species section over a real library: the rows the store
// keeps, with their kinds from the detector's label list; and no reading
// while no library is open.

#include <gtest/gtest.h>

#include <QLabel>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../App/OffscreenApp.hpp"
#include "../Coordination/ModelLibrary.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibrarySpecies.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Species/SpeciesOccurrenceReader.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Views/Inspector/FieldSectionViews.hpp"

namespace velk {
namespace {

// Gives the detector a label list of its own, in a temporary folder named by an environment
// variable, and a library with one recording. The member order matters: the folder must exist
// before the variable is set from its path, and the library, declared last, is destroyed first.
class SpeciesSectionTest : public testing::Test {
protected:
    SpeciesSectionTest() : models_("TESSMERE_MODELS_DIR", (labels_ / "models").c_str()) {
        test::offscreenApplication();
        // Writing a file does not create its folder, so this comes first.
        std::filesystem::create_directories(labels_ / "models");
        // One species per line, with tab-separated columns. The group columns decide the kind:
        // Aves gives "Bird", Amphibia with Anura gives "Frog or toad". The stream is a temporary,
        // so the file is closed when the statement ends.
        std::ofstream(labels_ / "models" / "species_labels.txt")
            << "Turdus merula\tEurasian Blackbird\tAves\tPasseriformes\nBufo bufo\tCommon Toad\tAmphibia\tAnura\n";
        library.addFiles({"Dawn.wav"});
    }

    // The visible label showing `text`, or null.
    static QLabel* label(QWidget* root, const QString& text) {
        // isVisibleTo asks whether the label would show if root did, so a hidden row does not
        // count as found. The text must match in full.
        for (QLabel* shown : root->findChildren<QLabel*>())
            if (shown->isVisibleTo(root) && shown->text() == text) return shown;
        return nullptr;
    }

    test::TempDir labels_{"species-labels"};
    test::ScopedEnv models_;
    test::ModelLibrary library;
};

TEST_F(SpeciesSectionTest, TheSectionListsTheStoredSpeciesWithTheirKinds) {
    AppModel& model = library.open();
    const std::int64_t id = library.idOf("Dawn");
    // Long enough to contain the last window saved below, which ends at 63.
    area<LibraryDataCoordinator>(model).mutate(id, [](SampleRecord& record) { record.duration = 900; });
    // Two windows for each species. The blackbird's row takes the better of 0.93 and 0.9, so it
    // shows 93%; the toad is listed because of its 0.85.
    area<AppServices>(model).store->species().saveSpecies(
        id,
        {{12, 15, "Turdus merula", "Eurasian Blackbird", 0.93f},
         {15, 18, "Turdus merula", "Eurasian Blackbird", 0.9f},
         {40, 43, "Bufo bufo", "Common Toad", 0.85f},
         {60, 63, "Bufo bufo", "Common Toad", 0.5f}},  // too unsure to show
        std::nullopt);
    library.settle();

    auto view = std::make_unique<FieldSectionsView>(model, library.queue);
    view->show(*area<LibraryDataCoordinator>(model).sampleByID()[id]);
    view->resize(360, 500);
    // The view's own show() takes a record and hides the one from QWidget, so the base class has
    // to be named.
    view->QWidget::show();
    QLabel* blackbird = label(view.get(), "Eurasian Blackbird");
    ASSERT_NE(blackbird, nullptr);
    EXPECT_EQ(blackbird->toolTip(), "Bird: Turdus merula");
    QLabel* toad = label(view.get(), "Common Toad");
    ASSERT_NE(toad, nullptr);
    EXPECT_EQ(toad->toolTip().toStdString(), "Frog or toad: Bufo bufo");
    EXPECT_NE(label(view.get(), "93%"), nullptr) << "the best window's confidence";
    EXPECT_NE(view->findChild<QWidget*>("speciesKinds"), nullptr) << "two kinds heard";
}

TEST_F(SpeciesSectionTest, WithNoLibraryOpenNothingIsRead) {
    {
        std::shared_ptr<AppModel> unopened = library.make();
        // The cast serves as a type test: before a library opens, the coordinator holds the reader
        // that reports nothing.
        auto* reader = dynamic_cast<NoSpeciesOccurrences*>(&area<InspectorCoordinator>(*unopened).speciesOccurrences());
        ASSERT_NE(reader, nullptr) << "nothing is heard before a library opens";
        // Drops the library's reference; the one in unopened ends with this block. The first model
        // is gone before open() makes the next.
        library.model.reset();
    }
    AppModel& opened = library.open();
    EXPECT_EQ(dynamic_cast<NoSpeciesOccurrences*>(&area<InspectorCoordinator>(opened).speciesOccurrences()), nullptr)
        << "an open library's own species are read";
    // The real reader is in place, but no species were saved for this recording, so its list is
    // empty.
    EXPECT_TRUE(area<InspectorCoordinator>(opened).speciesOccurrences().speciesOccurrences(library.idOf("Dawn"), 0.8).empty());
}

}  // namespace
}  // namespace velk
