/*
 * Decides which root sheet, and which prompt or alert, is open, by comparing values across the
 * application state with what the dialog host was last told to show. RootSheets maps each sheet to
 * the value that presents it, the write that clears it and the call due after it has gone.
 * RootPresenter::refresh reads everything with tracking, then opens, redraws or closes through the
 * host, so a later change to a value read brings it round again. User events do not close dialogs
 * directly: they act, clear the value behind the dialog and refresh. A sheet and a prompt or alert
 * may be open together, but a prompt and an alert may not.
 */
#include "VelkStudio/Coordination/Presentations/RootPresenter.hpp"

#include <utility>

#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/CrashReports/CrashReportsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Joins/JoinCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Splits/SplitCoordinator.hpp"
#include "VelkStudio/Coordination/Presentations/PresentationsCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DeviceSendsCoordinator.hpp"
#include "VelkStudio/Coordination/FileTags/FileTagsCoordinator.hpp"
#include "VelkStudio/Coordination/Duplicates/DuplicatesCoordinator.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"
#include "VelkStudio/Coordination/SamplePacks/SamplePackCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumKitsCoordinator.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallCoordinator.hpp"
#include "VelkStudio/Coordination/Updates/UpdatesCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {

// ---- The sheets' bindings ---------------------------------------------------------------------

std::optional<std::string> RootSheets::presented(RootSheet sheet, const AppEnvironment& environment) {
    // The result is the sheet's identity, and none means it is not wanted. A plain flag has no
    // item to name, so it gives the same identity whenever it is set and the sheet stays as it is
    // until the flag falls.
    const auto flag = [](bool shown) { return shown ? std::optional<std::string>("") : std::nullopt; };
    // An id is part of the identity: going from 4 to 7 turns "4" into "7", which followSheet takes
    // as another item and closes the sheet for.
    const auto id = [](const std::optional<std::int64_t>& value) {
        return value ? std::optional<std::string>(std::to_string(*value)) : std::nullopt;
    };
    switch (sheet) {
    case RootSheet::welcome: return flag(environment.area<FirstRunCoordinator>().showWelcome());
    case RootSheet::modelPrompt: {
        const auto& prompt = environment.modelState.prompt();
        return prompt ? std::optional<std::string>(prompt->id) : std::nullopt;
    }
    case RootSheet::contributionPrompt:
        return flag(environment.area<LabelSharingCoordinator>().showContributionPrompt());
    case RootSheet::duplicates: return flag(environment.area<DuplicatesCoordinator>().showDuplicates());
    case RootSheet::kit: return flag(environment.area<DrumKitsCoordinator>().showKit());
    case RootSheet::exportSamples: return flag(environment.area<SamplePackCoordinator>().showExport());
    case RootSheet::join: return flag(environment.area<JoinCoordinator>().showJoin());
    case RootSheet::split: return flag(environment.area<SplitCoordinator>().showSplit());
    case RootSheet::locateFolder: return flag(environment.area<FoldersCoordinator>().showLocateFolder());
    case RootSheet::collectionDescription: {
        const auto& target = environment.collections.descriptionTarget();
        return target ? std::optional<std::string>(std::to_string(target->id)) : std::nullopt;
    }
    // The sheet follows the id it shows, though a record may be missing.
    case RootSheet::samplePack: return id(environment.collections.samplePackTarget());
    case RootSheet::crashReport: {
        const auto* offer = environment.crashReports.flow().offer();
        return offer ? std::optional<std::string>(offer->id()) : std::nullopt;
    }
    // Only the session's presence counts, so a changed session leaves the open sheet in place.
    case RootSheet::deviceSend: return flag(environment.devices.sendSession().has_value());
    case RootSheet::updateInstall: {
        return flag(environment.area<UpdatesCoordinator>().updateActivity().showsInstallDialog());
    }
    case RootSheet::deviceCollection: return id(environment.devices.collectionID());
    }
    return std::nullopt;
}

