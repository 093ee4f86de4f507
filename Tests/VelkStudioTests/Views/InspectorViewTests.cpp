#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../App/StudioAppFixture.hpp"
#include "../App/OffscreenApp.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Model/Records/FileMetadata.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryFileMeta.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegments.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingWork.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingAppPlatform.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingEffectsWorkbench.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingPlaybackServices.hpp"
#include "VelkStudio/Views/Inspector/FlowLayout.hpp"
#include "VelkStudio/Views/Inspector/InspectorView.hpp"
#include "VelkStudio/Views/Library/LibraryTable.hpp"
#include "VelkStudio/Views/MainWindowView.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

using namespace velk;

namespace {

// The window on a library of "Sample 0.wav", "Sample 1.aiff", "Sample
// 2.wav", the inspector found in it, and recording stand-ins for the
// player, the desktop and the effects.
class InspectorViewTest : public testing::Test {
protected:
    // Qt needs its application object before the first widget is made, so this runs ahead of the
    // tests of this class.
    static void SetUpTestSuite() { test::offscreenApplication(); }

    void SetUp() override {
        const auto root = data_ / "Sounds";
        std::vector<ScannedFile> files;
        const char* names[] = {"Sample 0.wav", "Sample 1.aiff", "Sample 2.wav"};
        for (int i = 0; i < 3; ++i) {
            // The files hold just the four letters, not playable audio. That is enough for a
            // listing, and whatever a test needs measured it writes into the record itself.
            test::writeFile(root / names[i], "RIFF");
            files.push_back(ScannedFile{names[i], 4, 1'700'000'000.0 + i, {}});
        }
        {
            // The inner block closes this store before the app opens the database in the same data
            // folder.
            LibraryStore store(data_ / "library.sqlite");
            const auto added = store.rootFolders().addRoot(root.native(), false, VolumeLocator::live());
            store.folderSync().sync(added.id, files, [] { return false; }, VolumeLocator::live());
        }
        test::ModelParts options;
        options.dataFolder = data_.path();
        options.effects = effects_;
        options.player = player_;
        options.platform = platform_;
        // An empty pointer means the app gets no indexing work, so samples stay unmeasured until a
        // test sets their values and no background run overwrites those.
        options.indexingWork = [](LibraryStore&, LibraryAnalyzer&) { return std::shared_ptr<IndexingWork>(); };
        app_ = test::makeStudioApp(options);
        app_->mainWindow()->resize(1400, 900);
        app_->showMainWindow();
        // The window can be up before the library is ready. Tests edit records straight away, so
        // the setup waits until the library is both listed and writable.
        ASSERT_TRUE(
            test::runUntil([&] { return area<LibraryOpeningCoordinator>(app_->model()).isListedAndWritable(); }));
        for (const SampleRecord& record : area<LibraryDataCoordinator>(app_->model()).sampleByID().records())
            ids_.push_back(record.id);
        // The records come in no order the tests rely on. Sorted, the ids follow the order in
        // which the files were added, so ids_[1] is "Sample 1".
        std::sort(ids_.begin(), ids_.end());
        ASSERT_EQ(ids_.size(), 3U);
        view_ = InspectorView::of(app_->mainView().view(ViewKinds::inspector));
        ASSERT_NE(view_, nullptr);
    }

    AppModel& model() { return app_->model(); }

    // A measured loop, focused.
    void focusLoop(std::size_t index = 0) {
        // The record is changed before it is selected, so the inspector meets a loop that already
        // has its tempo of 119.7.
        area<LibraryDataCoordinator>(model()).mutate(ids_[index], [](SampleRecord& record) {
            record.status = SampleStatus::ok;
            record.duration = 4;
            record.loudnessDB = -12;
            record.isLoop = true;
            record.bpm = 119.7;
        });
        area<FocusCoordinator>(model()).select(ids_[index], false, false, false);
        settle();
    }

    // Returns a copy taken after the work has settled. Calling it again is the way to see a later
    // change, and some tests call it just to settle and draw.
    InspectorView::Shown shown() {
        settle();
        return view_->shown();
    }

    void settle() {
        // If work never comes to rest, this fails the test but lets it go on, so later failures in
        // the same test may be mere consequences.
        EXPECT_TRUE(test::runUntilSettled([&] { return hasRunningJobs(model()); }));
    }

    // Looks the record up anew on each call, so a check sees the latest edit. The index must be 0
    // to 2 and the sample must still be in the library, because the lookup result is dereferenced
    // directly.
    const SampleRecord& record(std::size_t index) {
        return *area<LibraryDataCoordinator>(model()).sampleByID()[ids_[index]];
    }

    test::TempDir data_{"inspector"};
    std::shared_ptr<RecordingEffectsWorkbench> effects_ = std::make_shared<RecordingEffectsWorkbench>();
    std::shared_ptr<RecordingSamplePlayer> player_ = std::make_shared<RecordingSamplePlayer>();
    std::shared_ptr<RecordingAppPlatform> platform_ = std::make_shared<RecordingAppPlatform>();
    std::unique_ptr<StudioApp> app_;
    std::vector<std::int64_t> ids_;
    InspectorView* view_ = nullptr;
};

TEST_F(InspectorViewTest, FollowsTheSelectionFromNothingToOneSampleToSeveral) {
    EXPECT_EQ(shown().state, InspectorState::none);

    area<FocusCoordinator>(model()).select(ids_[1], false, false, false);
    auto one = shown();
    EXPECT_EQ(one.state, InspectorState::one);
    EXPECT_EQ(one.name, "Sample 1");
    // The file's contents are the letters "RIFF", yet the fact shown is AIFF, so the format comes
    // from the file name. Nothing else is listed because nothing has been measured.
    EXPECT_EQ(one.facts, std::vector<std::string>{"AIFF"});
    EXPECT_EQ(one.usage, "never used");
    EXPECT_EQ(one.playLine, "Never heard");
    EXPECT_EQ(one.properties, (std::vector<PropertyRow>{{"Properties", "Not measured yet."}}));
    EXPECT_EQ(one.similarStatus, "Not analyzed yet.");

    // Setting two ids on the selection itself, without the focus coordinator, must also reach the
    // view.
    area<SelectionState>(model()).setIDs({ids_[0], ids_[2]});
    EXPECT_EQ(shown().state, InspectorState::several);
    // The view hands the model the selection's own records, so the model's
    // reading of them is kept for the next refresh rather than redone.
    EXPECT_NE(area<LibraryCache>(model()).selectionReading, nullptr);
}

TEST_F(InspectorViewTest, PlayStartsThisSampleAndStopOnlyEndsItWhileItPlays) {
    focusLoop();
    view_->pressPlay();
    ASSERT_EQ(player_->requests.size(), 1U);
    EXPECT_EQ(player_->requests.back().sampleID, ids_[0]);

    // Another sample plays: the button still plays this one.
    PlaybackState other;
    // The playing state is set by hand. With ids_[2] playing while the inspector shows ids_[0],
    // the button must stay "Play", and pressing it adds a second request without a stop.
    other.playing = PlaybackState::Playing{ids_[2], 0};
    area<PlaybackCoordinator>(model()).setPlayback(other);
    EXPECT_EQ(shown().transport.front(), "Play");
    view_->pressPlay();
    EXPECT_EQ(player_->requests.size(), 2U);
    EXPECT_TRUE(player_->stops.empty());

    PlaybackState mine;
    mine.playing = PlaybackState::Playing{ids_[0], 0};
    area<PlaybackCoordinator>(model()).setPlayback(mine);
    EXPECT_EQ(shown().transport.front(), "Stop");
    // The count is compared as a difference, since the earlier presses may already have stopped an
    // effects preview.
    const int effectStops = effects_->previewStops;
    view_->pressPlay();
    EXPECT_EQ(player_->stops, std::vector<bool>{true});
    EXPECT_EQ(area<PlaybackStore>(model()).preview(), std::nullopt);
    EXPECT_EQ(effects_->previewStops, effectStops + 1);
    // Still two requests: the press that stops must not start the sample again.
    EXPECT_EQ(player_->requests.size(), 2U);

    // "Build Kit" is always offered; "Find Similar" waits for the map.
    const auto transport = shown().transport;
    EXPECT_NE(std::find(transport.begin(), transport.end(), "Build Kit"), transport.end());
    // No analysis snapshot has been set in this test, which is why the button is missing.
    EXPECT_EQ(std::find(transport.begin(), transport.end(), "Find Similar"), transport.end());
}

TEST_F(InspectorViewTest, ReturnPlaysFromTheListButOnlyCommitsInTheTempoField) {
    focusLoop();
    app_->mainWindow()->activateWindow();
    // Keyboard focus is given to a widget only in an active window, so the focus checks below
    // depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(app_->mainWindow()));
    QWidget* list = app_->table().widget();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    // One request is the baseline for the tempo field: Return there must leave the count at 1.
    EXPECT_EQ(player_->requests.size(), 1U);

    auto* field = app_->mainWindow()->findChild<QLineEdit*>(QStringLiteral("tempoField"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    // A comma is accepted as the decimal sign, so "120,5" is stored as 120.5.
    field->setText(QStringLiteral("120,5"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(player_->requests.size(), 1U);
    EXPECT_EQ(record(0).bpmManual, 120.5);
}

TEST_F(InspectorViewTest, TheTempoFieldStoresValidTempiAndRevertsTheRest) {
    focusLoop();
    // With no manual tempo the field shows the measured one. A submitted value goes into
    // bpmManual, and the field shows that from then on.
    EXPECT_EQ(view_->tempoFieldText(), "119.7");
    view_->submitTempo("120");
    settle();
    EXPECT_EQ(record(0).bpmManual, 120);
    EXPECT_EQ(view_->tempoFieldText(), "120");
    // Text that is no number, a number below the accepted range and an empty field all leave 120
    // in place. Emptying the field therefore does not remove a manual tempo.
    for (const char* wrong : {"abc", "19.9", ""}) {
        view_->submitTempo(wrong);
        settle();
        EXPECT_EQ(view_->tempoFieldText(), "120") << wrong;
        EXPECT_EQ(record(0).bpmManual, 120) << wrong;
    }
    // Spaces around the number are not part of it, as in the several-samples field.
    view_->submitTempo(" 99 ");
    settle();
    EXPECT_EQ(record(0).bpmManual, 99);
    EXPECT_EQ(view_->tempoFieldText(), "99");
    // Gives the first sample a manual 120, so the next check can tell a refreshed field from one
    // that kept the old text: the third sample was never edited and must show 119.7.
    view_->submitTempo("120");
    settle();
    // Another sample brings its own tempo into the field.
    focusLoop(2);
    EXPECT_EQ(view_->tempoFieldText(), "119.7");

    // A loop still being measured shows its tempo once it is measured.
    area<LibraryDataCoordinator>(model()).mutate(ids_[1], [](SampleRecord& record) {
        // The sample is marked as a loop but has no tempo yet, so the field has to be empty rather
        // than show a number left from the sample before.
        record.status = SampleStatus::ok;
        record.duration = 4;
        record.isLoop = true;
    });
    area<FocusCoordinator>(model()).select(ids_[1], false, false, false);
    settle();
    EXPECT_EQ(view_->tempoFieldText(), "");
    // The selection stays the same here. The change of the record alone has to refresh the field.
    area<LibraryDataCoordinator>(model()).mutate(ids_[1], [](SampleRecord& record) {
        record.loudnessDB = -12;
        record.bpm = 119.7;
    });
    settle();
    EXPECT_EQ(view_->tempoFieldText(), "119.7");
}

TEST_F(InspectorViewTest, CategoryAndMoodMenusEditThroughTheModel) {
    // These are the automatic values. The menu edits below must go into the manual fields and
    // leave these as they are, so that the user can return to them.
    area<LibraryDataCoordinator>(model()).mutate(ids_[0], [](SampleRecord& record) {
        record.category = "Kick";
        record.setMoodsAuto({"Dark", "Happy"});
    });
    focusLoop();
    const auto titles = view_->categoryMenuTitles();
    ASSERT_GE(titles.size(), 2U);
    EXPECT_EQ(titles[0], "Field recording");
    EXPECT_EQ(titles[1], "");
    // The way back to the automatic category is offered only once a manual one is set, and it
    // names the category that would return.
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "Use automatic (Kick)"), titles.end());

    view_->chooseCategory("Snare");
    settle();
    EXPECT_EQ(record(0).categoryManual, "Snare");
    EXPECT_EQ(view_->categoryMenuTitles().back(), "Use automatic (Kick)");
    view_->chooseCategory("Use automatic (Kick)");
    settle();
    // Choosing the automatic entry clears the manual value altogether; it does not store "Kick" as
    // a manual choice.
    EXPECT_EQ(record(0).categoryManual, std::nullopt);

    view_->toggleMood("Epic");
    settle();
    // The first toggle starts from the automatic moods and stores the result as a manual list, so
    // adding "Epic" keeps "Dark" and "Happy".
    EXPECT_EQ(record(0).moodsManual(), (std::vector<std::string>{"Epic", "Dark", "Happy"}));

    area<LibraryDataCoordinator>(model()).mutate(
        ids_[0], [](SampleRecord& record) { record.setMoodsManual(std::vector<std::string>{"Dark"}); });
    settle();
    view_->toggleMood("Dark");
    settle();
    // Removing the last manual mood leaves an empty list, which is not the same as no list. The
    // automatic "Dark" and "Happy" stay hidden, and the row reads "None".
    EXPECT_EQ(record(0).moodsManual(), std::vector<std::string>{});
    const auto rows = shown().properties;
    EXPECT_NE(std::find(rows.begin(), rows.end(), PropertyRow{"Mood", "None"}), rows.end());
}

TEST_F(InspectorViewTest, TagsAreAddedFromTheFieldWhichAlwaysEmptiesAndRemovedByTheirCross) {
    focusLoop();
    view_->submitTag("  Rain ");
    // Read without settling: the field must be empty as soon as the tag is submitted.
    EXPECT_EQ(view_->tagFieldText(), "");
    EXPECT_EQ(shown().tags, std::vector<std::string>{"Rain"});
    // Differs from the stored tag only in case, so no second tag is added and the first spelling
    // stays. The field empties even though nothing was added.
    view_->submitTag("rain");
    EXPECT_EQ(view_->tagFieldText(), "");
    EXPECT_EQ(shown().tags, std::vector<std::string>{"Rain"});
    view_->removeChip("Rain");
    EXPECT_TRUE(shown().tags.empty());
}

TEST_F(InspectorViewTest, FileInfoShowsTheStoredMetadataAsTypedAndReloadsOnARevision) {
    FileMetadata meta;
    // The markup must appear letter by letter in the view, not turn into bold text.
    meta.title = "<b>x</b>";
    meta.subcategory = "Steps";
    // Saved before the sample is selected, so the first display already finds it in the store.
    area<AppServices>(model()).store->fileMeta().saveFileMetadata({{ids_[0], meta}});
    focusLoop();
    const std::vector<PropertyRow> wav{{"Title", "<b>x</b>"},
                                       {"Category", "Steps"},
                                       {"button", "Write Tags into File\u2026"}};
    EXPECT_EQ(shown().fileInfo, wav);

    meta.keywords = {"rain", "roof"};
    area<AppServices>(model()).store->fileMeta().saveFileMetadata({{ids_[0], meta}});
    EXPECT_EQ(shown().fileInfo, wav);  // nothing tells it yet
    // Writing to the store does not notify the view. Raising the revision makes the inspector read
    // the metadata again for the sample that is still selected.
    area<EditorState>(model()).bumpFileInfoRevision();
    const std::vector<PropertyRow> reloaded{{"Title", "<b>x</b>"},
                                            {"Category", "Steps"},
                                            {"Keywords", "rain, roof"},
                                            {"button", "Use Keywords as Tags"},
                                            {"button", "Write Tags into File\u2026"}};
    EXPECT_EQ(shown().fileInfo, reloaded);

    // An AIFF file offers no writing into the file, and has no metadata here.
    area<FocusCoordinator>(model()).select(ids_[1], false, false, false);
    EXPECT_TRUE(shown().fileInfo.empty());
}

TEST_F(InspectorViewTest, AFieldRecordingsSegmentCountFollowsItsStoredSegments) {
    // A measured recording of 900 seconds that is not marked as a loop. Its Type row counts parts,
    // and starts at 0 because no segments are stored.
    area<LibraryDataCoordinator>(model()).mutate(ids_[0], [](SampleRecord& record) {
        record.status = SampleStatus::ok;
        record.duration = 900;
        record.loudnessDB = -30;
    });
    area<FocusCoordinator>(model()).select(ids_[0], false, false, false);
    // Settles and reads the view anew on each call. Without a Type row it returns an empty string,
    // so the search for the count fails and the message shows nothing after it.
    const auto type = [&] {
        for (const PropertyRow& row : shown().properties)
            if (row.label == "Type") return row.value;
        return std::string();
    };
    EXPECT_NE(type().find("0 parts"), std::string::npos) << type();

    // A re-index that stores new segments may leave the record unchanged;
    // the end of the run still brings the new count.
    area<AppServices>(model()).store->segments().writeSegments(ids_[0], {{0, 300, {1, 0}}, {300, 600, {0, 1}}});
    area<EditorState>(model()).bumpFileInfoRevision();
    EXPECT_NE(type().find("2 parts"), std::string::npos) << type();
}

TEST_F(InspectorViewTest, ASimilarRowClickSelectsThatSampleAlone) {
    focusLoop();
    // An empty snapshot is enough to count as analyzed. Without one the status would still say
    // that the sample is not analyzed yet.
    area<LibraryOpeningCoordinator>(model()).setSnapshot(std::make_shared<AnalysisSnapshot>());
    auto& search = area<SearchCoordinator>(model());
    // The rows keep the order they are given in, and a negative score such as -0.2 does not drop a
    // row.
    search.setSimilar({{record(2), 0.8F}, {record(1), -0.2F}});
    EXPECT_EQ(shown().similarStatus, std::nullopt);
    EXPECT_EQ(shown().similar, (std::vector<std::string>{"Sample 2", "Sample 1"}));
    search.setSimilar({});
    EXPECT_EQ(shown().similarStatus, "No similar samples found.");
    search.setSimilar({{record(2), 0.8F}});
    // Called for its settling: the row for "Sample 2" must be drawn before it can be clicked.
    shown();

    auto& selection = area<SelectionState>(model());
    // Two samples are selected first, so the click has to replace the selection and not extend it.
    // Nothing settles in between, since a selection of several would switch the inspector away
    // from its view of one sample.
    selection.setIDs({ids_[0], ids_[1]});
    view_->clickSimilar(0);
    settle();
    EXPECT_EQ(selection.selectedID(), ids_[2]);
    EXPECT_EQ(selection.selectedIDs(), std::set<std::int64_t>{ids_[2]});
}

TEST(FlowLayoutWidget, PlacesFixedSizeChildrenAndAnswersHeightForWidth) {
    test::offscreenApplication();
    QWidget holder;
    // The holder is the parent of the layout and the children, so it deletes them when the test
    // ends.
    auto* flow = new FlowLayout(&holder, 6);
    for (const int width : {60, 30, 20}) {
        auto* child = new QWidget(&holder);
        child->setFixedSize(width, 10);
        flow->addWidget(child);
    }
    EXPECT_TRUE(flow->hasHeightForWidth());
    // At width 100 the first two children take 60 + 6 + 30 = 96. The third would end at 96 + 6 +
    // 20 = 122, so it wraps, and two rows need 10 + 6 + 10 = 26.
    EXPECT_EQ(flow->heightForWidth(100), 26);
    EXPECT_EQ(flow->heightForWidth(300), 10);
    // The size hint is that of a single row without wrapping: 60 + 6 + 30 + 6 + 20 = 122 wide and
    // 10 high.
    EXPECT_EQ(flow->sizeHint(), QSize(122, 10));
    flow->setGeometry(QRect(5, 7, 100, 40));
    // Positions count from the rectangle's corner at (5, 7), not from zero. The second child
    // starts after 60 + 6, and the third begins a new row 10 + 6 further down, back at the left
    // edge.
    EXPECT_EQ(flow->itemAt(1)->geometry(), QRect(5 + 66, 7, 30, 10));
    EXPECT_EQ(flow->itemAt(2)->geometry(), QRect(5, 7 + 16, 20, 10));
}

}  // namespace
