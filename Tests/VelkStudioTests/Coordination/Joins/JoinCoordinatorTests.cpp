/*
 * Takes joins through their course, from the sheet and the folder panel to the export and its
 * outcome, with a fake exporter in place of the real one. The flow holds the state of the join,
 * while the coordinator moves it on and owns the task. A test sets the exporter before it answers
 * the folder panel, because that answer starts the export. The export runs on another thread and
 * its outcome comes back through the main queue, so a test pumps the queue until the flow is idle
 * and the task is gone, and checks the messages, links and shown files after that.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../ModelLibrary.hpp"
#include "../ModelRoot.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoins.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingAppPlatform.hpp"
#include "VelkStudio/Coordination/Joins/JoinCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using test::ModelLibrary;
using test::pumpUntil;

const JoinSettings settings{60, 0, 16, false};

std::vector<std::string> namesOf(const std::vector<JoinSource>& sources) {
    std::vector<std::string> names;
    for (const auto& source : sources) names.push_back(source.name);
    return names;
}

// A library of four samples, each two seconds long in memory.
struct JoinLibrary : ModelLibrary {
    // Hides the base's member of the same name, which owns the model and can be reached as
    // ModelLibrary::model. Once that is reset, this reference must not be used.
    AppModel& model;
    // The comma operator fixes the order: the files are written first, then the library is opened
    // over them, so that the samples can be found by name in the body below.
    JoinLibrary() : model((addFiles({"a.wav", "b.wav", "c.wav", "d.wav"}), open())) {
        for (const char* name : {"a", "b", "c", "d"})
            area<LibraryDataCoordinator>(model).mutate(idOf(name), [](SampleRecord& record) { record.duration = 2; });
    }
    std::int64_t id(const char* name) const { return idOf(name); }
    JoinCoordinator& join() { return area<JoinCoordinator>(model); }

    // Opens the sheet for a and b, confirms it and lets the folder panel open.
    void confirmSheet() {
        auto& joins = area<JoinCoordinator>(model);
        joins.openJoin({id("a"), id("b")});
        // The settings have to be queued before the sheet is hidden. A sheet that closes with
        // nothing queued counts as canceled and ends the join.
        join().modifyFlow([](JoinFlow& flow) { return flow.queue(settings); });
        joins.setShowJoin(false);  // the sheet goes; the flow keeps its settings
        joins.joinSheetDismissed();
        // The folder panel opens from the main queue and not within the call above, so without
        // this step there would be no panel to answer.
        queue.runPending();
    }
    // Outputs the fake exporter writes: files of the given names in the folder.
    void exportWrites(std::vector<std::string> names) {
        // Captures the names by copy, because the exporter is kept by the coordinator and runs
        // after this function has returned.
        join().exporter = [names](const std::vector<JoinSource>&, const JoinSettings&, const std::string&,
                                  const fs::path& folder, const CancelToken*) {
            std::vector<JoinedOutput> outputs;
            for (const auto& name : names) {
                test::writeFile(folder / name, "joined " + name);
                outputs.push_back({folder / name, {{0, 0, 0, 10}, {1, 0, 10, 20}}});
            }
            return outputs;
        };
    }
    // Both conditions are needed: the flow describes the join, the task is the work behind it, and
    // a join is over only when neither is left.
    bool finished() { return join().flow().isIdle() && !join().task; }
};

TEST(AppModelJoin, TargetsTheMapSelectionOnlyOnTheMap) {
    JoinLibrary library;
    auto& model = library.model;
    auto& selection = area<SelectionState>(model);
    selection.setIDs({library.id("a"), library.id("b")});
    selection.setMapSelection({library.id("c"), library.id("d")});
    auto& joins = area<JoinCoordinator>(model);
    // The map selection is already set here, but outside the map view it is ignored and the
    // ordinary selection counts.
    EXPECT_EQ(joins.joinActionTargets(), selection.actionTargets());
    area<LibraryState>(model).setViewMode(ViewMode::map);
    EXPECT_EQ(joins.joinActionTargets(),
              (std::vector<std::int64_t>{library.id("c"), library.id("d")}));
    // With nothing selected on the map, the ordinary selection is used even in the map view.
    selection.setMapSelection({});
    EXPECT_EQ(joins.joinActionTargets(), selection.actionTargets());
}

TEST(AppModelJoin, OpensWithListedSamplesInListOrderThenTheRest) {
    JoinLibrary library;
    auto& model = library.model;
    // The unknown id is dropped first, which leaves a alone. Fewer than two samples open no sheet,
    // and the flow stays idle.
    area<JoinCoordinator>(model).openJoin({library.id("a"), 9'999});  // one sample that exists is not a join
    EXPECT_TRUE(library.join().flow().isIdle());

    // Only d and b are listed, in that order.
    std::vector<std::int32_t> rows;
    // The visible rows are given as row numbers and not as sample ids, so each id is looked up
    // first. Their order here is the order of the list.
    for (const char* name : {"d", "b"})
        rows.push_back(std::int32_t(*area<LibraryDataCoordinator>(model).sampleByID().rowForID(library.id(name))));
    area<LibraryDataCoordinator>(model).setVisibleRows(rows);
    // The files last 2 seconds, so the trim of c, though set to end at 3, leaves only 2 - 1.995 =
    // 0.005 seconds. The trim of a keeps a full second.
    area<EditorState>(model).replaceTrims({{library.id("a"), SampleTrim(0.5, 1.5, 0.1)},
                                      {library.id("c"), SampleTrim(1.995, 3, 0)}});  // keeps 0.005 s
    area<JoinCoordinator>(model).openJoin({library.id("c"), library.id("b"), 9'999, library.id("a"), library.id("d")});
    ASSERT_TRUE(area<JoinCoordinator>(model).showJoin());
    const auto sources = library.join().flow().sources();
    // Asked for as c, b, unknown, a, d. The listed ones come first in list order, d and b, then
    // the others in the order of the request, c and a. The unknown id is dropped.
    EXPECT_EQ(namesOf(sources), (std::vector<std::string>{"d", "b", "c", "a"}));
    EXPECT_EQ(library.join().flow().name(), "Joined");
    EXPECT_EQ(sources[0].sampleID, library.id("d"));
    EXPECT_EQ(sources[0].url, library.data / "Sounds" / "d.wav");
    EXPECT_EQ(sources[2].trim, std::nullopt);  // too short a trim joins the whole file
    EXPECT_EQ(sources[3].trim, SampleTrim(0.5, 1.5, 0.1));

    // Another request while the sheet is open replaces what it shows.
    area<JoinCoordinator>(model).openJoin({library.id("a"), library.id("b")});
    // The order is worked out anew for the new request: b is listed and a is not, so b comes first
    // although a was named first.
    EXPECT_EQ(namesOf(library.join().flow().sources()), (std::vector<std::string>{"b", "a"}));
}

TEST(AppModelJoin, CancellingTheSheetEndsTheJoinAndTheFolderPanelBringsItBack) {
    JoinLibrary library;
    auto& model = library.model;
    auto& joins = area<JoinCoordinator>(model);
    joins.openJoin({library.id("a"), library.id("b")});
    joins.setShowJoin(true);  // does nothing
    EXPECT_TRUE(joins.showJoin());
    // Hides the sheet without queued settings, which is a cancel.
    joins.setShowJoin(false);
    joins.joinSheetDismissed();
    // Runs whatever the closing may have posted, so that the empty list of panels below means that
    // none was asked for, not that one is still waiting.
    library.queue.runPending();
    EXPECT_TRUE(library.join().flow().isIdle());
    EXPECT_TRUE(library.platform->folderPanels.empty());

    library.confirmSheet();
    ASSERT_EQ(library.platform->folderPanels.size(), 1u);
    EXPECT_EQ(library.platform->folderPanels[0],
              (FolderPanel{"Join Here", "Save joined WAV files in this folder", std::nullopt, true}));
    EXPECT_TRUE(joins.folderPanel());
    // While the folder panel is open, a new request is ignored, unlike one made while the sheet is
    // showing.
    joins.openJoin({library.id("c"), library.id("d")});
    EXPECT_TRUE(library.join().flow().isChoosingFolder());  // a join being prepared is not replaced

    // An answer without a folder means that the panel was canceled. The join is kept, and the
    // sheet returns with the same two sources.
    ASSERT_TRUE(library.platform->answerFolder(std::nullopt));
    EXPECT_FALSE(joins.folderPanel());
    EXPECT_TRUE(joins.showJoin());
    EXPECT_EQ(namesOf(library.join().flow().sources()), (std::vector<std::string>{"a", "b"}));
}

TEST(AppModelJoin, ARecordedJoinMarksJoinedFilesAndShowsThem) {
    JoinLibrary library;
    auto& model = library.model;
    auto& libraryData = area<LibraryDataCoordinator>(model);
    // Kept to show that saving the links of three files raises the revision once and not once per
    // file.
    const auto links = libraryData.joinedLinksRevision();
    // Two of the files land in the library's folder as c.wav and d.wav (as
    // when a join's folder lies in the library); one outside it.
    const fs::path folder = library.data / "Sounds";
    library.exportWrites({"c.wav", "d.wav", "Joined 03.wav"});
    library.confirmSheet();
    ASSERT_TRUE(library.platform->answerFolder(folder));
    // Holds even if the export has already ended on its thread, since the outcome waits in the
    // main queue, which has not been pumped yet.
    EXPECT_TRUE(library.join().flow().isRunning());
    EXPECT_TRUE(library.join().task);
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return library.finished(); }));

    EXPECT_EQ(area<MessagesCoordinator>(model).statusMessage(), "Saved 3 joined files.");
    EXPECT_EQ(libraryData.joinedLinksRevision(), links + 1);
    EXPECT_TRUE(libraryData.sampleByID()[library.id("c")]->isJoined);
    EXPECT_TRUE(libraryData.sampleByID()[library.id("d")]->isJoined);
    EXPECT_FALSE(libraryData.sampleByID()[library.id("a")]->isJoined);
    ASSERT_EQ(library.platform->shownFiles.size(), 1u);
    EXPECT_EQ(library.platform->shownFiles[0],
              (std::vector<fs::path>{folder / "c.wav", folder / "d.wav", folder / "Joined 03.wav"}));
    // This file belongs to none of the four samples, so no record can carry the mark. Its link is
    // stored all the same and can be found by its path.
    EXPECT_TRUE(area<AppServices>(model).store->joins().isJoinedFile(folder / "Joined 03.wav"));
}

TEST(AppModelJoin, JoinedFilesNoFileManagerShowsAreToldWhereTheyAre) {
    JoinLibrary library;
    // Stands for a system where no file manager can show the files. The status message then has to
    // name the folder itself.
    library.platform->fileManagerAnswers = false;
    const fs::path folder = library.data / "Elsewhere";
    library.exportWrites({"Joined 01.wav"});
    library.confirmSheet();
    ASSERT_TRUE(library.platform->answerFolder(folder));
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return library.finished(); }));
    EXPECT_EQ(area<MessagesCoordinator>(library.model).statusMessage(),
              "Saved 1 joined file. It is in \u201c" + folder.string() + "\u201d.");
}

TEST(AppModelJoin, CancellingARunningJoinSaysNothingChanged) {
    JoinLibrary library;
    auto& model = library.model;
    library.join().exporter = [](const std::vector<JoinSource>&, const JoinSettings&, const std::string&,
                                 const fs::path&, const CancelToken* cancel) -> std::vector<JoinedOutput> {
        // Runs for at least 20 seconds if left alone, so the cancel below arrives while it is
        // working. The limit still lets the thread end if no cancel comes.
        for (int i = 0; i < 20'000; ++i) {
            checkCancelled(cancel);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return {};
    };
    library.confirmSheet();
    ASSERT_TRUE(library.platform->answerFolder(library.data / "out"));
    library.join().cancel();
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return library.finished(); }));
    EXPECT_EQ(area<MessagesCoordinator>(model).statusMessage(), "Joining canceled. Source files were not changed.");
    EXPECT_TRUE(library.platform->shownFiles.empty());
    // A cancel is an outcome the user asked for, so it is told as a status and must not raise an
    // error.
    EXPECT_EQ(area<MessagesCoordinator>(model).errorMessage(), std::nullopt);
}

TEST(AppModelJoin, AModelThatGoesStopsItsJoinFirst) {
    JoinLibrary library;
    // Shared with the exporter, which writes it on its own thread, and atomic for that reason. The
    // shared pointer keeps the flag alive however long either side needs it.
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    library.join().exporter = [stopped](const std::vector<JoinSource>&, const JoinSettings&, const std::string&,
                                        const fs::path&, const CancelToken* cancel) -> std::vector<JoinedOutput> {
        for (int i = 0; i < 20'000; ++i) {
            if (cancel && cancel->isCancelled()) {
                *stopped = true;
                throw CancellationError();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return {};
    };
    library.confirmSheet();
    ASSERT_TRUE(library.platform->answerFolder(library.data / "out"));
    // From here on the reference in the fixture dangles, so the rest of the test uses only the
    // flag and the queue.
    library.ModelLibrary::model.reset();  // waits for the join, which would otherwise outlive the store
    // Checked without pumping or waiting: it can be relied on to be true only because the reset
    // returned after the exporter had stopped.
    EXPECT_TRUE(*stopped);
    library.queue.runPending();  // its outcome finds no model
}

TEST(AppModelJoin, AFailedJoinIsShownWithItsDetail) {
    JoinLibrary library;
    auto& model = library.model;
    library.join().exporter = [](const std::vector<JoinSource>& sources, const JoinSettings&, const std::string&,
                                 const fs::path&, const CancelToken*) -> std::vector<JoinedOutput> {
        // Thrown on the export's thread, so it has to be carried over to the main queue before the
        // messages can show it.
        throw JoinError::unsupportedChannels(sources.front().name);
    };
    library.confirmSheet();
    ASSERT_TRUE(library.platform->answerFolder(library.data / "out"));
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return library.finished(); }));
    auto& messages = area<MessagesCoordinator>(model);
    EXPECT_EQ(messages.errorMessage(), "Could not join the samples. Source files were only read, never changed.");
    ASSERT_TRUE(messages.errorDetail());
    // The message stays general, while the reason given by the thrown error goes into the detail.
    EXPECT_NE(messages.errorDetail()->find("more than two channels"), std::string::npos);
    EXPECT_TRUE(library.platform->shownFiles.empty());
}

TEST(AppModelJoin, WithoutALibraryTheFilesStandButTheirLinksAreNotSaved) {
    test::TempDir dir;
    ManualMainQueue queue;
    auto platform = std::make_shared<RecordingAppPlatform>();
    test::ModelParts options;
    options.dataFolder = dir.path();
    options.platform = platform;
    auto model = test::makeModel(queue, options);  // never opened
    JoinCoordinator& join = area<JoinCoordinator>(*model);
    join.exporter = [](const std::vector<JoinSource>&, const JoinSettings&, const std::string&,
                       const fs::path& folder, const CancelToken*) {
        test::writeFile(folder / "Joined 01.wav", "joined");
        return std::vector<JoinedOutput>{{folder / "Joined 01.wav", {{0, 0, 0, 10}}}};
    };
    // Takes the flow by hand through the steps the sheet and the panel would cause, in the same
    // order: open, queue, close, choose a folder. The last step gives what startJoining needs, and
    // modifyFlow passes it on.
    auto start = join.modifyFlow([](JoinFlow& flow) {
        // These paths need not exist, because the fake exporter does not read its sources.
        flow.open({JoinSource("/x/a.wav"), JoinSource("/x/b.wav")}, "Joined");
        flow.queue(settings);
        flow.sheetClosed();
        return flow.folderChosen();
    });
    ASSERT_TRUE(start);
    area<JoinCoordinator>(*model).startJoining(*start, dir / "out");
    ASSERT_TRUE(pumpUntil(queue, [&] { return join.flow().isIdle() && !join.task; }));
    EXPECT_EQ(area<MessagesCoordinator>(*model).errorMessage(),
              "Joined files were saved, but their source links could not be saved. Source files were not changed.");
    EXPECT_EQ(area<MessagesCoordinator>(*model).errorDetail(), std::nullopt);
    // The files are shown even though their links were lost, since the export itself succeeded.
    EXPECT_EQ(platform->shownFiles, (std::vector<std::vector<fs::path>>{{dir / "out" / "Joined 01.wav"}}));
}

}  // namespace
}  // namespace velk