void RootSheets::write(RootSheet sheet, bool value, const AppEnvironment& environment) {
    // The first switch handles sheets that can be set either way and returns; the rest fall
    // through to the second, which only clears. A new sheet needs a case in one of them, or its
    // dismissal leaves the value set and the sheet open.
    switch (sheet) {
    // Plain flags take both values.
    case RootSheet::welcome: environment.area<FirstRunCoordinator>().setShowWelcome(value); return;
    case RootSheet::contributionPrompt:
        environment.area<LabelSharingCoordinator>().setShowContributionPrompt(value);
        return;
    case RootSheet::kit: environment.area<DrumKitsCoordinator>().setShowKit(value); return;
    case RootSheet::exportSamples: environment.area<SamplePackCoordinator>().setShowExport(value); return;
    case RootSheet::join: environment.area<JoinCoordinator>().setShowJoin(value); return;
    case RootSheet::split: environment.area<SplitCoordinator>().setShowSplit(value); return;
    default: break;
    }
    // Items and guarded sheets open only through their owners.
    if (value) return;
    switch (sheet) {
    case RootSheet::modelPrompt: environment.modelState.setPrompt(std::nullopt); return;
    case RootSheet::duplicates: environment.area<DuplicatesCoordinator>().setShowDuplicates(false); return;
    case RootSheet::locateFolder: environment.area<FoldersCoordinator>().closeLocateFolder(); return;
    case RootSheet::collectionDescription: environment.collections.setDescriptionTarget(std::nullopt); return;
    case RootSheet::samplePack: environment.area<PresentationsCoordinator>().samplePackDismissed(); return;
    case RootSheet::crashReport: environment.area<CrashReportsCoordinator>().dismissCrashReport(); return;
    case RootSheet::deviceSend: environment.devices.setSendSession(std::nullopt); return;
    case RootSheet::updateInstall: environment.area<UpdateInstallCoordinator>().cancelUpdateInstall(); return;
    case RootSheet::deviceCollection: environment.devices.setCollectionID(std::nullopt); return;
    default: return;
    }
}

// followSheet calls this once the host has closed the sheet, whether the user dismissed it or its
// value was cleared elsewhere. Clean-up that must happen on both ways out belongs here and not in
// write.
void RootSheets::afterGone(RootSheet sheet, const AppEnvironment& environment) {
    switch (sheet) {
    case RootSheet::welcome: environment.area<FirstRunCoordinator>().welcomeDismissed(); return;
    // Its own buttons may have left the offer set.
    case RootSheet::modelPrompt: environment.modelState.setPrompt(std::nullopt); return;
    case RootSheet::exportSamples: {
        auto& exports = environment.area<SamplePackCoordinator>();
        if (exports.exportIDs()) exports.setExportIDs(std::nullopt);
        return;
    }
    case RootSheet::join: environment.area<JoinCoordinator>().joinSheetDismissed(); return;
    case RootSheet::split: environment.area<SplitCoordinator>().splitSheetDismissed(); return;
    case RootSheet::updateInstall: environment.area<UpdateInstallCoordinator>().finishUpdateRestart(); return;
    default: return;
    }
}

// Asked when the user dismisses a sheet. A value cleared by its owner closes the sheet without
// this check, so it does not hold back the flows themselves. The locate sheet stays while a
// relocation is being applied.
bool RootSheets::dismissible(RootSheet sheet, const AppEnvironment& environment) {
    // A report on its way waits for the server's answer.
    if (sheet == RootSheet::crashReport) return !environment.crashReports.flow().isSending();
    return sheet != RootSheet::locateFolder || !environment.area<FoldersCoordinator>().relocation().isApplying();
}

void perform(const LocateAction& action, AppModel& model) {
    auto& folders = area<FoldersCoordinator>(model);
    switch (action.kind) {
    case LocateAction::Kind::close: folders.closeLocateFolder(); return;
    case LocateAction::Kind::chooseFolder: folders.chooseFolderForRelocation(action.rootID); return;
    case LocateAction::Kind::chooseCandidate:
        // The candidate is optional in the action; without one the press does nothing.
        if (action.candidate) folders.chooseRelocationCandidate(*action.candidate);
        return;
    case LocateAction::Kind::locate: folders.confirmRelocation(); return;
    }
}

// ---- The presenter ----------------------------------------------------------------------------

