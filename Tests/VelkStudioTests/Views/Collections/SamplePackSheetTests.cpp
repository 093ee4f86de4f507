// The sample pack sheet and the export sheet in the real window, offscreen:
// stored settings restored and rewritten, the rules on their buttons, the
// gone destination, the canceled note, and the export sheet's close-then-copy.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "../../App/StudioAppFixture.hpp"
#include "../../Coordination/ModelRoot.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkCore/Features/Library/Collections/SamplePackRun.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingWork.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/SamplePacks/SamplePackCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingAppPlatform.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingEffectsWorkbench.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/RootDialogs.hpp"

namespace velk {
namespace {

// The window over a library of three sounds, with everything around it under the test's control:
// preferences in memory, a recording platform, an exporter that only takes notes, and background
// work that waits until runHeld.
class PackSheetsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::offscreenApplication(); }
    void SetUp() override {
        const auto root = data_ / "Sounds";
        std::vector<ScannedFile> files;
        for (const char* name : {"Kick.wav", "Snare.wav", "Rain.wav"}) {
            test::writeFile(root / name, "RIFF");
            files.push_back(ScannedFile{name, 4, 1'700'000'000.0, {}});
        }
        {
            // The block closes this store before the app opens the library in the same folder.
            LibraryStore store(data_ / "library.sqlite");
            const auto rootID = store.rootFolders().addRoot(root.native(), false, VolumeLocator::live()).id;
            store.folderSync().sync(rootID, files, [] { return false; }, VolumeLocator::live());
        }
        // The music folder has to exist, because the sheet falls back on it when no usable
        // destination is stored.
        std::filesystem::create_directories(music_);
        platform_->music = music_;
        test::ModelParts options;
        options.dataFolder = data_.path();
        options.platform = platform_;
        options.preferences = preferences_;
        options.effects = std::make_shared<RecordingEffectsWorkbench>();
        options.indexingWork = [](LibraryStore&, LibraryAnalyzer&) { return std::shared_ptr<IndexingWork>(); };
        app_ = test::makeStudioApp(options);
        app_->mainWindow()->resize(1400, 800);
        app_->showMainWindow();
        ASSERT_TRUE(QTest::qWaitFor(
                [&] { return area<LibraryOpeningCoordinator>(app_->model()).isListedAndWritable(); }, 5000));
        for (const auto& record : area<LibraryDataCoordinator>(model()).libraryRecords()) ids_.push_back(record.id);
        // The files were synced in the order Kick, Snare, Rain, and the export test counts on
        // ids_[0] being Kick.
        std::sort(ids_.begin(), ids_.end());
        auto& packs = area<SamplePackCoordinator>(model());
        // Nothing starts by itself: the work is parked in held_ and the coordinator gets a handle
        // whose own task does nothing. The work later receives a copy of that same handle, so a
        // cancel pressed in between concerns the task it runs as.
        packs.runner = [this](std::function<void(const TaskHandle&)> work) {
            TaskHandle handle = TaskHandle::run([](const TaskHandle&) {});
            held_.push_back([work = std::move(work), handle] { work(handle); });
            return handle;
        };
        // Notes the items of each call and copies nothing, so tests can check how often it ran and
        // which file names it was given.
        packs.itemExporter = [this](const std::vector<TrimExporter::Item>& items, const ExportFormat&,
                                    const std::filesystem::path&) {
            exported_.push_back(items);
            return SampleExporter::Report{};
        };
        // Both paths throw, so no pack is ever written. A cancelled run ends in CancellationError,
        // which leads to the canceled note; any other run ends in the noAudio error.
        packs.packWriter = [](const SamplePackPlan&, const std::filesystem::path&, const SamplePackExporter::Progress&,
                              const SamplePackExporter::IsCancelled& isCancelled) -> SamplePackReport {
            if (isCancelled()) throw CancellationError();
            throw SamplePackError::noAudio();
        };
    }

    AppModel& model() { return app_->model(); }
    CollectionsState& collections() { return area<CollectionsState>(model()); }
    // Finds the new id by name, so names must be unique within a test. If there is no match, the
    // test is marked as failed and continues with id 0.
    std::int64_t made(const std::string& name, std::vector<std::int64_t> members = {}) {
        area<CollectionsCoordinator>(model()).createCollection(name, members, std::nullopt);
        for (const auto& record : collections().records())
            if (record.name == name) return record.id;
        ADD_FAILURE() << "no collection " << name;
        return 0;
    }
    QWidget* sheet() const { return RootDialogs::of(app_->mainWindow())->sheetDialog(); }
    // Stored settings must be set before this call, since the sheet takes them up when it opens.
    // The wait doesn't stop the test on failure, so the result can be null.
    QWidget* openPack(std::int64_t id) {
        collections().openSamplePack(id);
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet() != nullptr; }, 5000));
        return sheet();
    }
    template <class T>
    T* part(const char* name) const {
        // Null both when no sheet is open and when the sheet has no such part, which lets a test
        // poll for a part to appear or vanish.
        return sheet() ? sheet()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    template <class T>
    QList<T*> parts(const char* name) const {
        // Needs an open sheet, unlike part, which checks for one.
        return sheet()->findChildren<T*>(QString::fromLatin1(name));
    }
    // Rebuilt parts are deleted later: let them go before looking.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    std::optional<std::string> stored(std::string_view key) const { return preferences_->string(key); }
    void runHeld() {
        // The list is moved out and cleared before anything runs, because work may ask the runner
        // for more and so add to held_ during the loop. Work added that way waits for the next
        // call.
        auto work = std::move(held_);
        held_.clear();
        for (auto& each : work) each();
    }

    // music_ is built from data_, so data_ must stay declared before it.
    test::TempDir data_{"packsheets"};
    std::filesystem::path music_ = data_ / "Music";
    std::shared_ptr<RecordingAppPlatform> platform_ = std::make_shared<RecordingAppPlatform>();
    std::shared_ptr<InMemoryPreferences> preferences_ = std::make_shared<InMemoryPreferences>();
    std::unique_ptr<StudioApp> app_;
    std::vector<std::int64_t> ids_;
    std::vector<std::function<void()>> held_;
    std::vector<std::vector<TrimExporter::Item>> exported_;
};

