// Coordinator operations whose store write fails: each ends as it always
// did (the same sentence, or none, and no undo step) and leaves exactly one
// line in the log saying what failed.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "SoundEditFixture.hpp"
#include "TestSupport/LoggedLines.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"
#include "VelkCore/Storage/Store/SoundTags.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkStudio/Coordination/Core/CarriedFailure.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/TimelineTags/TimelineTagCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {
namespace {

class FailingStoreRoadsTest : public test::SoundEditFixture {
protected:
    void SetUp() override {
        SoundEditFixture::SetUp();
        // Tags need a length the library knows.
        test::runSQL(library.file(), "UPDATE samples SET duration = 10");
    }

    // Every statement of the write connection fails from here on.
    void failWrites() {
        store().writeConnection().setStatementObserver([](std::string_view) { throw DBError::sql("disk I/O error"); });
    }

    // The lines logged while `body` ran, as "level [category] message".
    static std::vector<std::string> linesDuring(const std::function<void()>& body) {
        std::vector<std::string> out;
        for (const auto& line : test::linesLoggedDuring(body))
            out.push_back(line.level + " [" + line.category + "] " + line.message);
        return out;
    }
};

TEST_F(FailingStoreRoadsTest, EachFailureEndsAsBeforeWithOneLineInTheLog) {
    area<TimelineTagCoordinator>(model()).addSoundTag(a, "Birds", ClosedRange{1, 2});
    const std::vector<SoundTag> tags = store().soundTags().soundTags(a);
    ASSERT_EQ(tags.size(), 1u);
    // A drive folder of this run, forgotten again when the program quits.
    const auto drive = library.data / "Drive";
    std::filesystem::create_directories(drive);
    store().rootFolders().addRoot(drive.native(), true, VolumeLocator::live());
    // A new tag fails on the length the store cannot read; the others on their own statement.
    const std::string tagLine = "error [storage] A sound tag or dismissal could not be written: ";
    const struct {
        std::string name;
        std::function<void(AppModel&)> run;
        std::optional<std::string> sentence;  // the error shown; none when the failure stays quiet
        std::string line;  // how the one line starts
    } cases[] = {
        {"a new tag",
         [&](AppModel& m) {
             area<TimelineTagCoordinator>(m).addSoundTag(b, "Birds", ClosedRange{1, 2});
         },
         "The tag could not be saved. The recording was not changed.", tagLine},
        {"a removed tag", [&](AppModel& m) { area<TimelineTagCoordinator>(m).removeSoundTag(tags[0]); },
         "The tag could not be removed. The recording was not changed.", tagLine},
        {"a moved tag",
         [&](AppModel& m) {
             area<TimelineTagCoordinator>(m).moveSoundTag(tags[0], ClosedRange{3, 4});
         },
         "The tag could not be changed. The recording was not changed.", tagLine},
        {"a dismissed sound",
         [&](AppModel& m) {
             area<TimelineTagCoordinator>(m).dismissSoundTimestamp(a, "Birds", TimeSpan{1, 2});
         },
         "The timestamp could not be dismissed. The recording was not changed.", tagLine},
        {"a dismissed species",
         [&](AppModel& m) {
             area<TimelineTagCoordinator>(m).dismissSpeciesTimestamp(a, "Turdus merula", TimeSpan{1, 2});
         },
         "The timestamp could not be dismissed. The recording was not changed.", tagLine},
        {"field recordings sent back", [](AppModel& m) { area<LibraryActionsCoordinator>(m).checkFieldRecordings(); },
         std::nullopt,
         "debug [storage] Field recordings were not sent back for analysis; the category is saved and the next "
         "full pass catches up: "},
        // Last: quitting runs every observer of the end. The drive folders
        // are found, so only their removal fails.
        {"drive folders forgotten at quit",
         [&](AppModel&) {
             store().writeConnection().setStatementObserver([](std::string_view sql) {
                 if (!sql.starts_with("SELECT")) throw DBError::sql("disk I/O error");
             });
             library.platform->willTerminate.emit();
         },
         std::nullopt, "debug [storage] The drive folders were not purged at quit: "},
    };
    failWrites();
    for (const auto& c : cases) {
        area<MessagesCoordinator>(model()).setErrorMessage(std::nullopt);
        const std::size_t steps = area<UndoCoordinator>(model()).undoList().undoable().size();
        const auto lines = linesDuring([&] { c.run(model()); });
        EXPECT_EQ(area<MessagesCoordinator>(model()).errorMessage(), c.sentence) << c.name;
        EXPECT_EQ(area<UndoCoordinator>(model()).undoList().undoable().size(), steps) << c.name;
        std::string logged;
        for (const auto& line : lines) logged += "\n  " + line;
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.starts_with(c.line); }),
                  1)
            << c.name << logged;
    }
}

// The main-queue end of a job's failure: a standard error reaches the error
// road with its words; anything else still shows the sentence and leaves a
// line saying it had none.
TEST(CarriedFailure, EveryKindOfFailureReachesTheSentenceAndTheLogOnce) {
    struct Host {
        std::vector<std::string> shown;
        void show(const std::exception& error, const std::string& sentence) {
            shown.push_back(sentence + " | " + error.what());
        }
        void showFailure(const std::string& sentence) { shown.push_back(sentence); }
    };
    const std::string sentence = "The loop could not be saved.";
    const struct {
        std::string name;
        std::exception_ptr failure;
        std::string shown;
        std::size_t lines;  // the helper's own lines; show() logs for itself
    } cases[] = {
        {"a standard error", std::make_exception_ptr(std::runtime_error("disk full")), sentence + " | disk full", 0},
        {"one of ours", std::make_exception_ptr(DBError::sql("disk I/O error")),
         sentence + " | SQL error: disk I/O error", 0},
        {"no exception class", std::make_exception_ptr(42), sentence, 1},
    };
    for (const auto& c : cases) {
        Host host;
        const auto lines = test::linesLoggedDuring([&] { showCarriedFailure(host, c.failure, sentence); });
        EXPECT_EQ(host.shown, std::vector<std::string>{c.shown}) << c.name;
        const auto own = std::count_if(lines.begin(), lines.end(), [&](const LogEntry& line) {
            return line.category == "errors" && line.level == "error" &&
                   line.message == sentence + " (the error gave no description)";
        });
        EXPECT_EQ(static_cast<std::size_t>(own), c.lines) << c.name;
    }
}

}  // namespace
}  // namespace velk
