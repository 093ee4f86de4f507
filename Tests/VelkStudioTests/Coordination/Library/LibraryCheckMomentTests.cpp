// The moment between the library's opening and its file check's report: the
// list is shown, the window's own writes are refused with a sentence that
// says to try again, the writes the opening starts by itself wait; and a
// check the file kept from finishing is said.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../IndexingDoubles.hpp"
#include "../ModelLibrary.hpp"
#include "TestSupport/HeldFileChecks.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryCollections.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {
namespace {

using test::ModelLibrary;
using test::pumpUntil;

// Holds the library's file check back, looks at what the model shows and refuses meanwhile, then
// lets the check go and looks at what follows. Both tests bootstrap the model themselves and wait
// until one check is held, so what they see before the release cannot depend on its report.
// Collections are read twice: from the model's state, and from the file once the model is gone.
std::string errorMessage(AppModel& model) { return area<MessagesCoordinator>(model).errorMessage().value_or(""); }

// Opens a store of its own on the file, so it counts what was written rather than what the model
// remembers.
std::size_t storedCollections(const std::filesystem::path& file) {
    LibraryStore store(file);
    return store.collections().collections().size();
}

TEST(LibraryCheckMoment, TheListShowsBeforeTheCheckReportsAndTheWindowsWritesWaitForIt) {
    ModelLibrary library;
    library.addFiles({"Kick.wav", "Snare.wav"});
    auto work = std::make_shared<test::ScriptedWork>();
    work->analysisResult = nullptr;
    // The factory ignores the store and the analyzer and hands out the one scripted work, so the
    // pass that follows the check does not run on work built over the store.
    library.indexingWork = [work](LibraryStore&, LibraryAnalyzer&) -> std::shared_ptr<IndexingWork> { return work; };
    // Stands before the model is made and bootstrapped, so the check that the opening starts is
    // already caught by it.
    test::HeldFileChecks held;
    auto& model = *library.make();
    auto& opening = area<LibraryOpeningCoordinator>(model);
    opening.bootstrap();
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return held.held() == 1; }));
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return library.listedNames().size() == 2; }))
        << "the list waited for the file's check";
    EXPECT_FALSE(opening.writesAdmitted());
    // Nothing the opening starts by itself writes yet: no pass, no drives.
    EXPECT_EQ(area<IndexingState>(model).passToken(), 0);
    EXPECT_EQ(area<LibraryCache>(model).usbRefreshCount, 0);

    auto& collections = area<CollectionsCoordinator>(model);
    // The refused call leaves a sentence and no record in memory. The same call after the release
    // succeeds, so the only thing that kept it back was the check.
    collections.createCollection("Drums", {library.idOf("Kick")}, std::nullopt);
    EXPECT_EQ(errorMessage(model), "The library file is still being checked; try again in a moment.");
    EXPECT_TRUE(area<CollectionsState>(model).records().empty());

    held.release();
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return opening.writesAdmitted(); }));
    // Admission is only the start of the waiting work, so the counters are read after the queue
    // settles. Both go from 0 to 1: the writes held back run once, neither lost nor doubled.
    library.settle();
    EXPECT_EQ(area<IndexingState>(model).passToken(), 1);
    EXPECT_EQ(area<LibraryCache>(model).usbRefreshCount, 1);
    collections.createCollection("Drums", {library.idOf("Kick")}, std::nullopt);
    EXPECT_EQ(area<CollectionsState>(model).records().size(), 1u);
    // The model goes first, so the count comes from the file alone.
    library.model.reset();
    EXPECT_EQ(storedCollections(library.file()), 1u);
}

TEST(LibraryCheckMoment, ACheckTheFileKeptFromFinishingIsSaidAndNothingIsWritten) {
    ModelLibrary library;
    library.addFiles({"Kick.wav"});
    test::HeldFileChecks held;
    auto& model = *library.make();
    auto& opening = area<LibraryOpeningCoordinator>(model);
    opening.bootstrap();
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return held.held() == 1; }));
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return library.listedNames().size() == 1; }));
    const std::filesystem::path moved = library.data / "moved.sqlite";
    // Renamed while the check is held, so on its release the check no longer finds a library at
    // the path. The list was loaded before this and does not need the file again.
    std::filesystem::rename(library.file(), moved);
    held.release();
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return errorMessage(model).find("could not be checked") != std::string::npos; }))
        << errorMessage(model);
    // Two parts of the sentence are looked for: the file it concerns and the reason, which names
    // the folder the file has left.
    for (const std::string& words : std::vector<std::string>{"“" + library.file().string() + "” could not be checked",
                                                             "it is no longer in “" + library.data.path().string() + "”"})
        EXPECT_NE(errorMessage(model).find(words), std::string::npos) << errorMessage(model);
    // A check that could not finish does not admit writes: the collection appears neither in
    // memory nor, further down, in the file.
    area<CollectionsCoordinator>(model).createCollection("Drums", {library.idOf("Kick")}, std::nullopt);
    EXPECT_TRUE(area<CollectionsState>(model).records().empty());
    library.model.reset();
    // Back to its old name before it is counted, as a store opened at the empty path would not be
    // looking at this library.
    std::filesystem::rename(moved, library.file());
    EXPECT_EQ(storedCollections(library.file()), 0u);
}

}  // namespace
}  // namespace velk