TEST_F(PackSheetsTest, StoredFormatsAreRestoredAndTheCleanedListIsWrittenAtOnce) {
    preferences_->set("pack.formats", std::string("wav-24-source,,bogus,flac-16-44100"));
    openPack(made("Rain", {ids_[0]}));
    // Checked right after opening, with no click in between. Of the four entries the empty one and
    // "bogus" are dropped, and the other two keep their order.
    EXPECT_EQ(stored("pack.formats"), "wav-24-source,flac-16-44100");
    part<QToolButton>("formatsDisclosure")->click();
    // Opening the section rebuilds parts of the sheet. Without this, parts still awaiting deletion
    // could be counted with the new ones.
    settle();
    EXPECT_EQ(parts<QComboBox>("formatMenu").size(), 2);
    EXPECT_EQ(part<QLabel>("formatSummary")->text().toStdString(),
              "2 formats: WAV 24-bit at source rate and FLAC 16-bit at 44.1 kHz.");
}

TEST_F(PackSheetsTest, ARateTheMenuLacksStaysWithNoChoiceShown) {
    preferences_->set("pack.formats", std::string("wav-16-22050"));
    openPack(made("Rain", {ids_[0]}));
    part<QToolButton>("formatsDisclosure")->click();
    settle();
    ASSERT_NE(part<QComboBox>("rateMenu"), nullptr);
    // An index of -1 is how a QComboBox says that no entry is chosen.
    EXPECT_EQ(part<QComboBox>("rateMenu")->currentIndex(), -1);
    // Showing the row must not replace the stored rate with one that the menu offers.
    EXPECT_EQ(stored("pack.formats"), "wav-16-22050");
}

