// Exports of chosen samples and sample pack runs, on the manual main queue:
// the writers are scripted and run when the test says, so every ordering of
// progress, cancellation and outcome is the test's own.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../Collections/CollectionsFixture.hpp"
#include "VelkCore/Features/Library/Collections/SamplePackExporter.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/SamplePacks/SamplePackCoordinator.hpp"

namespace velk::test {
namespace {

using Phase = SamplePackRun::Phase;

// Looks the phase up by the position of its alternative in the run's variant, so this list must
// keep the order and the length of that variant. An idle run has index 4; an alternative added
// without a name here would read past the end.
std::string phaseName(const SamplePackRun& run) {
    static const char* names[] = {"exporting", "canceling", "finished", "failed", "idle"};
    return names[run.phase.index()];
}

// Replaces the coordinator's runner, exporter, writer and clock with scripted ones. Started work
// waits in held, runHeld runs it on the test's thread, and what it posts reaches the state only
// when library.queue runs. A test can therefore cancel, close or type between these steps.
struct SamplePackCoordinatorTest : CollectionsFixture {
    std::vector<std::function<void()>> held;
    // One entry for each export that ran, noted before the report is made, so the items can be
    // checked whatever the outcome.
    std::vector<std::vector<TrimExporter::Item>> exported;
    // When left empty, each item is reported as copied.
    std::function<SampleExporter::Report(const std::vector<TrimExporter::Item>&)> copies;
    // Must be set before runHeld runs a pack, since calling an empty std::function throws.
    std::function<SamplePackReport(const SamplePackPlan&, const SamplePackExporter::Progress&,
                                   const SamplePackExporter::IsCancelled&)>
        writer;
    // Seconds, as the coordinator reads them. It stands still unless a writer moves it.
    double clock = 0;

    void SetUp() override {
        CollectionsFixture::SetUp();
        // Two seconds for each sample gives the trim test a known length to fit its trims to.
        for (const auto id : ids) area<LibraryDataCoordinator>(*model).mutate(id, [](SampleRecord& record) { record.duration = 2; });
        auto& packs = coordinator();
        // Work waits for runHeld, on the test's thread.
        packs.runner = [this](std::function<void(const TaskHandle&)> work) {
            // The empty task only supplies a handle. The held work and the coordinator get the
            // same one, so a cancel made before runHeld can still reach the work.
            TaskHandle handle = TaskHandle::run([](const TaskHandle&) {});
            held.push_back([work = std::move(work), handle] { work(handle); });
            return handle;
        };
        packs.itemExporter = [this](const std::vector<TrimExporter::Item>& items, const ExportFormat&,
                                    const std::filesystem::path& folder) {
            exported.push_back(items);
            if (copies) return copies(items);
            SampleExporter::Report report;
            // Only the paths are made up here; no file is written.
            for (const auto& item : items) report.copied.push_back(folder / item.fileName);
            return report;
        };
        packs.packWriter = [this](const SamplePackPlan& plan, const std::filesystem::path&,
                                  const SamplePackExporter::Progress& progress,
                                  const SamplePackExporter::IsCancelled& isCancelled) {
            // The writer is looked up when the pack runs, not when the fixture is set up, so a
            // test may set it at any point before runHeld.
            return writer(plan, progress, isCancelled);
        };
        packs.clock = [this] { return clock; };
    }

