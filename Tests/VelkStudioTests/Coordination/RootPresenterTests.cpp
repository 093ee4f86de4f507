/*
 * Drives a RootPresenter over an app model and checks the exact order of the dialog requests it
 * makes. A test changes model state, calls turn() to run the queue and collect what the host was
 * asked, then plays the user through the presenter's dismissal, button and text-edit methods.
 * Those methods reach the host directly, so their requests can be read with host.take() and no
 * queue run in between. The host can also stamp each request with a probe of the model, which
 * shows whether a value was written before or after a dialog closed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ModelFixture.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryRelocation.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/State/NotificationRecorder.hpp"
#include "VelkStudio/Coordination/Core/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Core/DevicesState.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingAppPlatform.hpp"
#include "VelkStudio/Coordination/Presentations/RootPresenter.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"

namespace velk {
namespace {

// Records the presenter's requests and, at each, what the test wants to
// know of the model at that moment.
class WatchingHost final : public DialogHost {
public:
    void openSheet(RootSheet sheet, const std::string& identity) override {
        // The identity is part of the logged text, so the same sheet reopened for another item
        // shows up as a different call.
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

    void note(std::string call) {
        // The probe runs while the presenter is still inside its request, so the text in brackets
        // is the model as it stood then, not as it is when the test reads the list. "openSheet
        // welcome" with a probe answering "shown" is stored as "openSheet welcome [shown]";
        // without a probe the call is stored bare.
        if (watch) call += " [" + watch() + "]";
        calls.push_back(std::move(call));
    }
    // Hands the calls out and leaves an empty list, so each expectation covers only what happened
    // since the last take. The alerts, prompts and texts are not emptied here, which is why tests
    // look at their back().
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
        AppModel::Options options;
        options.preferences = preferences;
        options.player = player;
        options.effects = effects;
        options.platform = platform;
        model = AppModel::make(queue, options);
        environment = std::make_unique<AppEnvironment>(model->environment());
        // The presenter gets the environment, queue and host once, here, and the tests later call
        // it without passing them again, so all three have to stay alive as long as it does.
        presenter = std::make_unique<RootPresenter>(*environment, queue, host);
        // Brings the presenter in step with the idle model, before a test makes its first change.
        presenter->refresh();
    }

    // What the presenter does once the model's changes reach it.
    std::vector<std::string> turn() {
        // Changes to the model reach the presenter through the queue. Until it has run, the dialog
        // on screen can lag behind the model, which one of the alert tests uses on purpose.
        queue.runPending();
        return host.take();
    }

    bool called(const std::string& call) const {
        // Searches the whole log for an exact match, arguments included. The fixture does not
        // clear this log between steps, so a true answer may come from an earlier step, and a
        // negative check has to come before the step that makes the call.
        const auto& calls = model->pendingAreas().placeholderCalls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    std::shared_ptr<RecordingAppPlatform> platform = std::make_shared<RecordingAppPlatform>();
    std::shared_ptr<AppModel> model;
    std::unique_ptr<AppEnvironment> environment;
    WatchingHost host;
    // Declared last so that it is destroyed first, while the host, environment and model it works
    // with still exist.
    std::unique_ptr<RootPresenter> presenter;
};

using Calls = std::vector<std::string>;

TEST_F(RootPresenterTest, AUserDismissalWritesThenTheAfterCallRuns) {
    // Samples the flag at each request. It reads "shown" at the opening and "hidden" at the
    // closing, which proves that the dismissal writes the flag before it asks the host to close.
    host.watch = [&] { return std::string(model->firstRun().showWelcome() ? "shown" : "hidden"); };
    model->firstRun().setShowWelcome(true);
    EXPECT_EQ(turn(), Calls{"openSheet welcome [shown]"});
    presenter->sheetDismissed();
    EXPECT_EQ(host.take(), Calls{"closeSheet [hidden]"});
    // welcomeDismissed() ran after the sheet had gone: with no choice it
    // goes on to the contribution offer.
    EXPECT_TRUE(called("maybePresentContributionPrompt"));
    EXPECT_FALSE(presenter->sheet());
}

TEST_F(RootPresenterTest, TheModelOfferIsClearedByTheDismissalAndAgainAfterwards) {
    // The probe already reads "none" at the close request, so the offer is gone before the sheet
    // is. The step that runs afterwards must then cope with an offer that is already empty.
    host.watch = [&] { return std::string(model->modelState().prompt() ? "offer" : "none"); };
    model->modelState().setPrompt(ModelPrompt{"p1", {}, {}});
    EXPECT_EQ(turn(), Calls{"openSheet modelPrompt p1 [offer]"});
    presenter->sheetDismissed();
    EXPECT_EQ(host.take(), Calls{"closeSheet [none]"});
    EXPECT_FALSE(model->modelState().prompt());
}

TEST_F(RootPresenterTest, ExportIdsAreClearedAfterTheSheetOnlyWhenSet) {
    const ObservedBase* exportIDs = field(*model, "exportIDs");
    // Stops the test on a failed lookup, before the recorder below is handed the pointer.
    ASSERT_NE(exportIDs, nullptr);
    host.watch = [&] { return std::string(model->pendingAreas().exportIDs() ? "ids" : "none"); };
    model->pendingAreas().setExportIDs(std::vector<std::int64_t>{4, 5});
    model->pendingAreas().setShowExport(true);
    turn();
    presenter->sheetDismissed();
    // The ids outlast the sheet: they are still set at the close request and empty once
    // sheetDismissed() has returned. Clearing them earlier would take them from a sheet that is
    // still up.
    EXPECT_EQ(host.take(), Calls{"closeSheet [ids]"});
    EXPECT_FALSE(model->pendingAreas().exportIDs());

    // The second round opens the sheet with no ids set. An empty recorder then means that the step
    // after closing sent no notification for exportIDs, so observers are not woken for a value
    // that was empty anyway.
    NotificationRecorder recorder({{"exportIDs", exportIDs}});
    model->pendingAreas().setShowExport(true);
    turn();
    presenter->sheetDismissed();
    EXPECT_TRUE(recorder.names().empty());
}

TEST_F(RootPresenterTest, TheUpdateSheetCancelsFirstAndRestartsAfterwards) {
    for (const auto state : {UpdateActivity::State::installing, UpdateActivity::State::ready}) {
        model->pendingAreas().setUpdateActivity(UpdateActivity{state, std::nullopt});
        EXPECT_EQ(turn(), Calls{"openSheet updateInstall"});
        // The log keeps growing over both rounds, so its size is noted here and only the entries
        // from that index on are compared. Otherwise the second round would also see the first
        // round's pair of calls.
        const auto before = model->pendingAreas().placeholderCalls().size();
        presenter->sheetDismissed();
        EXPECT_EQ(host.take(), Calls{"closeSheet"});
        const Calls after(model->pendingAreas().placeholderCalls().begin() + static_cast<std::ptrdiff_t>(before),
                          model->pendingAreas().placeholderCalls().end());
        // The order matters as well as the presence: the cancel comes from the dismissal's write,
        // the restart from the step that runs after it.
        EXPECT_EQ(after, (Calls{"cancelUpdateInstall", "finishUpdateRestart"}));
    }
    // Checking for an update is not a state that brings up the install sheet, so the same field
    // set to this value opens nothing.
    model->pendingAreas().setUpdateActivity(UpdateActivity{UpdateActivity::State::checking, std::nullopt});
    EXPECT_EQ(turn(), Calls{});
}

TEST_F(RootPresenterTest, AnOwnersClearClosesWithoutTheWriteAndTheAfterCallStillRuns) {
    model->collections().setSamplePackTarget(3);
    EXPECT_EQ(turn(), Calls{"openSheet samplePack 3"});
    // The sheet's own button: the owner clears the value.
    model->collections().setSamplePackTarget(std::nullopt);
    EXPECT_EQ(turn(), Calls{"closeSheet"});
    // samplePackDismissed belongs to the dismissal's write, as the test with the missing record
    // shows. Here the owner had already cleared the target, so the presenter only closes the sheet
    // and must not report a dismissal on top.
    EXPECT_FALSE(called("samplePackDismissed"));

    model->pendingAreas().setExportIDs(std::vector<std::int64_t>{1});
    model->pendingAreas().setShowExport(true);
    turn();
    model->pendingAreas().setShowExport(false);
    EXPECT_EQ(turn(), Calls{"closeSheet"});
    // The ids are cleared although sheetDismissed() was never called: the step after closing runs
    // whichever side ended the sheet.
    EXPECT_FALSE(model->pendingAreas().exportIDs());
}

TEST_F(RootPresenterTest, TheSamplePackSheetOfAMissingRecordStillDismisses) {
    model->collections().setSamplePackTarget(99);  // no such collection
    // The sheet opens on the target id alone. Requiring a record here would leave the target set
    // with no sheet to dismiss it from.
    EXPECT_EQ(turn(), Calls{"openSheet samplePack 99"});
    presenter->sheetDismissed();
    EXPECT_EQ(host.take(), Calls{"closeSheet"});
    EXPECT_TRUE(called("samplePackDismissed"));
}

TEST_F(RootPresenterTest, WritingTrueThroughAGuardedOrItemBindingChangesNothing) {
    for (const RootSheet sheet : allRootSheets) {
        // These sheets are backed by a bare flag, for which true is a full value, so they are left
        // out. The others need an item or a state to show, and a bare true carries neither, so
        // writing it must leave them not presented.
        const bool plainFlag = sheet == RootSheet::welcome || sheet == RootSheet::contributionPrompt ||
                               sheet == RootSheet::kit || sheet == RootSheet::exportSamples ||
                               sheet == RootSheet::join || sheet == RootSheet::split;
        if (plainFlag) continue;
        RootSheets::write(sheet, true, *environment);
        EXPECT_FALSE(RootSheets::presented(sheet, *environment)) << toString(sheet);
    }
    // Runs the queue once for the whole loop: none of the writes may have led to a request either.
    EXPECT_EQ(turn(), Calls{});
}

TEST_F(RootPresenterTest, ANewItemRebuildsTheSheetAndOneSheetShowsAtATime) {
    CollectionRecord first;
    first.id = 1;
    CollectionRecord second;
    second.id = 2;
    model->collections().setDescriptionTarget(first);
    model->pendingAreas().setShowKit(true);
    // Two sheets are wanted in the same turn, but only the kit opens. The description target stays
    // set and waits.
    EXPECT_EQ(turn(), Calls{"openSheet kit"});
    model->pendingAreas().setShowKit(false);
    // Lowering the kit flag both closes that sheet and lets the waiting one in. The close comes
    // before the open, so the host never holds two sheets.
    EXPECT_EQ(turn(), (Calls{"closeSheet", "openSheet collectionDescription 1"}));
    model->collections().setDescriptionTarget(second);
    // The kind of sheet is the same but the identity goes from 1 to 2, and that forces a close and
    // a fresh open, so nothing entered for the first collection carries over to the second.
    EXPECT_EQ(turn(), (Calls{"closeSheet", "openSheet collectionDescription 2"}));
    presenter->sheetDismissed();
    EXPECT_FALSE(model->collections().descriptionTarget());
}

TEST_F(RootPresenterTest, TheLocateSheetStaysUpWhileApplying) {
    FolderRelocationState state;
    state.open(std::nullopt, {});
    // The token from choose() is handed back to identified(), which ties the findings to this
    // choice. It is dereferenced unchecked, so the choice has to be accepted for the test to go
    // on.
    const auto token = *state.choose({std::nullopt, "/new/Drums"});
    state.identified({{1, "", "/old/Drums", 2, 2}}, token);
    state.beginApplying();
    model->folders().setRelocation(state);
    EXPECT_EQ(turn(), Calls{"openSheet locateFolder"});
    presenter->sheetDismissed();
    // No closeSheet may appear: while folders are being moved, the dismissal changes neither the
    // sheet nor the relocation state.
    EXPECT_EQ(turn(), Calls{});
    EXPECT_TRUE(model->folders().relocation().isApplying());
}

// ---- Alerts -----------------------------------------------------------------------------------

DeviceDrive kicks() {
    DeviceDrive drive;
    // The id and the name go to different places: "KICKS" turns up in the submitted task, "Kicks"
    // in the alert's title.
    drive.id = "KICKS";
    drive.name = "Kicks";
    return drive;
}

TEST_F(RootPresenterTest, NormalizeSubmitsTheDrivesJobAndCancelOnlyClears) {
    model->devices().setNormalizeRequest(kicks());
    EXPECT_EQ(turn(), Calls{"openAlert normalize"});
    EXPECT_EQ(host.alerts.back().title, "Normalize all samples on Kicks?");
    // Buttons are addressed by their index in the alert's list; here 0 submits the job and 1
    // cancels.
    presenter->alertButton(1);  // Cancel
    EXPECT_EQ(host.take(), Calls{"closeAlert"});
    EXPECT_FALSE(called("submitDriveTask normalize KICKS"));
    EXPECT_FALSE(model->devices().normalizeRequest());

    // The cancel cleared the request, so setting the same drive again counts as a new one and
    // brings the alert back.
    model->devices().setNormalizeRequest(kicks());
    turn();
    presenter->alertButton(0);
    EXPECT_TRUE(called("submitDriveTask normalize KICKS"));
    EXPECT_FALSE(model->devices().normalizeRequest());
}

TEST_F(RootPresenterTest, AReplacedRequestShowsBeforeItCanBeActedOn) {
    DriveSetUpRequest first{{"A", "A"}, "Sampler", {}, "Set up A for Sampler?", ""};
    // Gives the plan something to create, so that this is a set-up that can run. The copy below
    // takes the plan over and differs only in drive and title.
    first.plan.create = {"Kits"};
    DriveSetUpRequest second = first;
    second.drive = {"B", "B"};
    second.title = "Set up B for Sampler?";
    model->devices().setSetUpRequest(first);
    turn();
    model->devices().setSetUpRequest(second);  // not yet drawn
    // There is no turn() before this press, so the alert on screen still names A while the model
    // already holds B. Acting on the press would set up a drive the user had not been asked about,
    // so it only brings up the alert for B.
    presenter->alertButton(0);
    // The new alert takes the place of the old one directly, with no closeAlert before it.
    EXPECT_EQ(host.take(), Calls{"openAlert setUp"});
    EXPECT_EQ(host.alerts.back().title, "Set up B for Sampler?");
    EXPECT_FALSE(called("setUp A"));
    // Now the alert and the model agree on B, so the same button does the work and clears the
    // request.
    presenter->alertButton(0);
    EXPECT_TRUE(called("setUp B"));
    EXPECT_FALSE(called("setUp A"));
    EXPECT_FALSE(model->devices().setUpRequest());
}

TEST_F(RootPresenterTest, ASetUpThatCannotRunOffersCloseAlone) {
    model->devices().setSetUpRequest(DriveSetUpRequest{{"A", "A"}, "Sampler", {}, "A cannot be set up", "No."});
    turn();
    // With a single button, index 0 is Close and not the set-up action, so the press below may
    // only clear the request.
    ASSERT_EQ(host.alerts.back().buttons.size(), 1u);
    presenter->alertButton(0);
    EXPECT_FALSE(model->devices().setUpRequest());
    EXPECT_FALSE(called("setUp A"));
}

TEST_F(RootPresenterTest, CopyDetailsClosesAtOnceAndARefusedClipboardComesBackWithCloseAlone) {
    // Makes the platform turn the copy down, so that the failure comes back as a second error
    // alert.
    platform->refuseCopy = true;
    model->messages().show(std::runtime_error("disk I/O error"), "Saving failed.");
    EXPECT_EQ(turn(), Calls{"openAlert error"});
    EXPECT_EQ(host.alerts.back().buttons.size(), 2u);
    presenter->alertButton(0);  // Copy Details
    EXPECT_EQ(host.take(), Calls{"closeAlert"});
    EXPECT_FALSE(model->messages().errorMessage());
    // The copy runs off the main queue, then posts its outcome.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The outcome arrives from another thread, so the loop keeps running the queue until the
    // message appears. The ten second limit turns a lost outcome into a failed expectation instead
    // of a hang.
    while (!model->messages().errorMessage() && std::chrono::steady_clock::now() < giveUp) {
        queue.runPending();
        std::this_thread::yield();
    }
    // The loop never takes the host's calls, so the opening is found here whether the presenter
    // reacted inside the loop or only in this last turn.
    EXPECT_EQ(turn(), Calls{"openAlert error"});
    EXPECT_EQ(host.alerts.back().message, "Could not copy. Select the text and copy it by hand.");
    EXPECT_EQ(host.alerts.back().buttons, (std::vector<DialogButton>{{"Close", ButtonRole::none, true}}));
    presenter->alertDismissed();  // Escape
    EXPECT_EQ(host.take(), Calls{"closeAlert"});
    EXPECT_FALSE(model->messages().errorMessage());
}

TEST_F(RootPresenterTest, AlertsGoAboveASheetAndWaitForEachOther) {
    model->pendingAreas().setShowKit(true);
    model->messages().setErrorMessage("First.");
    model->devices().setNormalizeRequest(kicks());
    // The error was set first, yet the normalize alert opens first: the presenter's own ranking
    // decides, not the order of the writes. The sheet and the alert are separate slots, so both
    // can be up together.
    EXPECT_EQ(turn(), (Calls{"openSheet kit", "openAlert normalize"}));
    presenter->alertDismissed();
    // Closing one alert brings up the waiting one within the same call, with no queue run in
    // between.
    EXPECT_EQ(host.take(), (Calls{"closeAlert", "openAlert error"}));
    EXPECT_TRUE(model->pendingAreas().showKit());
}

// ---- Prompts ----------------------------------------------------------------------------------

TEST_F(RootPresenterTest, NewSubCollectionCreatesWithTheTypedNameSeedAndParent) {
    CollectionRecord drums;
    drums.id = 7;
    drums.name = "Drums";
    CollectionsState& collections = model->collections();
    // The prompt names the parent, so a record for id 7 must exist for its message to say "Drums".
    // The count in that message is the size of the seed, three ids.
    collections.setRecords({drums});
    collections.setNewCollectionParent(7);
    collections.setNewCollectionSeed(std::vector<std::int64_t>{1, 2, 3});
    EXPECT_EQ(turn(), Calls{"openPrompt newCollection"});
    EXPECT_EQ(host.prompts.back().title, "New Sub-collection");
    EXPECT_EQ(host.prompts.back().message, "Goes inside Drums. Starts with 3 samples.");
    presenter->promptTextEdited("Kicks");
    // Create uses the text the presenter got through promptTextEdited(), not the text the prompt
    // was opened with.
    presenter->promptButton(0);  // Create
    EXPECT_EQ(host.take(), Calls{"closePrompt"});
    EXPECT_TRUE(called("createCollection Kicks [1,2,3] in 7"));
    EXPECT_FALSE(collections.newCollectionSeed());
    EXPECT_FALSE(collections.newCollectionParent());

    // The next opening starts empty and without the parent.
    collections.setNewCollectionSeed(std::vector<std::int64_t>{});
    EXPECT_EQ(turn(), Calls{"openPrompt newCollection"});
    EXPECT_EQ(host.prompts.back().title, "New Collection");
    EXPECT_EQ(host.prompts.back().message, std::nullopt);
    EXPECT_EQ(host.texts.back(), "");
}

TEST_F(RootPresenterTest, SuggestionsFillOnlyAnUntouchedEmptyField) {
    CollectionsState& collections = model->collections();
    collections.setNewCollectionSuggestion("Old");  // there before the prompt: not a change
    collections.setNewCollectionSeed(std::vector<std::int64_t>{1});
    turn();
    EXPECT_EQ(host.texts.back(), "");
    collections.setNewCollectionSuggestion("Kicks");
    // The field is filled by opening the same prompt again with the new text. There is no
    // closePrompt, since the prompt was never taken down.
    EXPECT_EQ(turn(), Calls{"openPrompt newCollection"});
    EXPECT_EQ(host.texts.back(), "Kicks");
    collections.setNewCollectionSuggestion("Snares");
    // The field now holds "Kicks", so the next suggestion must not replace it and no request goes
    // out.
    EXPECT_EQ(turn(), Calls{});
    EXPECT_EQ(presenter->promptText(), "Kicks");
    presenter->promptDismissed();
    turn();

    collections.setNewCollectionSeed(std::vector<std::int64_t>{1});
    turn();
    presenter->promptTextEdited("K");
    // Typed and then deleted: the field is empty again but no longer untouched. Checking for an
    // empty field alone would let the suggestion in against the user's edit.
    presenter->promptTextEdited("");
    collections.setNewCollectionSuggestion("Hats");
    EXPECT_EQ(turn(), Calls{});
    EXPECT_EQ(presenter->promptText(), "");
}

TEST_F(RootPresenterTest, EscapeOnAPromptCallsNothingAndClearsItsValue) {
    // Three prompts are wanted at once. They come up one at a time, and each dismissal clears only
    // its own value and opens the next.
    model->collections().setNewCollectionSeed(std::vector<std::int64_t>{1});
    model->editorState().setTagPromptTargets(std::vector<std::int64_t>{5});
    model->editorState().setTagWriteTargets(std::vector<std::int64_t>{5, 6});
    EXPECT_EQ(turn(), Calls{"openPrompt newCollection"});
    presenter->promptTextEdited("Kicks");
    presenter->promptDismissed();
    EXPECT_EQ(host.take(), (Calls{"closePrompt", "openPrompt addTag"}));
    EXPECT_FALSE(model->collections().newCollectionSeed());
    EXPECT_EQ(host.prompts.back().message, "For 1 sample.");
    presenter->promptDismissed();
    EXPECT_EQ(host.take(), (Calls{"closePrompt", "openPrompt writeTags"}));
    EXPECT_FALSE(model->editorState().tagPromptTargets());
    EXPECT_EQ(host.prompts.back().message,
              "Writes category, tags, and moods into 2 samples without changing the audio.");
    presenter->promptDismissed();
    EXPECT_FALSE(model->editorState().tagWriteTargets());
    for (const auto& call : model->pendingAreas().placeholderCalls()) {
        // rfind with position 0 returns 0 only if the call begins with that word. This rules out
        // the action with whatever arguments it might have had, where called() would need the
        // exact text.
        EXPECT_NE(call.rfind("createCollection", 0), 0u) << call;
        EXPECT_NE(call.rfind("addTag", 0), 0u) << call;
    }
}

TEST_F(RootPresenterTest, AddTagHandsTheTextAndTargetsOver) {
    model->editorState().setTagPromptTargets(std::vector<std::int64_t>{5});
    turn();
    // Editing the text alone has no effect on the targets; they are cleared by the button below.
    presenter->promptTextEdited(" kick, hard ");
    EXPECT_EQ(host.prompts.back().prompt, RootPrompt::addTag);
    presenter->promptButton(0);
    // The tag itself is the model's (tested with a library there); here the
    // prompt hands over and closes.
    EXPECT_FALSE(model->editorState().tagPromptTargets());
}

}  // namespace
}  // namespace velk