TEST_F(PackSheetsTest, TheLastRowCannotGoAndADuplicateRowIsNeitherSummedNorStored) {
    openPack(made("Rain", {ids_[0]}));
    part<QToolButton>("formatsDisclosure")->click();
    settle();
    auto* remove = part<QToolButton>("removeFormat");
    ASSERT_NE(remove, nullptr);
    // No format was stored, so the sheet starts with a single row, and that one can't be removed.
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_EQ(remove->toolTip().toStdString(), "A pack needs at least one format");
    EXPECT_EQ(remove->accessibleName().toStdString(), "Remove this format");
    part<QPushButton>("addFormat")->click();
    settle();
    EXPECT_EQ(parts<QComboBox>("formatMenu").size(), 2);
    // There are two rows now, but the new one repeats the first, so the summary still names a
    // single format.
    EXPECT_EQ(part<QLabel>("formatSummary")->text().toStdString(), "WAV, up to 24-bit, at each file's own sample rate.");
    // Either nothing has been stored yet or just the one format; a list with the same format twice
    // fails here.
    EXPECT_FALSE(stored("pack.formats").has_value() && *stored("pack.formats") != "wav-24-source");
    for (auto* each : parts<QToolButton>("removeFormat")) EXPECT_TRUE(each->isEnabled());
}

TEST_F(PackSheetsTest, ACollectionWithoutSamplesCannotBeExported) {
    openPack(made("Empty"));
    auto* start = part<QPushButton>("exportPack");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->text().toStdString(), "Export 0 Samples");
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(part<QLabel>("noSamplesNote")->text().toStdString(), "\u201CEmpty\u201D has no samples to export.");
}

TEST_F(PackSheetsTest, AGoneDestinationFallsBackAndAskForAFolderInsteadOfARun) {
    // This folder is never created, so the stored destination points nowhere when the sheet opens.
    const auto gone = data_ / "Gone";
    preferences_->set("pack.destination", gone.string());
    openPack(made("Rain", {ids_[0]}));
    EXPECT_EQ(part<QLabel>("packPath")->toolTip().toStdString(), (music_ / "Rain").string());
    // Now the fallback goes too, while the sheet is already open, so the folder has to be checked
    // again when Export is pressed.
    std::filesystem::remove_all(music_);
    part<QPushButton>("exportPack")->click();
    ASSERT_EQ(platform_->panels.size(), 1u);
    EXPECT_EQ(platform_->panels.front().prompt, "Choose");
    EXPECT_EQ(platform_->panels.front().message, "Choose where the pack folder goes.");
    // An empty list shows that the runner was never called, so the folder question came in place
    // of a run.
    EXPECT_TRUE(held_.empty());
    EXPECT_TRUE(std::holds_alternative<SamplePackRun::Idle>(collections().samplePackRun().phase));
}

TEST_F(PackSheetsTest, CancelThenIdleSaysNothingWasWrittenUntilTheNextExport) {
    openPack(made("Rain", {ids_[0]}));
    part<QPushButton>("exportPack")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return part<QPushButton>("cancelRun") != nullptr; }, 5000));
    // The destination is stored when the run starts, even though it came from the fallback and
    // nobody chose it.
    EXPECT_EQ(stored("pack.destination"), music_.string());
    part<QPushButton>("cancelRun")->click();
    // Cancelling only marks the run. It ends when the held work runs, sees the cancel and throws,
    // and only then does the note appear.
    EXPECT_TRUE(collections().samplePackRun().isCanceling());
    runHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return part<QLabel>("canceledNote") != nullptr; }, 5000));
    EXPECT_EQ(part<QLabel>("canceledNote")->text().toStdString(), "Export canceled. Nothing was written.");
    part<QPushButton>("exportPack")->click();
    settle();
    EXPECT_EQ(part<QLabel>("canceledNote"), nullptr);
}