    SamplePackCoordinator& coordinator() { return area<SamplePackCoordinator>(*model); }
    RecordingAppPlatform& platform() { return *library.platform; }
    const SamplePackRun& run() { return state().samplePackRun(); }
    void runHeld() {
        // The list is taken out before it runs. Work that starts more work then adds to an empty
        // held, not to the vector being walked, and the new work waits for the next runHeld.
        auto work = std::move(held);
        held.clear();
        for (auto& each : work) each();
    }
    void exportIDs(std::optional<IDs> chosen) { area<SamplePackCoordinator>(*model).setExportIDs(std::move(chosen)); }
    // The sheet is opened first because startSamplePack takes its collection from the state's
    // target and does nothing without one.
    void startPack(std::int64_t collection) {
        state().openSamplePack(collection);
        coordinator().startSamplePack({PackFormat::wav(24, PackFormat::SourceRate{})}, "{name}", library.data.path());
    }
    // A writer that reports one item, then stops as the exporter does once cancelled.
    void writeOneThenObeyCancel(std::vector<std::string>* seen) {
        // The writer keeps the bare pointer to seen, so the vector has to live until the queue has
        // run. Null will do only where the pack is never run.
        writer = [this, seen](const SamplePackPlan& plan, const SamplePackExporter::Progress& progress,
                              const SamplePackExporter::IsCancelled& isCancelled) {
            progress({1, static_cast<std::int64_t>(plan.items.size()), "A.wav"});
            // Runs after the progress above has been applied, before the outcome.
            library.queue.post([this, seen] { seen->push_back(phaseName(run())); });
            // The throw is what ends the run as cancelled. A writer that returned a report here
            // would end it as finished, even after a cancel.
            if (isCancelled()) throw CancellationError();
            SamplePackReport report;
            report.url = library.data / plan.rootFolderName;
            return report;
        };
    }
};

// No chosen samples and two IDs that name no sample must end alike: no panel is opened and no work
// is held.
TEST_F(SamplePackCoordinatorTest, AnExportWithoutKnownSamplesOpensNoPanel) {
    for (const std::optional<IDs>& chosen : {std::optional<IDs>{}, std::optional<IDs>{IDs{9991, 9992}}}) {
        exportIDs(chosen);
        coordinator().exportSelection("{name}", ExportFormat{});
        EXPECT_TRUE(platform().panels.empty());
        EXPECT_TRUE(held.empty());
    }
}

// A copy no file manager can show is told on the status line, with its folder.
TEST_F(SamplePackCoordinatorTest, CopiesNoFileManagerShowsAreToldWhereTheyAre) {
    platform().fileManagerAnswers = false;
    // The answer the next folder panel gives. With none set, the panel counts as cancelled and
    // nothing is exported.
    platform().folderAnswers = {library.data.path().string()};
    copies = [&](const std::vector<TrimExporter::Item>& items) {
        SampleExporter::Report report;
        for (const auto& item : items) report.copied.push_back(library.data / item.fileName);
        return report;
    };
    exportIDs(IDs{ids[0], ids[1]});
    coordinator().exportSelection("{name}", ExportFormat{});
    // Two steps are needed: runHeld makes the copies, and runPending lets the main queue tell
    // their outcome.
    runHeld();
    library.queue.runPending();
    EXPECT_EQ(messages().statusMessage(), "Copied 2 sounds to \u201c" + library.data.path().string() + "\u201d.");
    EXPECT_FALSE(messages().errorMessage());
}

TEST_F(SamplePackCoordinatorTest, AnExportRevealsTheFirstCopyAndNamesUpToThreeFailures) {
    struct Case {
        IDs chosen;
        std::vector<std::string> failing;
        bool revealed;
        std::optional<std::string> message;
    };
    // The first case loses one of three copies, the second all five, which is more than the three
    // names a message holds, so D and E go unnamed. The third loses none and must leave no
    // message.
    const std::vector<Case> cases = {
        {{ids[0], ids[1], ids[2]}, {"C.wav"}, true, "Copied 2 of 3. Could not copy: C.wav"},
        {ids, {"A.wav", "B.wav", "C.wav", "D.wav", "E.wav"}, false,
         "Copied 0 of 5. Could not copy: A.wav, B.wav, and C.wav"},
        {{ids[0], ids[1]}, {}, true, std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.chosen.size());
        // The cases share one model, so the message and the shown files of the case before are
        // cleared. Otherwise the third case would find the second's message.
        messages().setErrorMessage(std::nullopt);
        platform().shownFiles.clear();
        platform().folderAnswers = {library.data.path().string()};
        copies = [&](const std::vector<TrimExporter::Item>& items) {
            SampleExporter::Report report;
            for (const auto& item : items) {
                if (std::find(each.failing.begin(), each.failing.end(), item.fileName) != each.failing.end())
                    report.failures.push_back({item.source, "refused"});
                else
                    report.copied.push_back(library.data / item.fileName);
            }
            return report;
        };
        exportIDs(each.chosen);
        coordinator().exportSelection("{name}", ExportFormat{});
        runHeld();
        library.queue.runPending();
        // One file is shown however many were copied: the first case copies A and B and reveals A
        // alone.
        if (each.revealed)
            EXPECT_EQ(platform().shownFiles, (std::vector<std::vector<std::filesystem::path>>{{library.data / "A.wav"}}));
        else
            EXPECT_TRUE(platform().shownFiles.empty());
        EXPECT_EQ(messages().errorMessage(), each.message);
        EXPECT_FALSE(messages().errorDetail());
    }
    // The panels are not cleared between the cases, so the front one belongs to the first case,
    // which chose three samples.
    const FolderPanel& panel = platform().panels.front();
    EXPECT_EQ(panel.prompt, "Copy Here");
    EXPECT_EQ(panel.message, "Copy 3 samples to this folder");
    EXPECT_TRUE(panel.canCreateFolders);
}

TEST_F(SamplePackCoordinatorTest, ExportItemsAreNamedInOrderAndKeepOnlyTrimsThatStillHoldSound) {
    // This trim lies wholly within the sample's two seconds, so it goes with the item unchanged.
    area<EditorState>(*model).setTrim(SampleTrim(0.5, 1.5, 0), ids[0]);
    area<EditorState>(*model).setTrim(SampleTrim(1.995, 2.5, 0), ids[1]);  // under 0.01 s once fitted to 2 s
    platform().folderAnswers = {library.data.path().string()};
    exportIDs(IDs{ids[0], ids[1], ids[2]});
    // The number in each name is the item's place in the chosen order, written with two digits, as
    // in 01 for the first.
    coordinator().exportSelection("{n} {name}", ExportFormat{});
    runHeld();
    ASSERT_EQ(exported.size(), 1u);
    std::vector<std::string> names;
    for (const auto& item : exported.front()) names.push_back(item.fileName);
    EXPECT_EQ(names, (Names{"01 A.wav", "02 B.wav", "03 C.wav"}));
    ASSERT_TRUE(exported.front()[0].trim);
    EXPECT_EQ(exported.front()[0].trim->start, 0.5);
    // The trim from 1.995 to 2.5 ends at 2 once fitted, which leaves 0.005 s. That is too short to
    // hold sound, so B is exported whole.
    EXPECT_FALSE(exported.front()[1].trim);
    EXPECT_FALSE(exported.front()[2].trim);
}

// No folder answer is set here, so the panel opens once and comes back without a folder.
TEST_F(SamplePackCoordinatorTest, ACancelledFolderPanelExportsNothing) {
    exportIDs(IDs{ids[0]});
    coordinator().exportSelection("{name}", ExportFormat{});
    EXPECT_EQ(platform().panels.size(), 1u);
    EXPECT_TRUE(held.empty());
}

TEST_F(SamplePackCoordinatorTest, StartingWhileAPackIsWrittenDoesNothing) {
    const auto rain = made("Rain", {ids[0], ids[1]});
    // The pack is started but never run in this test, so the writer never touches the null.
    writeOneThenObeyCancel(nullptr);
    startPack(rain);
    const auto token = run().token;
    coordinator().startSamplePack({PackFormat::original()}, "{name}", library.data.path());
    EXPECT_EQ(held.size(), 1u);
    // An unchanged token shows that the run is still the first one and was not replaced by a
    // second with the same numbers.
    EXPECT_EQ(run().token, token);
    // The total of 2 is known as soon as the run starts, before the writer has reported anything.
    EXPECT_EQ(run().progress(), (SamplePackProgress{0, 2, ""}));
}

TEST_F(SamplePackCoordinatorTest, ACancelledRunStaysCancelingThroughLateProgressAndEndsIdle) {
    const auto rain = made("Rain", {ids[0], ids[1]});
    std::vector<std::string> seen;
    writeOneThenObeyCancel(&seen);
    startPack(rain);
    // Cancelled while the work is still held, so the writer's report of one item comes late. It
    // must not turn the phase back to exporting.
    coordinator().cancelSamplePack();
    EXPECT_EQ(phaseName(run()), "canceling");
    runHeld();
    library.queue.runPending();
    EXPECT_EQ(seen, Names{"canceling"});
    EXPECT_EQ(phaseName(run()), "idle");
    // The late report was dropped, not applied and then overwritten.
    EXPECT_EQ(coordinator().progressUpdates(), 0);
    // Cancelling with no run changes nothing.
    coordinator().cancelSamplePack();
    EXPECT_EQ(phaseName(run()), "idle");
}

// The sheet's target goes at once, while the run stays in the canceling phase until its work has
// ended. Only then is it idle.
TEST_F(SamplePackCoordinatorTest, ClosingTheSheetDuringARunCancelsAndClosesAtOnce) {
    const auto rain = made("Rain", {ids[0]});
    std::vector<std::string> seen;
    writeOneThenObeyCancel(&seen);
    startPack(rain);
    coordinator().closeSamplePack();
    EXPECT_FALSE(state().samplePackTarget());
    EXPECT_EQ(phaseName(run()), "canceling");
    runHeld();
    library.queue.runPending();
    EXPECT_EQ(phaseName(run()), "idle");
}

TEST_F(SamplePackCoordinatorTest, AFinishedRunIsRevealedAndClosingReturnsToTheForm) {
    const auto rain = made("Rain", {ids[0], ids[1]});
    std::vector<std::string> seen;
    writeOneThenObeyCancel(&seen);
    startPack(rain);
    runHeld();
    library.queue.runPending();
    EXPECT_EQ(seen, Names{"exporting"});
    ASSERT_EQ(phaseName(run()), "finished");
    EXPECT_EQ(coordinator().progressUpdates(), 1);
    coordinator().revealSamplePack();
    EXPECT_EQ(platform().shownFiles, (std::vector<std::vector<std::filesystem::path>>{{library.data / "Rain"}}));
    // The file manager answered, so the status line has nothing to tell.
    EXPECT_EQ(area<MessagesCoordinator>(*model).statusMessage(), "");
    // Without a file manager the status line says where the pack went.
    platform().fileManagerAnswers = false;
    coordinator().revealSamplePack();
    EXPECT_EQ(area<MessagesCoordinator>(*model).statusMessage(),
              "The pack \u201cRain\u201d is in \u201c" + library.data.path().string() + "\u201d.");
    // The platform notes a request even when no file manager answers it. Removing the second one
    // leaves a single entry for the count at the end.
    platform().shownFiles.pop_back();
    coordinator().samplePackDismissed();
    EXPECT_EQ(phaseName(run()), "idle");
    EXPECT_FALSE(state().samplePackTarget());
    // Opening the same collection again must show the form, not the result of the run before.
    state().openSamplePack(rain);
    EXPECT_EQ(state().samplePackTarget(), rain);
    EXPECT_EQ(phaseName(run()), "idle");
    // Nothing to reveal once idle.
    coordinator().revealSamplePack();
    EXPECT_EQ(platform().shownFiles.size(), 1u);
}

TEST_F(SamplePackCoordinatorTest, APackCompleteBeforeItsCancelWasNoticedShowsItsResult) {
    const auto rain = made("Rain", {ids[0]});
    // This writer never asks whether it was cancelled, as one that was already past its last
    // check. The finished pack exists, so its result wins over the cancel.
    writer = [this](const SamplePackPlan& plan, const SamplePackExporter::Progress&,
                    const SamplePackExporter::IsCancelled&) {
        SamplePackReport report;
        report.url = library.data / plan.rootFolderName;
        return report;
    };
    startPack(rain);
    coordinator().cancelSamplePack();
    runHeld();
    library.queue.runPending();
    EXPECT_EQ(phaseName(run()), "finished");
}

TEST_F(SamplePackCoordinatorTest, AWritersFailureIsTheRunsSentenceAndNoMessage) {
    const auto rain = made("Rain", {ids[0]});
    writer = [](const SamplePackPlan&, const SamplePackExporter::Progress&,
                const SamplePackExporter::IsCancelled&) -> SamplePackReport {
        throw SamplePackError::destinationUnwritable("the disk is full");
    };
    startPack(rain);
    runHeld();
    library.queue.runPending();
    // The text is compared with the error's own sentence, so the wording can change without
    // touching this test.
    EXPECT_EQ(run().failure(), std::string(SamplePackError::destinationUnwritable("the disk is full").what()));
    // The failure belongs to the run and is shown there; a general message would tell it twice.
    EXPECT_FALSE(messages().errorMessage());
}

TEST_F(SamplePackCoordinatorTest, AThousandReportsWithinATwentiethOfASecondReachTheStateOnceBesidesTheLast) {
    const auto rain = made("Rain", {ids[0]});
    writer = [this](const SamplePackPlan& plan, const SamplePackExporter::Progress& progress,
                    const SamplePackExporter::IsCancelled&) {
        for (std::int64_t done = 0; done < 1000; ++done) {
            // A thousand steps of 0.00005 s make 0.05 s in all, so the whole loop fits within the
            // twentieth of a second that lets one report through.
            clock += 0.00005;
            progress({done, 1000, "A.wav"});
        }
        // The last report must come through although it falls in the same twentieth of a second,
        // or the count would stop short of its total.
        progress({1000, 1000, ""});
        SamplePackReport report;
        report.url = library.data / plan.rootFolderName;
        return report;
    };
    startPack(rain);
    // At most three posts may wait: one early report, the last report and the outcome.
    runHeld();
    // What the writer's thread let through, and the outcome.
    EXPECT_LE(library.queue.pendingCount(), 3u);
    library.queue.runPending();
    EXPECT_LE(coordinator().progressUpdates(), 2);
    EXPECT_EQ(phaseName(run()), "finished");
}

TEST_F(SamplePackCoordinatorTest, SubCollectionsGoByNameIgnoringCaseAndKeepTheListOrderOfEqualNames) {
    const auto rain = made("Rain", {ids[0]});
    made("drums", {ids[1]}, rain);
    made("Drums", {ids[2]}, rain);
    made("Ambient", {ids[3]}, rain);
    Names listed;
    // How drums and Drums are ordered in the list is read from the state, not assumed. The plan
    // has to keep that order, since the two names are equal when case is ignored.
    for (const auto& record : state().records())
        if (record.parentID == rain && record.name != "Ambient") listed.push_back(record.name);
    Names planned;
    writer = [&](const SamplePackPlan& plan, const SamplePackExporter::Progress&,
                 const SamplePackExporter::IsCancelled&) {
        for (const auto& child : plan.subCollections) planned.push_back(child.name);
        SamplePackReport report;
        report.url = library.data / plan.rootFolderName;
        return report;
    };
    startPack(rain);
    runHeld();
    ASSERT_EQ(listed.size(), 2u);
    // Ambient was made last and still comes first, so the plan goes by name and not by the order
    // of making.
    EXPECT_EQ(planned, (Names{"Ambient", listed[0], listed[1]}));
}

TEST_F(SamplePackCoordinatorTest, NoTargetOrAVanishedTargetStartsNothing) {
    coordinator().startSamplePack({PackFormat::original()}, "{name}", library.data.path());
    // An ID that no collection has, as after the collection was deleted with the sheet open.
    state().setSamplePackTarget(4242);
    coordinator().startSamplePack({PackFormat::original()}, "{name}", library.data.path());
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(phaseName(run()), "idle");
}

}  // namespace
}  // namespace velk::test