namespace {

// Everything the presenter decides from, read in one pass.
struct Wanted {
    // Filled in the order of allRootSheets but looked up by the enumerator's number in
    // followSheet, so that list must hold every sheet in enumerator order.
    std::vector<std::optional<std::string>> sheets;  // by allRootSheets
    std::optional<PromptValue> prompts[3];           // by RootPrompt
    std::optional<AlertValue> alerts[rootAlertCount];  // by RootAlert
    // Kept beside the alert's text, as the buttons act on the request and not on its wording.
    std::optional<DriveSetUpRequest> setUpRequest;
    std::optional<std::string> suggestion;
};

}  // namespace

// Holds what is open now, as last told to the host, apart from the model values that ask for it.
// An empty sheet, alert or prompt means the host shows none of that kind.
struct RootPresenter::Impl {
    AppEnvironment environment;
    MainQueue& queue;
    DialogHost& host;
    // Replaced on each round of refresh, so the tracked values are those of the latest read.
    Observation observation;

    std::optional<RootSheet> sheet;
    std::string identity;
    std::optional<AlertValue> alert;
    std::optional<DriveSetUpRequest> capturedSetUp;  // the request the set-up alert's buttons were built for
    std::optional<PromptValue> prompt;
    // Text typed into the prompt lives here and not in the model, so it has to be handed back to
    // the host whenever the prompt is redrawn.
    std::string promptText;
    NewCollectionName name;
    // The last suggestion dealt with, so that one is offered to the name once and not on each
    // refresh.
    std::optional<std::string> seenSuggestion;
    // `refreshing` marks a refresh in progress, and `again` asks it for one more round.
    bool refreshing = false;
    bool again = false;

    Impl(const AppEnvironment& environment, MainQueue& queue, DialogHost& host)
        : environment(environment), queue(queue), host(host) {}

    Wanted read() const {
        Wanted wanted;
        for (const RootSheet each : allRootSheets) wanted.sheets.push_back(RootSheets::presented(each, environment));
        const CollectionsState& collections = environment.collections;
        // The seed's presence asks for the prompt; an empty seed still does, with a count of 0.
        if (const auto& seed = collections.newCollectionSeed()) {
            const auto parent = collections.newCollectionParent();
            std::optional<std::string> parentName;
            // The parent's record may be missing. The name is then none, while the prompt is still
            // built as one for a collection inside another.
            if (parent)
                if (const auto record = collections.collection(*parent)) parentName = record->name;
            const auto count = static_cast<std::int64_t>(seed->size());
            // The numbers used for prompts and alerts in this method must equal the enumerators'
            // values, because followTop looks them up by casting the enumerator.
            wanted.prompts[0] =
                PromptTexts::newCollection(parent.has_value(),
                                           PromptTexts::newCollectionMessage(parentName, count,
                                                                             collections.newCollectionNameless()));
        }
        // Read even when no prompt is wanted, so a suggestion that arrives later is tracked too.
        wanted.suggestion = collections.newCollectionSuggestion();
        const EditorState& editor = environment.editorState;
        if (editor.tagPromptTargets()) wanted.prompts[1] = PromptTexts::addTag(editor.tagPromptTargets());
        if (editor.tagWriteTargets()) wanted.prompts[2] = PromptTexts::writeTags(editor.tagWriteTargets());
        const DevicesState& devices = environment.devices;
        if (devices.normalizeRequest()) wanted.alerts[0] = RootAlertTexts::normalize(devices.normalizeRequest());
        if (devices.setUpRequest()) {
            wanted.alerts[1] = RootAlertTexts::setUp(devices.setUpRequest());
            wanted.setUpRequest = devices.setUpRequest();
        }
        const auto& removal = environment.area<FoldersCoordinator>().sampleRemoval();
        if (removal) wanted.alerts[2] = RootAlertTexts::remove(removal);
        const auto& messages = environment.area<MessagesCoordinator>();
        if (messages.errorMessage())
            wanted.alerts[3] = RootAlertTexts::error(messages.errorMessage(), messages.errorDetail());
        const auto& updates = environment.area<UpdatesCoordinator>();
        if (const auto& prompt = updates.updatePrompt()) wanted.alerts[4] = prompt->alert;
        wanted.alerts[5] = updates.releaseNotesAlert();
        return wanted;
    }