TEST_F(PackSheetsTest, ProgressMovesTheBarInPlaceSoACancelPressedAcrossAReportStillCounts) {
    openPack(made("Rain", {ids_[0], ids_[1]}));
    part<QPushButton>("exportPack")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return part<QPushButton>("cancelRun") != nullptr; }, 5000));
    settle();
    // A QPointer turns null when its widget is deleted, so the checks after the reports can tell
    // whether the button and the bar were kept or rebuilt.
    const QPointer<QPushButton> cancel = part<QPushButton>("cancelRun");
    const QPointer<QProgressBar> bar = part<QProgressBar>("packProgress");
    // Press and release are sent apart, with two progress reports between them, as when a user
    // holds the button while the sheet updates.
    QTest::mousePress(cancel.data(), Qt::LeftButton);
    for (std::int64_t done = 1; done <= 2; ++done) {
        // The real work is still held, so the test reports progress itself, with the token of the
        // current run.
        collections().updateSamplePackRun([&](SamplePackRun& run) {
            return run.report(SamplePackProgress{done, 4, "Snare.wav"}, run.token);
        });
        ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    const auto* line = part<QLabel>("progressLine");
                    return line && line->text().toStdString() == "Writing \u201cSnare.wav\u201d \u2014 " +
                                                                        std::to_string(done) + " of 4";
                },
                5000));
        settle();
    }
    ASSERT_FALSE(cancel.isNull());
    EXPECT_TRUE(cancel->isVisible());
    ASSERT_FALSE(bar.isNull());
    // The last report was 2 of 4, which is half, so the bar counts in thousandths: 500 of 1,000.
    EXPECT_EQ(bar->value(), 500);
    // A button counts a click only if the same widget gets both press and release, so one rebuilt
    // in between would lose this cancel.
    QTest::mouseRelease(cancel.data(), Qt::LeftButton);
    EXPECT_TRUE(collections().samplePackRun().isCanceling());
    runHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return part<QLabel>("canceledNote") != nullptr; }, 5000));
}

TEST_F(PackSheetsTest, TheExportSheetCountsKnownSamplesAndClosesBeforeItCopies) {
    // The folder panel's answer must be in place before the button that asks for it is clicked.
    platform_->folderAnswers = {data_.path().string()};
    auto& exports = area<SamplePackCoordinator>(model());
    // The library holds three sounds, and 9998 and 9999 are not among their ids, so two of the
    // four remain.
    exports.setExportIDs(std::vector<std::int64_t>{ids_[0], 9998, ids_[1], 9999});
    exports.setShowExport(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet() != nullptr; }, 5000));
    EXPECT_EQ(part<QLabel>("sheetTitle")->text().toStdString(), "Copy 2 samples");
    // The template edited here is the pack sheet's too.
    part<FileNameSection>("fileNames")->press("n");
    EXPECT_EQ(stored("export.template"), "{name}{n}");
    part<QPushButton>("chooseFolder")->click();
    // The sheet must close while the copy is still held; only then does runHeld let the exporter
    // be called.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet() == nullptr; }, 5000));
    runHeld();
    ASSERT_EQ(exported_.size(), 1u);
    EXPECT_EQ(exported_.front().size(), 2u);
    // The template gives the name and then the number, here 1 padded to two digits: Kick, 01 and
    // the extension.
    EXPECT_EQ(exported_.front().front().fileName, "Kick01.wav");
}

TEST_F(PackSheetsTest, TheExportSheetWithNothingLeftAndStoredDepths) {
    struct Case {
        std::string stored;
        int shown;
    };
    // "bogus" is no known depth, so the first entry is shown without the WAV note. "float32" is
    // accepted but has no entry, so the menu shows no choice while the note appears. "int24" is
    // the entry at index 2, also with the note.
    for (const auto& each : std::vector<Case>{{"bogus", 0}, {"float32", -1}, {"int24", 2}}) {
        preferences_->set("export.bitDepth", each.stored);
        auto& exports = area<SamplePackCoordinator>(model());
        exports.setExportIDs(std::vector<std::int64_t>{9999});
        exports.setShowExport(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet() != nullptr; }, 5000));
        EXPECT_EQ(part<QLabel>("sheetTitle")->text().toStdString(), "Copy 0 samples");
        EXPECT_FALSE(part<QPushButton>("chooseFolder")->isEnabled());
        EXPECT_EQ(part<QComboBox>("bitDepthMenu")->currentIndex(), each.shown) << each.stored;
        EXPECT_EQ(part<QLabel>("writtenAsWAV")->isVisibleTo(sheet()), each.stored != "bogus") << each.stored;
        part<QPushButton>("cancelExport")->click();
        // The sheet must be closed before the next round, so that it opens afresh and reads the
        // next stored depth.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet() == nullptr; }, 5000));
    }
}

}  // namespace
}  // namespace velk
