// The list area on the offscreen platform while the library file's check is
// held: the rows are painted before it reports.
#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../App/OffscreenApp.hpp"
#include "../Coordination/ModelLibrary.hpp"
#include "TestSupport/HeldFileChecks.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Views/Library/LibraryRowSource.hpp"
#include "VelkStudio/Views/Library/LibraryTable.hpp"

namespace velk {
namespace {

// Reads at most ten lines of the table and keeps the text of those whose kind is "sample", so
// lines of another kind don't add to the count the test compares with two.
std::vector<std::string> paintedSamples(const LibraryTable& table) {
    std::vector<std::string> names;
    for (const auto& line : table.lines(10))
        if (line.kind == "sample") names.push_back(line.text);
    return names;
}

TEST(LibraryCheckMomentView, TheRowsArePaintedBeforeTheFilesCheckReports) {
    test::offscreenApplication();
    test::ModelLibrary library;
    library.addFiles({"Kick.wav", "Snare.wav"});
    test::HeldFileChecks held;
    auto& model = *library.make();
    area<LibraryOpeningCoordinator>(model).bootstrap();
    // Waiting for exactly one held check makes sure the check is already pending; without this the
    // list could fill before the check began and the test would prove nothing.
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return held.held() == 1; }));
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return library.listedNames().size() == 2; }))
        << "the list waited for the file's check";
    // Attached as the window attaches it.
    LibraryTable table;
    table.setSource(libraryRowSource(model));
    table.attach(model, library.queue, area<Preferences>(model));
    table.widget()->resize(900, 600);
    table.widget()->show();
    table.update();
    ASSERT_EQ(paintedSamples(table).size(), 2u);
    // Still false after the rows are counted, which shows that the listing and the painting did
    // not depend on the check's result.
    EXPECT_FALSE(area<LibraryOpeningCoordinator>(model).writesAdmitted());
    for (const std::string name : {"Kick", "Snare"}) {
        const auto names = paintedSamples(table);
        // Matches part of the text, so "Kick" is found in a line reading "Kick.wav" as well as in
        // "Kick" alone.
        EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& text) {
            return text.find(name) != std::string::npos;
        })) << name;
    }
    held.release();
    // Writes are admitted only once the held check is released, so the refusal seen earlier came
    // from the wait.
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return area<LibraryOpeningCoordinator>(model).writesAdmitted(); }));
    library.settle();
}

}  // namespace
}  // namespace velk