    void refresh() {
        // Host calls and clean-up can lead back here. A nested call only leaves a mark, so the
        // dialogs are not changed halfway through a step.
        if (refreshing) {
            again = true;
            return;
        }
        refreshing = true;
        // A close runs calls that may set other values: read again until
        // nothing changes, within reason.
        for (int round = 0; round < 16; ++round) {
            // Cleared before the read, so a mark made while following is kept. If a description is
            // cleared while the duplicates flag is set, round one closes the first sheet and
            // marks, round two opens the duplicates sheet, and the loop ends. After 16 rounds it
            // stops even if values still change.
            again = false;
            Wanted wanted;
            observation = Observation::track([&] { wanted = read(); }, [this] { refresh(); }, queue);
            followSheet(wanted);
            followTop(wanted);
            if (!again) break;
        }
        refreshing = false;
    }

    void followSheet(const Wanted& wanted) {
        if (sheet) {
            const auto& now = wanted.sheets[static_cast<std::size_t>(*sheet)];
            // The same item is still wanted, so an open sheet is not displaced by one earlier in
            // the list.
            if (now && *now == identity) return;
            // Cleared, or another item: the sheet goes, then its after-call.
            const RootSheet gone = *sheet;
            // The state is emptied before the host and the after-call run, so anything they call
            // finds no sheet open. The next sheet waits for another round, which reads values the
            // after-call may have changed.
            sheet.reset();
            identity.clear();
            host.closeSheet();
            RootSheets::afterGone(gone, environment);
            again = true;
            return;
        }
        // With no sheet open, the first wanted one in list order wins; the others keep their
        // values and open in turn as each closes.
        for (std::size_t index = 0; index < wanted.sheets.size(); ++index) {
            if (!wanted.sheets[index]) continue;
            sheet = allRootSheets[index];
            identity = *wanted.sheets[index];
            host.openSheet(*sheet, identity);
            return;
        }
    }

    // Prompts and alerts share one place. Whatever is open keeps it until its own value is
    // cleared, so a newly wanted prompt waits behind an open alert.
    void followTop(const Wanted& wanted) {
        if (prompt) {
            const auto& now = wanted.prompts[static_cast<std::size_t>(prompt->prompt)];
            if (!now) {
                const RootPrompt gone = prompt->prompt;
                // Emptied before the host closes it. promptClosed then drops the typed text and
                // any value left over.
                prompt.reset();
                host.closePrompt();
                promptClosed(gone);
                again = true;
                return;
            }
            bool changed = *now != *prompt;
            // A suggestion arriving while the prompt is open goes to `name`, which decides whether
            // to take it. If it declines, the text stands, and seenSuggestion stops the same one
            // being offered again.
            if (now->prompt == RootPrompt::newCollection && wanted.suggestion != seenSuggestion) {
                seenSuggestion = wanted.suggestion;
                if (name.suggest(wanted.suggestion)) {
                    promptText = name.name;
                    changed = true;
                }
            }
            if (changed) {
                prompt = *now;
                // Opening a prompt that is already open redraws it, with the current text passed
                // along so typing is not lost.
                host.openPrompt(*prompt, promptText);
            }
            return;
        }
        if (alert) {
            const auto& now = wanted.alerts[static_cast<std::size_t>(alert->alert)];
            if (!now) {
                alert.reset();
                capturedSetUp.reset();
                host.closeAlert();
                again = true;
                return;
            }
            // The request is compared as well as the alert, so a new request behind the same
            // wording still replaces capturedSetUp.
            if (*now != *alert || (alert->alert == RootAlert::setUp && wanted.setUpRequest != capturedSetUp)) {
                alert = *now;
                if (alert->alert == RootAlert::setUp) capturedSetUp = wanted.setUpRequest;
                host.openAlert(*alert);
            }
            return;
        }
        // With nothing open, prompts go before alerts, and within each the lowest enumerator goes
        // first.
        for (const auto& each : wanted.prompts) {
            if (!each) continue;
            prompt = *each;
            promptText.clear();
            name.reset();
            // A suggestion already present at opening counts as seen; only a later change is
            // offered to the name.
            seenSuggestion = wanted.suggestion;
            host.openPrompt(*prompt, promptText);
            return;
        }
        for (const auto& each : wanted.alerts) {
            if (!each) continue;
            alert = *each;
            if (alert->alert == RootAlert::setUp) capturedSetUp = wanted.setUpRequest;
            host.openAlert(*alert);
            return;
        }
    }

