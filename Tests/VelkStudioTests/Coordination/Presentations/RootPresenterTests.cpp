/*
 * Follows the dialogs of the main window from model state to host calls and back. A test sets a
 * value in the model and turns the queue, upon which RootPresenter opens or closes a sheet, alert
 * or prompt on a recording host; the test then answers through the presenter and checks what was
 * written back. Changes made in the model reach the presenter only when the queue runs, whereas a
 * user's answer is handled within the call. Hence turn() is used after the former and host.take()
 * after the latter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/DriveFixtures.hpp"
#include "../ModelFixture.hpp"
#include "../ModelRoot.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryCollections.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRelocation.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/State/NotificationRecorder.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingAppPlatform.hpp"
#include "VelkStudio/Coordination/Presentations/RootPresenter.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Updates/UpdatesCoordinator.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/SamplePacks/SamplePackCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumKitsCoordinator.hpp"

namespace velk {
namespace {

// Records the presenter's requests and, at each, what the test wants to
// know of the model at that moment.
class WatchingHost final : public DialogHost {
public:
    // The identity is added to the recorded call only when there is one, so a sheet of an item
    // reads "openSheet samplePack 3" and a plain one "openSheet kit".
    void openSheet(RootSheet sheet, const std::string& identity) override {
        note("openSheet " + std::string(toString(sheet)) + (identity.empty() ? "" : " " + identity));
    }
    void closeSheet() override { note("closeSheet"); }
    void openAlert(const AlertValue& alert) override {
        alerts.push_back(alert);
        note("openAlert " + std::string(toString(alert.alert)));
    }
    void closeAlert() override { note("closeAlert"); }
    void openPrompt(const PromptValue& prompt, const std::string& text) override {
        prompts.push_back(prompt);
        texts.push_back(text);
        note("openPrompt " + std::string(toString(prompt.prompt)));
    }
    void closePrompt() override { note("closePrompt"); }

    // Runs the watch at the very moment of the request and appends its answer in brackets. This is
    // how a test tells whether a value was written before or after the host was called; looking at
    // the model afterwards would show only the end state.
    void note(std::string call) {
        if (watch) call += " [" + watch() + "]";
        calls.push_back(std::move(call));
    }
    // Empties the calls alone. Alerts, prompts and texts keep growing through a test, which is why
    // the tests read their last element.
    std::vector<std::string> take() { return std::exchange(calls, {}); }

    std::function<std::string()> watch;
    std::vector<std::string> calls;
    std::vector<AlertValue> alerts;
    std::vector<PromptValue> prompts;
    std::vector<std::string> texts;
};

class RootPresenterTest : public test::ModelFixture {
protected:
    RootPresenterTest() {
        test::ModelParts options;
        options.preferences = preferences;
        options.player = player;
        options.effects = effects;
        options.platform = platform;
        model = test::makeModel(queue, options);
        environment = std::make_unique<AppEnvironment>(test::environmentOf(*model));
        presenter = std::make_unique<RootPresenter>(*environment, queue, host);
        presenter->refresh();
    }

    // What the presenter does once the model's changes reach it.
    std::vector<std::string> turn() {
        queue.runPending();
        return host.take();
    }

    // Compares whole recorded calls, so a name recorded together with arguments would not match
    // the name alone.
    bool called(const std::string& call) const {
        const auto& calls = area<PendingAreasCoordinator>(*model).placeholderCalls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    std::shared_ptr<RecordingAppPlatform> platform = std::make_shared<RecordingAppPlatform>();
    std::shared_ptr<AppModel> model;
    std::unique_ptr<AppEnvironment> environment;
    WatchingHost host;
    // Declared last so that it goes first: the presenter is built on the environment and the host,
    // and both have to outlive it.
    std::unique_ptr<RootPresenter> presenter;
};

using Calls = std::vector<std::string>;

TEST_F(RootPresenterTest, AUserDismissalWritesThenTheAfterCallRuns) {
    // Reads the flag while the host is being called, so "[hidden]" at the closing means the
    // dismissal was written before the sheet was told to close.
    host.watch = [&] { return std::string(area<FirstRunCoordinator>(*model).showWelcome() ? "shown" : "hidden"); };
    area<FirstRunCoordinator>(*model).setShowWelcome(true);
    EXPECT_EQ(turn(), Calls{"openSheet welcome [shown]"});
    presenter->sheetDismissed();
    EXPECT_EQ(host.take(), Calls{"closeSheet [hidden]"});
    // welcomeDismissed() ran after the sheet had gone: with no choice it
    // goes on to the contribution offer.
    EXPECT_EQ(area<LabelSharingCoordinator>(*model).promptChecks(), 1);
    EXPECT_FALSE(presenter->sheet());
}

// The item lives in the model, and its id p1 becomes the sheet's identity. At the closing the
// watch already answers "none": the prompt is cleared before the host hears of it.
TEST_F(RootPresenterTest, TheModelOfferIsClearedByTheDismissalAndAgainAfterwards) {
    auto& modelState = area<ModelState>(*model);
    host.watch = [&] { return std::string(modelState.prompt() ? "offer" : "none"); };
    modelState.setPrompt(ModelPrompt{"p1", {}, {}});
    EXPECT_EQ(turn(), Calls{"openSheet modelPrompt p1 [offer]"});
    presenter->sheetDismissed();
    EXPECT_EQ(host.take(), Calls{"closeSheet [none]"});
    EXPECT_FALSE(modelState.prompt());
}

TEST_F(RootPresenterTest, ExportIdsAreClearedAfterTheSheetOnlyWhenSet) {
    // The raw observable is fetched by name so that a recorder can listen to this one field and
    // nothing else.
    const ObservedBase* exportIDs = field(*model, "exportIDs");
    ASSERT_NE(exportIDs, nullptr);
    auto& exports = area<SamplePackCoordinator>(*model);
    host.watch = [&] { return std::string(exports.exportIDs() ? "ids" : "none"); };
    exports.setExportIDs(std::vector<std::int64_t>{4, 5});
    exports.setShowExport(true);
    turn();
    presenter->sheetDismissed();
    // Unlike the flag that shows the sheet, the ids are still there while it closes and are
    // cleared only afterwards. Clearing them earlier would change this to "[none]".
    EXPECT_EQ(host.take(), Calls{"closeSheet [ids]"});
    EXPECT_FALSE(exports.exportIDs());

    // Attached once the ids are empty. The second showing has none, so its dismissal must not
    // write the field at all; the recorder would have named any change it was told of.
    NotificationRecorder recorder({{"exportIDs", exportIDs}});
    exports.setShowExport(true);
    turn();
    presenter->sheetDismissed();
    EXPECT_TRUE(recorder.names().empty());
}

TEST_F(RootPresenterTest, TheUpdateSheetCancelsFirstAndRestartsAfterwards) {
    UpdateActivity installing;
    installing.beginInstall("Downloading");
    UpdateActivity ready = installing;
    ready.finishInstall("/opt/Tessmere", "Restart to finish");
    // A dismissal from outside cancels: the state ends and nothing restarts.
    for (const auto& activity : {installing, ready}) {
        // Both states behave alike, even the one that is ready to restart: the activity falls back
        // to its empty value and no relaunch is recorded.
        area<UpdatesCoordinator>(*model).setUpdateActivity(activity);
        EXPECT_EQ(turn(), Calls{"openSheet updateInstall"});
        presenter->sheetDismissed();
        EXPECT_EQ(host.take(), Calls{"closeSheet"});
        EXPECT_EQ(area<UpdatesCoordinator>(*model).updateActivity(), UpdateActivity{});
        EXPECT_TRUE(platform->relaunches.empty());
        // The cleared activity reaches the presenter as a change too, and must not open or close
        // anything a second time.
        EXPECT_EQ(turn(), Calls{});
    }
    // Restart closes the sheet; only once it has gone does the new app start.
    area<UpdatesCoordinator>(*model).setUpdateActivity(ready);
    EXPECT_EQ(turn(), Calls{"openSheet updateInstall"});
    // Counts relaunches at the moment of closing. "[0]" followed by one recorded relaunch proves
    // the order: the sheet goes first, then the new app starts.
    host.watch = [&] { return std::to_string(platform->relaunches.size()); };
    area<UpdateInstallCoordinator>(*model).restartAfterUpdate();
    EXPECT_EQ(turn(), Calls{"closeSheet [0]"});
    // The state holds the install folder, and the relaunch names the program inside it:
    // /opt/Tessmere becomes /opt/Tessmere/bin/tessmere.
    EXPECT_EQ(platform->relaunches, std::vector<std::filesystem::path>{"/opt/Tessmere/bin/tessmere"});
    EXPECT_EQ(platform->terminations, 1);
    // An empty function turns the watch off, so later calls are recorded without brackets.
    host.watch = nullptr;
    UpdateActivity checking;
    // A check is an activity as well, but the sheet belongs to an install, so nothing opens.
    checking.beginCheck(false);
    area<UpdatesCoordinator>(*model).setUpdateActivity(checking);
    EXPECT_EQ(turn(), Calls{});
}

TEST_F(RootPresenterTest, AnOwnersClearClosesWithoutTheWriteAndTheAfterCallStillRuns) {
    area<CollectionsState>(*model).setSamplePackTarget(3);
    EXPECT_EQ(turn(), Calls{"openSheet samplePack 3"});
    // The sheet's own button: the owner clears the value.
    area<CollectionsState>(*model).setSamplePackTarget(std::nullopt);
    // Here the model changed, not the dialog, so the closing comes with the next turn of the
    // queue.
    EXPECT_EQ(turn(), Calls{"closeSheet"});
    EXPECT_FALSE(called("samplePackDismissed"));

    auto& exports = area<SamplePackCoordinator>(*model);
    exports.setExportIDs(std::vector<std::int64_t>{1});
    exports.setShowExport(true);
    turn();
    // The owner lowers the flag but leaves the ids set. They are gone after the turn, so the
    // clearing that follows a closed sheet also happens when no user dismissed it.
    exports.setShowExport(false);
    EXPECT_EQ(turn(), Calls{"closeSheet"});
    EXPECT_FALSE(exports.exportIDs());
}

TEST_F(RootPresenterTest, TheSamplePackSheetOfAMissingRecordStillDismisses) {
    area<CollectionsState>(*model).setSamplePackTarget(99);  // no such collection
    // The identity is the target id itself, so the sheet opens without a record behind it. Its
    // dismissal still has to clear the target, or the sheet would stay wanted.
    EXPECT_EQ(turn(), Calls{"openSheet samplePack 99"});
    presenter->sheetDismissed();
    EXPECT_EQ(host.take(), Calls{"closeSheet"});
    EXPECT_FALSE(area<CollectionsState>(*model).samplePackTarget());
}

TEST_F(RootPresenterTest, WritingTrueThroughAGuardedOrItemBindingChangesNothing) {
    for (const RootSheet sheet : allRootSheets) {
        // These six show by a flag that true really sets. The others show because of an item or a
        // state, and a bare true brings neither. The loop runs over the full list, so a sheet
        // added there is held to the rule unless it is named here.
        const bool plainFlag = sheet == RootSheet::welcome || sheet == RootSheet::contributionPrompt ||
                               sheet == RootSheet::kit || sheet == RootSheet::exportSamples ||
                               sheet == RootSheet::join || sheet == RootSheet::split;
        if (plainFlag) continue;
        RootSheets::write(sheet, true, *environment);
        EXPECT_FALSE(RootSheets::presented(sheet, *environment)) << toString(sheet);
    }
    EXPECT_EQ(turn(), Calls{});
}

TEST_F(RootPresenterTest, ANewItemRebuildsTheSheetAndOneSheetShowsAtATime) {
    CollectionRecord first;
    first.id = 1;
    CollectionRecord second;
    second.id = 2;
    auto& collections = area<CollectionsState>(*model);
    collections.setDescriptionTarget(first);
    area<DrumKitsCoordinator>(*model).setShowKit(true);
    // The description was asked for first, yet the kit sheet opens: the choice does not go by the
    // order of requests. The description waits in the model and opens in the turn that closes the
    // kit.
    EXPECT_EQ(turn(), Calls{"openSheet kit"});
    area<DrumKitsCoordinator>(*model).setShowKit(false);
    EXPECT_EQ(turn(), (Calls{"closeSheet", "openSheet collectionDescription 1"}));
    collections.setDescriptionTarget(second);
    // Same kind of sheet, other identity: going from 1 to 2 closes and opens again instead of
    // changing the open sheet in place.
    EXPECT_EQ(turn(), (Calls{"closeSheet", "openSheet collectionDescription 2"}));
    presenter->sheetDismissed();
    EXPECT_FALSE(collections.descriptionTarget());
}

TEST_F(RootPresenterTest, TheLocateSheetStaysUpWhileApplying) {
    // Walks the state through its steps before handing it over. The token from choose() has to
    // accompany the result, tying the identified folders to that choice.
    FolderRelocationState state;
    state.open(std::nullopt, {});
    const auto token = *state.choose({std::nullopt, "/new/Drums"});
    state.identified({{1, "", "/old/Drums", 2, 2}}, token);
    state.beginApplying();
    area<FoldersCoordinator>(*model).setRelocation(state);
    EXPECT_EQ(turn(), Calls{"openSheet locateFolder"});
    presenter->sheetDismissed();
    // The dismissal neither closes the sheet nor touches the state; a turn would also have shown a
    // closing that came late.
    EXPECT_EQ(turn(), Calls{});
    EXPECT_TRUE(area<FoldersCoordinator>(*model).relocation().isApplying());
}

// ---- Alerts -----------------------------------------------------------------------------------

DeviceDrive kicks() { return test::deviceDriveWithRoot("KICKS", "Kicks", ""); }

TEST_F(RootPresenterTest, NormalizeSubmitsTheDrivesJobAndCancelOnlyClears) {
    auto& devices = area<DevicesState>(*model);
    devices.setNormalizeRequest(kicks());
    EXPECT_EQ(turn(), Calls{"openAlert normalize"});
    EXPECT_EQ(host.alerts.back().title, "Normalize all samples on Kicks?");
    // Buttons are answered by their index in the alert: 0 is the action and 1 is Cancel. Cancel
    // clears the request and leaves the drive without a task.
    presenter->alertButton(1);  // Cancel
    EXPECT_EQ(host.take(), Calls{"closeAlert"});
    EXPECT_FALSE(devices.driveTasks().task("KICKS"));
    EXPECT_FALSE(devices.normalizeRequest());

    devices.setNormalizeRequest(kicks());
    turn();
    presenter->alertButton(0);
    // Tasks are kept under the drive's id KICKS, while the alert's title used its name Kicks.
    EXPECT_EQ(devices.driveTasks().task("KICKS"), DriveTask::normalizing);
    EXPECT_FALSE(devices.normalizeRequest());
}

TEST_F(RootPresenterTest, AReplacedRequestShowsBeforeItCanBeActedOn) {
    DeviceProfile sampler = DeviceProfile::squidSalmple();
    sampler.name = "Sampler";
    DriveSetUpRequest first{test::mountedDrive("A", "A"), sampler, {}};
    first.plan.create = {"Kits"};
    DriveSetUpRequest second = first;
    second.drive = test::mountedDrive("B", "B");
    auto& devices = area<DevicesState>(*model);
    devices.setSetUpRequest(first);
    turn();
    // The queue is deliberately not turned, so the user still sees the alert for A while the model
    // already holds B.
    devices.setSetUpRequest(second);  // not yet drawn
    // Meant for A, this press sets up neither drive. It only brings the alert for B onto the
    // screen, and the next press acts on what is then shown.
    presenter->alertButton(0);
    EXPECT_EQ(host.take(), Calls{"openAlert setUp"});
    EXPECT_EQ(host.alerts.back().title, "Set up B for Sampler?");
    EXPECT_FALSE(devices.driveTasks().task("A"));
    presenter->alertButton(0);
    EXPECT_EQ(devices.driveTasks().task("B"), DriveTask::settingUp);
    EXPECT_FALSE(devices.driveTasks().task("A"));
    EXPECT_FALSE(devices.setUpRequest());
}

TEST_F(RootPresenterTest, ASetUpThatCannotRunOffersCloseAlone) {
    DriveSetUpRequest refused{test::mountedDrive("A", "A"), DeviceProfile::squidSalmple(), {}};
    // A problem in the plan takes the action away, so index 0 is now Close: pressing it clears the
    // request and starts no task.
    refused.plan.problem = "No.";
    area<DevicesState>(*model).setSetUpRequest(refused);
    turn();
    ASSERT_EQ(host.alerts.back().buttons.size(), 1u);
    presenter->alertButton(0);
    EXPECT_FALSE(area<DevicesState>(*model).setUpRequest());
    EXPECT_FALSE(area<DevicesState>(*model).driveTasks().task("A"));
}

TEST_F(RootPresenterTest, CopyDetailsClosesAtOnceAndARefusedClipboardComesBackWithCloseAlone) {
    platform->refuseCopy = true;
    auto& messages = area<MessagesCoordinator>(*model);
    messages.show(std::runtime_error("disk I/O error"), "Saving failed.");
    EXPECT_EQ(turn(), Calls{"openAlert error"});
    EXPECT_EQ(host.alerts.back().buttons.size(), 2u);
    presenter->alertButton(0);  // Copy Details
    // The alert closes before the outcome of the copy is known, so the failure has to come back as
    // a new message.
    EXPECT_EQ(host.take(), Calls{"closeAlert"});
    EXPECT_FALSE(messages.errorMessage());
    // The copy runs off the main queue, then posts its outcome.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Runs posted work until the refusal arrives. The limit of ten seconds turns a lost outcome
    // into a failed check instead of an endless loop.
    while (!messages.errorMessage() && std::chrono::steady_clock::now() < giveUp) {
        queue.runPending();
        std::this_thread::yield();
    }
    EXPECT_EQ(turn(), Calls{"openAlert error"});
    EXPECT_EQ(host.alerts.back().message, "Could not copy. Select the text and copy it by hand.");
    // The first alert had two buttons. This one has Close alone, so a failed copy does not offer
    // the same copy again.
    EXPECT_EQ(host.alerts.back().buttons, (std::vector<DialogButton>{{"Close", ButtonRole::none, true}}));
    presenter->alertDismissed();  // Escape
    EXPECT_EQ(host.take(), Calls{"closeAlert"});
    EXPECT_FALSE(messages.errorMessage());
}

TEST_F(RootPresenterTest, AlertsGoAboveASheetAndWaitForEachOther) {
    area<DrumKitsCoordinator>(*model).setShowKit(true);
    area<MessagesCoordinator>(*model).setErrorMessage("First.");
    area<DevicesState>(*model).setNormalizeRequest(kicks());
    // The error was set first, but normalize opens first, so waiting alerts are not taken by age.
    // No closeSheet appears between the two calls: the alert goes on top of the kit sheet.
    EXPECT_EQ(turn(), (Calls{"openSheet kit", "openAlert normalize"}));
    presenter->alertDismissed();
    // The next alert follows within the same dismissal, without a turn of the queue.
    EXPECT_EQ(host.take(), (Calls{"closeAlert", "openAlert error"}));
    EXPECT_TRUE(area<DrumKitsCoordinator>(*model).showKit());
}

// ---- Prompts ----------------------------------------------------------------------------------

TEST_F(RootPresenterTest, NewSubCollectionCreatesWithTheTypedNameSeedAndParent) {
    test::TempDir folder("presenter");
    const auto seed = test::giveStandInStore(*model, folder.path(), {"a.wav", "b.wav", "c.wav"});
    LibraryCollections& stored = area<AppServices>(*model).store->collections();
    const CollectionRecord drums = stored.createCollection("Drums", std::nullopt, 1);
    CollectionsState& collections = area<CollectionsState>(*model);
    // The records are set by hand because the collection was created directly in the store; the
    // prompt needs Drums among them to name the parent in its message.
    collections.setRecords({drums});
    collections.setNewCollectionParent(drums.id);
    collections.setNewCollectionSeed(seed);
    EXPECT_EQ(turn(), Calls{"openPrompt newCollection"});
    EXPECT_EQ(host.prompts.back().title, "New Sub-collection");
    EXPECT_EQ(host.prompts.back().message, "Goes inside Drums. Starts with 3 samples.");
    presenter->promptTextEdited("Kicks");
    presenter->promptButton(0);  // Create
    EXPECT_EQ(host.take(), Calls{"closePrompt"});
    const auto made = std::find_if(collections.records().begin(), collections.records().end(),
                                   [](const CollectionRecord& record) { return record.name == "Kicks"; });
    ASSERT_NE(made, collections.records().end());
    EXPECT_EQ(made->parentID, drums.id);
    // The new collection holds exactly the seed's samples in the seed's order, read back from the
    // store and not from the model.
    EXPECT_EQ(stored.collectionMembers(made->id), seed);
    EXPECT_FALSE(collections.newCollectionSeed());
    EXPECT_FALSE(collections.newCollectionParent());

    // The next opening starts empty and without the parent.
    collections.setNewCollectionSeed(std::vector<std::int64_t>{});
    // An empty seed is still a seed: the prompt opens because a value is set, not because it holds
    // samples. With none to count and no parent, there is no message.
    EXPECT_EQ(turn(), Calls{"openPrompt newCollection"});
    EXPECT_EQ(host.prompts.back().title, "New Collection");
    EXPECT_EQ(host.prompts.back().message, std::nullopt);
    EXPECT_EQ(host.texts.back(), "");
}

TEST_F(RootPresenterTest, SuggestionsFillOnlyAnUntouchedEmptyField) {
    CollectionsState& collections = area<CollectionsState>(*model);
    collections.setNewCollectionSuggestion("Old");  // there before the prompt: not a change
    collections.setNewCollectionSeed(std::vector<std::int64_t>{1});
    turn();
    EXPECT_EQ(host.texts.back(), "");
    collections.setNewCollectionSuggestion("Kicks");
    // Filling the field opens the same prompt again with the new text, and no closePrompt comes
    // before it.
    EXPECT_EQ(turn(), Calls{"openPrompt newCollection"});
    EXPECT_EQ(host.texts.back(), "Kicks");
    collections.setNewCollectionSuggestion("Snares");
    // The field now holds Kicks, so the later suggestion is dropped, even though the user typed
    // nothing.
    EXPECT_EQ(turn(), Calls{});
    EXPECT_EQ(presenter->promptText(), "Kicks");
    presenter->promptDismissed();
    turn();

    collections.setNewCollectionSeed(std::vector<std::int64_t>{1});
    turn();
    presenter->promptTextEdited("K");
    // Leaves the field empty but touched. Emptiness alone is not enough: after any edit the field
    // belongs to the user and Hats stays out.
    presenter->promptTextEdited("");
    collections.setNewCollectionSuggestion("Hats");
    EXPECT_EQ(turn(), Calls{});
    EXPECT_EQ(presenter->promptText(), "");
}

// An answer with no name ends the wait in the prompt's own words, and what
// the user typed stays.
TEST_F(RootPresenterTest, NoNameSuggestedIsSaidInThePromptKeepingTheTypedText) {
    CollectionsState& collections = area<CollectionsState>(*model);
    collections.setNewCollectionSeed(std::vector<std::int64_t>{1, 2, 3, 4, 5});
    turn();
    presenter->promptTextEdited("Ki");
    collections.setNewCollectionNameless(true);
    EXPECT_EQ(turn(), Calls{"openPrompt newCollection"});
    // The sentence is added to the usual message, and the prompt is opened again with "Ki" so that
    // the typed text survives.
    EXPECT_EQ(host.prompts.back().message, "Starts with 5 samples. No name was suggested.");
    EXPECT_EQ(host.texts.back(), "Ki");
    // A new seed waits again.
    collections.setNewCollectionSeed(std::vector<std::int64_t>{1, 2, 3, 4});
    turn();
    EXPECT_EQ(host.prompts.back().message, "Starts with 4 samples.");
}

TEST_F(RootPresenterTest, EscapeOnAPromptCallsNothingAndClearsItsValue) {
    area<CollectionsState>(*model).setNewCollectionSeed(std::vector<std::int64_t>{1});
    auto& editorState = area<EditorState>(*model);
    editorState.setTagPromptTargets(std::vector<std::int64_t>{5});
    editorState.setTagWriteTargets(std::vector<std::int64_t>{5, 6});
    // All three prompts are wanted at once, but only one opens. Each dismissal then clears its own
    // value and opens the next: newCollection, addTag, writeTags.
    EXPECT_EQ(turn(), Calls{"openPrompt newCollection"});
    presenter->promptTextEdited("Kicks");
    presenter->promptDismissed();
    EXPECT_EQ(host.take(), (Calls{"closePrompt", "openPrompt addTag"}));
    EXPECT_FALSE(area<CollectionsState>(*model).newCollectionSeed());
    EXPECT_EQ(host.prompts.back().message, "For 1 sample.");
    presenter->promptDismissed();
    EXPECT_EQ(host.take(), (Calls{"closePrompt", "openPrompt writeTags"}));
    EXPECT_FALSE(editorState.tagPromptTargets());
    EXPECT_EQ(host.prompts.back().message,
              "Writes category, tags, and moods into 2 samples without changing the audio.");
    presenter->promptDismissed();
    EXPECT_FALSE(editorState.tagWriteTargets());
    for (const auto& call : area<PendingAreasCoordinator>(*model).placeholderCalls()) {
        // A search from position 0 yields 0 only if the call starts with that name, so a call is
        // caught whatever arguments follow it.
        EXPECT_NE(call.rfind("createCollection", 0), 0u) << call;
        EXPECT_NE(call.rfind("addTag", 0), 0u) << call;
    }
}

TEST_F(RootPresenterTest, AddTagHandsTheTextAndTargetsOver) {
    area<EditorState>(*model).setTagPromptTargets(std::vector<std::int64_t>{5});
    turn();
    presenter->promptTextEdited(" kick, hard ");
    EXPECT_EQ(host.prompts.back().prompt, RootPrompt::addTag);
    presenter->promptButton(0);
    // The tag itself is the model's (tested with a library there); here the
    // prompt hands over and closes.
    EXPECT_FALSE(area<EditorState>(*model).tagPromptTargets());
}

}  // namespace
}  // namespace velk