    // The prompt's close handler: its local text goes, then its value.
    void promptClosed(RootPrompt which) {
        // Runs when a button or dismissal ends the prompt, and again when refresh finds the value
        // gone and closes it. It must therefore do no harm when repeated, and it only empties
        // things.
        promptText.clear();
        name.reset();
        switch (which) {
        case RootPrompt::newCollection:
            // Both go together: a parent left behind would put the next new collection inside it.
            environment.collections.setNewCollectionSeed(std::nullopt);
            environment.collections.setNewCollectionParent(std::nullopt);
            return;
        case RootPrompt::addTag: environment.editorState.setTagPromptTargets(std::nullopt); return;
        case RootPrompt::writeTags: environment.editorState.setTagWriteTargets(std::nullopt); return;
        }
    }

    // Empties the value that asked for the alert; the refresh that follows finds it gone and tells
    // the host to close. It does not touch the host itself.
    void clearAlertValue(RootAlert which) {
        switch (which) {
        case RootAlert::normalize: environment.devices.setNormalizeRequest(std::nullopt); return;
        case RootAlert::setUp: environment.devices.setSetUpRequest(std::nullopt); return;
        case RootAlert::remove: environment.area<FoldersCoordinator>().setSampleRemoval(std::nullopt); return;
        case RootAlert::error: environment.area<MessagesCoordinator>().setErrorMessage(std::nullopt); return;
        case RootAlert::update: environment.area<UpdatesCoordinator>().dismissUpdatePrompt(); return;
        case RootAlert::releaseNotes: environment.area<UpdatesCoordinator>().closeReleaseNotes(); return;
        }
    }

    void press(const AlertValue& shown, std::size_t index) {
        // Buttons are told apart by title, so the strings compared below must match those the
        // alert was built with. A title with no case, such as that of a cancelling button, does
        // nothing here and the alert simply closes.
        const std::string& title = shown.buttons[index].title;
        switch (shown.alert) {
        case RootAlert::normalize:
            if (title == "Normalize")
                if (const auto drive = environment.devices.normalizeRequest())
                    environment.area<DeviceSendsCoordinator>().submitDriveTask(DriveJob::normalize(*drive));
            return;
        case RootAlert::setUp:
            // Uses the captured request, which followTop keeps in step with the alert on show.
            if (title == "Set Up" && capturedSetUp) environment.area<DeviceSendsCoordinator>().setUp(*capturedSetUp);
            return;
        case RootAlert::remove:
            if (title == "Remove from Library") {
                auto& folders = environment.area<FoldersCoordinator>();
                // The request is a copy, so its ids stay valid even if forgetting the samples
                // clears the removal.
                if (const auto request = folders.sampleRemoval()) folders.forgetSamples(request->ids);
            }
            return;
        case RootAlert::error:
            if (title == "Copy Details") environment.area<MessagesCoordinator>().copyErrorDetails();
            return;
        // The prompt answers by the button's place.
        case RootAlert::update: environment.area<UpdatesCoordinator>().answerUpdatePrompt(index); return;
        // Nothing to carry out; clearing the value afterwards closes the notes.
        case RootAlert::releaseNotes: return;
        }
    }

    void press(const PromptValue& shown, const std::string& title) {
        switch (shown.prompt) {
        case RootPrompt::newCollection:
            if (title == "Create") {
                const auto& seed = environment.collections.newCollectionSeed();
                // The name comes from `name`, which has seen both edits and accepted suggestions.
                // value_or makes copies, so the call may change the seed while it runs.
                environment.area<PresentationsCoordinator>().createCollection(
                    name.name, seed.value_or(std::vector<std::int64_t>{}),
                    environment.collections.newCollectionParent());
            }
            name.reset();
            promptText.clear();
            return;
        case RootPrompt::addTag:
            // The targets are read here, so this must run before promptClosed clears them.
            if (title == "Add")
                environment.area<TempoAndTagsCoordinator>().addTag(
                    promptText, environment.editorState.tagPromptTargets().value_or(std::vector<std::int64_t>{}));
            promptText.clear();
            return;
        case RootPrompt::writeTags:
            // The second argument asks for backups: "Write" passes false and "Write, Keep Backups"
            // passes true.
            if (title == "Write" || title == "Write, Keep Backups")
                environment.area<FileTagsCoordinator>().writeTagsToFiles(
                    environment.editorState.tagWriteTargets().value_or(std::vector<std::int64_t>{}), title != "Write");
            return;
        }
    }
};

// Only builds the state. Nothing is read, tracked or shown until the first refresh. The
// environment is copied, but the queue and host are held by reference and must outlive the
// presenter.
RootPresenter::RootPresenter(const AppEnvironment& environment, MainQueue& queue, DialogHost& host)
    : impl_(std::make_unique<Impl>(environment, queue, host)) {}

// Defined here because destroying the unique_ptr needs the complete Impl.
RootPresenter::~RootPresenter() = default;

void RootPresenter::refresh() { impl_->refresh(); }

// Clears the sheet's value and lets refresh do the closing. For the join sheet that is
// setShowJoin(false), then closeSheet, then joinSheetDismissed. A refused dismissal changes
// nothing, so the sheet remains open.
void RootPresenter::sheetDismissed() {
    Impl& impl = *impl_;
    if (!impl.sheet || !RootSheets::dismissible(*impl.sheet, impl.environment)) return;
    RootSheets::write(*impl.sheet, false, impl.environment);
    impl.refresh();
}

void RootPresenter::alertButton(std::size_t index) {
    Impl& impl = *impl_;
    if (!impl.alert || index >= impl.alert->buttons.size()) return;
    // A copy, as the refresh below may replace or reset impl.alert.
    const AlertValue shown = *impl.alert;
    // A request replaced since the alert was drawn is shown before it can
    // be acted on.
    impl.refresh();
    // The alert has changed or gone, so the press is dropped and the user answers what is now
    // shown.
    if (!impl.alert || *impl.alert != shown) return;
    // The press comes before the clearing, because normalizing and removing read their request
    // from the values that clearAlertValue empties.
    impl.press(shown, index);
    impl.clearAlertValue(shown.alert);
    impl.refresh();
}

void RootPresenter::alertDismissed() {
    Impl& impl = *impl_;
    // A dismissal reported after a button has already closed the alert finds none here and is
    // ignored.
    if (!impl.alert) return;
    impl.clearAlertValue(impl.alert->alert);
    impl.refresh();
}

void RootPresenter::promptButton(std::size_t index) {
    Impl& impl = *impl_;
    if (!impl.prompt || index >= impl.prompt->buttons.size()) return;
    // Copied because the refresh at the end resets impl.prompt. The press must come before
    // promptClosed, which drops the text, seed and targets it uses.
    const PromptValue shown = *impl.prompt;
    impl.press(shown, shown.buttons[index].title);
    impl.promptClosed(shown.prompt);
    impl.refresh();
}

// Drops the typed text and the values without acting on them.
void RootPresenter::promptDismissed() {
    Impl& impl = *impl_;
    if (!impl.prompt) return;
    impl.promptClosed(impl.prompt->prompt);
    impl.refresh();
}

void RootPresenter::promptTextEdited(std::string text) {
    Impl& impl = *impl_;
    if (!impl.prompt) return;
    // The new-collection name must hear of each edit so it can weigh later suggestions. This comes
    // before the move, which leaves `text` unusable. No refresh is needed, as typed text is not
    // read from the model.
    if (impl.prompt->prompt == RootPrompt::newCollection) impl.name.edit(text);
    impl.promptText = std::move(text);
}

// These report what the host was last told to show, which may trail the model until the next
// refresh; the identity is empty while no sheet is open.
std::optional<RootSheet> RootPresenter::sheet() const { return impl_->sheet; }
const std::string& RootPresenter::sheetIdentity() const { return impl_->identity; }
const std::optional<AlertValue>& RootPresenter::alert() const { return impl_->alert; }
const std::optional<PromptValue>& RootPresenter::prompt() const { return impl_->prompt; }
const std::string& RootPresenter::promptText() const { return impl_->promptText; }

}  // namespace velk
