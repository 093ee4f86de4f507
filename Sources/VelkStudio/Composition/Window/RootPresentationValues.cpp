/*
 * Builds the texts and buttons of the root window's alerts, prompts and folder-locating screens
 * out of the values passed in, keeping no state of its own. Each alert or prompt builder joins a
 * title and a message with a button list, and a missing request still gives a complete value, with
 * general, empty or absent text. `LocateScreen::of` turns the current relocation phase into one
 * screen, taking its sentences from `LocateFolderTexts`. Counted phrases go through
 * `Plural::count`, so singular and plural wording stay side by side.
 */
#include "VelkStudio/Composition/Window/RootPresentationValues.hpp"

#include <limits>
#include <type_traits>

#include "VelkCore/Storage/Store/FolderRemovalSummary.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"

namespace velk {

namespace {

constexpr std::string_view leftQuote = "\u201C";
constexpr std::string_view rightQuote = "\u201D";
// The spaces are part of the constant, so callers join the parts without adding their own.
constexpr std::string_view dash = " \u2014 ";

std::string quoted(const std::string& text) {
    return std::string(leftQuote) + text + std::string(rightQuote);
}

std::string sounds(std::int64_t count) { return Plural::count(count, "%lld sound", "%lld sounds"); }
std::string samples(std::int64_t count) { return Plural::count(count, "%lld sample", "%lld samples"); }

// a - b, or the largest count where it would not fit.
std::int64_t difference(std::int64_t a, std::int64_t b) {
    // The limit is shifted by `b` instead of subtracting first, because signed overflow is
    // undefined. With `b` = −1 and `a` the maximum, `a` exceeds the maximum − 1, so the maximum is
    // returned.
    if (b < 0 && a > std::numeric_limits<std::int64_t>::max() + b) return std::numeric_limits<std::int64_t>::max();
    // The same test at the other end: a result below the range becomes the smallest value.
    if (b > 0 && a < std::numeric_limits<std::int64_t>::min() + b) return std::numeric_limits<std::int64_t>::min();
    return a - b;
}

// The caller says whether Cancel is the default. The destructive alerts pass true, while prompts
// and a runnable set-up pass false because their main action is the default.
DialogButton cancelButton(bool isDefault) { return {"Cancel", ButtonRole::cancel, isDefault}; }

}  // namespace

// Each listed sheet returns from the switch, so the line after it serves only values outside the
// list. Note that `exportSamples` reads "export", not its enumerator's name.
std::string_view toString(RootSheet sheet) {
    switch (sheet) {
    case RootSheet::welcome: return "welcome";
    case RootSheet::modelPrompt: return "modelPrompt";
    case RootSheet::contributionPrompt: return "contributionPrompt";
    case RootSheet::duplicates: return "duplicates";
    case RootSheet::kit: return "kit";
    case RootSheet::exportSamples: return "export";
    case RootSheet::join: return "join";
    case RootSheet::split: return "split";
    case RootSheet::locateFolder: return "locateFolder";
    case RootSheet::collectionDescription: return "collectionDescription";
    case RootSheet::samplePack: return "samplePack";
    case RootSheet::crashReport: return "crashReport";
    case RootSheet::deviceSend: return "deviceSend";
    case RootSheet::updateInstall: return "updateInstall";
    case RootSheet::deviceCollection: return "deviceCollection";
    }
    return "welcome";
}

std::string_view toString(RootAlert alert) {
    switch (alert) {
    case RootAlert::normalize: return "normalize";
    case RootAlert::setUp: return "setUp";
    case RootAlert::remove: return "remove";
    case RootAlert::error: return "error";
    case RootAlert::update: return "update";
    case RootAlert::releaseNotes: return "releaseNotes";
    }
    // Reached only by a value that matches no case above.
    return "error";
}

std::string_view toString(RootPrompt prompt) {
    switch (prompt) {
    case RootPrompt::newCollection: return "newCollection";
    case RootPrompt::addTag: return "addTag";
    case RootPrompt::writeTags: return "writeTags";
    }
    return "newCollection";
}

// ---- Alerts -------------------------------------------------------------------------------

std::string RootAlertTexts::normalizeTitle(const std::optional<DeviceDrive>& request) {
    if (!request) return "Normalize all samples on the drive?";
    return "Normalize all samples on " + request->name() + "?";
}

std::string RootAlertTexts::normalizeMessage(const std::optional<DeviceDrive>& request) {
    // Both a request and a nonempty root are needed to name the folder. A drive with an empty root
    // still gets its name in the title, but the message speaks of the whole drive.
    if (request && !request->device.recognition.root.empty())
        return "Normalizes every WAV in the " + request->device.recognition.root +
               " folder to the same loudness in place. This cannot be undone.";
    return "Normalizes every WAV on the drive to the same loudness in place. This cannot be undone.";
}

AlertValue RootAlertTexts::normalize(const std::optional<DeviceDrive>& request) {
    // Cancel takes Return: a stray key press must never rewrite a card.
    return {RootAlert::normalize,
            normalizeTitle(request),
            normalizeMessage(request),
            {{"Normalize", ButtonRole::destructive, false}, cancelButton(true)}};
}

AlertValue RootAlertTexts::setUp(const std::optional<DriveSetUpRequest>& request) {
    // Without a request the title and message are empty, and the buttons fall to the single Close
    // below.
    AlertValue alert{RootAlert::setUp, request ? request->title() : "", request ? request->message() : "", {}};
    // Set Up is offered only when the plan can run. Otherwise Close is the sole button, taking
    // both the cancel role and the default.
    if (request && request->plan.canRun()) {
        alert.buttons = {{"Set Up", ButtonRole::none, true}, cancelButton(false)};
    } else {
        alert.buttons = {{"Close", ButtonRole::cancel, true}};
    }
    return alert;
}

AlertValue RootAlertTexts::remove(const std::optional<SampleRemovalRequest>& request) {
    std::string message;
    if (request) {
        // A request can arrive without its summary; the message then says so through the fixed
        // text for the same scope, so both wordings concern the same kind of removal.
        message = request->summary ? request->summary->message(RemovalScope::notFoundSelection)
                                   : FolderRemovalSummary::unavailableMessage(RemovalScope::notFoundSelection);
    }
    return {RootAlert::remove,
            request ? request->title() : "",
            std::move(message),
            {{"Remove from Library", ButtonRole::destructive, false}, cancelButton(true)}};
}

AlertValue RootAlertTexts::error(const std::optional<std::string>& message, const std::optional<std::string>& detail) {
    AlertValue alert{RootAlert::error, std::string(ProductIdentity::name), message.value_or(""), {}};
    // Copy Details appears only when there is a detail to copy. It goes in before Close, which
    // stays last and stays the default either way.
    if (detail) alert.buttons.push_back({"Copy Details", ButtonRole::none, false});
    alert.buttons.push_back({"Close", ButtonRole::none, true});
    return alert;
}

// ---- Prompts ------------------------------------------------------------------------------

std::string PromptTexts::newCollectionTitle(bool hasParent) {
    return hasParent ? "New Sub-collection" : "New Collection";
}

// Builds up to three sentences, each adding a leading space only if something precedes it. A
// parent "Drums" and 3 seeds give "Goes inside Drums. Starts with 3 samples."; 3 seeds alone start
// without the space. When no part applies the result is empty, not an empty string.
std::optional<std::string> PromptTexts::newCollectionMessage(const std::optional<std::string>& parentName,
                                                             std::int64_t seedCount, bool nameless) {
    std::string message;
    if (parentName) message = "Goes inside " + *parentName + ".";
    if (seedCount > 0) message += (message.empty() ? "" : " ") + ("Starts with " + samples(seedCount) + ".");
    if (nameless) message += (message.empty() ? "" : " ") + std::string(noNameSuggested);
    if (message.empty()) return std::nullopt;
    return message;
}

// No targets means no message, whereas an empty list still gives a sentence, with a count of 0.
std::optional<std::string> PromptTexts::addTagMessage(const std::optional<std::vector<std::int64_t>>& targets) {
    if (!targets) return std::nullopt;
    return "For " + samples(static_cast<std::int64_t>(targets->size())) + ".";
}

std::optional<std::string> PromptTexts::writeTagsMessage(const std::optional<std::vector<std::int64_t>>& targets) {
    if (!targets) return std::nullopt;
    return "Writes category, tags, and moods into " + samples(static_cast<std::int64_t>(targets->size())) +
           " without changing the audio.";
}

// The message comes ready from the caller, unlike in the two prompts below, which build theirs
// from the targets.
PromptValue PromptTexts::newCollection(bool hasParent, std::optional<std::string> message) {
    return {RootPrompt::newCollection,
            newCollectionTitle(hasParent),
            std::move(message),
            "Name",
            {{"Create", ButtonRole::none, true}, cancelButton(false)}};
}

PromptValue PromptTexts::addTag(const std::optional<std::vector<std::int64_t>>& targets) {
    return {RootPrompt::addTag,
            "Add Tag",
            addTagMessage(targets),
            "Tag",
            {{"Add", ButtonRole::none, true}, cancelButton(false)}};
}

// This prompt has no value where the other two pass "Name" and "Tag". It is also the only one with
// two ways to go ahead; the one without backups is the default.
PromptValue PromptTexts::writeTags(const std::optional<std::vector<std::int64_t>>& targets) {
    return {RootPrompt::writeTags,
            "Write Tags into Files",
            writeTagsMessage(targets),
            std::nullopt,
            {{"Write", ButtonRole::none, true}, {"Write, Keep Backups", ButtonRole::none, false}, cancelButton(false)}};
}

// ---- Locate Moved Folder ------------------------------------------------------------------

std::string LocateFolderTexts::folderLine(const MissingFolder& folder) {
    // For example “Drums” — 12 sounds — /music/Drums. The path sets apart folders that share a
    // name.
    return quoted(folder.name) + std::string(dash) + sounds(folder.soundCount) + std::string(dash) + folder.path;
}

std::string LocateFolderTexts::candidateLine(const RelocationCandidate& candidate) {
    return "This looks like " + quoted(candidate.name()) + ", with " + sounds(candidate.matchedCount) + ".";
}

std::string LocateFolderTexts::confirmationQuestion(const RelocationPlan& plan) {
    return "Locate " + quoted(plan.name()) + " at " + plan.target.path + "?";
}

std::vector<std::string> LocateFolderTexts::confirmingLines(const RelocationPlan& plan) {
    const RelocationCandidate& candidate = plan.candidate;
    // An empty folder gets this one line, which avoids a sentence about 0 sounds keeping their
    // tags.
    if (candidate.storedCount == 0) return {"The folder has no sounds yet."};
    std::vector<std::string> lines{Plural::count(candidate.matchedCount, "%lld sound keeps its tags and favorites.",
                                                 "%lld sounds keep their tags and favorites.")};
    // With 10 stored and 7 matched, 7 sounds keep their tags and 3 stay Not Found. If more matched
    // than were stored, the difference is negative and the second line is left out.
    const std::int64_t left = difference(candidate.storedCount, candidate.matchedCount);
    if (left > 0) lines.push_back(Plural::count(left, "%lld sound stays Not Found.", "%lld sounds stay Not Found."));
    return lines;
}

std::string LocateFolderTexts::doneSentence(const RelocationResult& result) {
    return "Located " + quoted(result.name) + " at " + result.newPath + ".";
}

std::vector<std::string> LocateFolderTexts::doneLines(const RelocationResult& result) {
    // The count is capped at the sounds the folder has: 5 sounds with 7 matches report 5 kept, and
    // the difference of −2 adds no second line.
    const std::int64_t kept = std::min(result.soundCount, result.matchedCount);
    if (kept <= 0) return {"The folder has no sounds yet."};
    std::vector<std::string> lines{
        Plural::count(kept, "%lld sound kept its tags and favorites.", "%lld sounds kept their tags and favorites.")};
    const std::int64_t left = difference(result.soundCount, result.matchedCount);
    if (left > 0)
        lines.push_back(Plural::count(left, "%lld sound is still Not Found.", "%lld sounds are still Not Found."));
    return lines;
}

std::string LocateFolderTexts::message(const RelocationProblem& problem) { return problem.what(); }

// Lists titles in a fixed order: links first, then the leading and the trailing button. Absent
// buttons are skipped, so a position in the list does not tell which button it is.
std::vector<std::string> LocateScreen::buttonTitles() const {
    std::vector<std::string> titles;
    for (const auto& link : links) titles.push_back(link.title);
    if (leading) titles.push_back(leading->title);
    if (trailing) titles.push_back(trailing->title);
    return titles;
}

std::string_view toString(LocateScreen::Page page) {
    switch (page) {
    // The `empty` page reads "closed", as does any value outside the list.
    case LocateScreen::Page::empty: return "closed";
    case LocateScreen::Page::picking: return "picking";
    case LocateScreen::Page::working: return "working";
    case LocateScreen::Page::offering: return "offering";
    case LocateScreen::Page::confirming: return "confirming";
    case LocateScreen::Page::failed: return "failed";
    case LocateScreen::Page::done: return "done";
    }
    return "closed";
}

// Maps each phase to a page, its texts or progress line, its controls and the action for Return.
// Fields a branch does not set keep the defaults of a new `LocateScreen`, so a new phase needs its
// own branch or it shows that default screen.
LocateScreen LocateScreen::of(const FolderRelocationState& state) {
    using Kind = LocateAction::Kind;
    // Shared by several pages, so the same title goes with the same action on each.
    const LocateControl cancel{"Cancel", {Kind::close, std::nullopt, std::nullopt}};
    const LocateControl choose{"Choose Folder\u2026", {Kind::chooseFolder, std::nullopt, std::nullopt}};
    LocateScreen screen;
    // The lambda is instantiated once per phase type, and `if constexpr` drops the other branches.
    // Without that, members such as `phase.missing` would have to exist in every phase. The type
    // is decayed first because `phase` is a const reference, which would match none of the
    // comparisons.
    std::visit(
        [&](const auto& phase) {
            using Phase = std::decay_t<decltype(phase)>;
            if constexpr (std::is_same_v<Phase, FolderRelocationState::Picking>) {
                screen.page = Page::picking;
                // The page works with nothing missing too: the text changes and there are no
                // links, but Choose Folder stays available.
                if (phase.missing.empty()) {
                    screen.texts.push_back("No folders are missing. If you moved one, choose it below.");
                } else {
                    screen.texts.push_back("Which folder moved?");
                    // Each link carries the folder's `rootID`, so the choice is tied to that
                    // folder. The general Choose Folder button carries none.
                    for (const auto& folder : phase.missing)
                        screen.links.push_back(
                            {LocateFolderTexts::folderLine(folder), {Kind::chooseFolder, folder.rootID, std::nullopt}});
                }
                screen.leading = cancel;
                screen.trailing = choose;
                screen.onReturn = choose.action;
            } else if constexpr (std::is_same_v<Phase, FolderRelocationState::Identifying>) {
                screen.page = Page::working;
                screen.progress = "Looking for the folder\u2026";
                // The search can be cancelled, unlike the applying step further down, which shows
                // a progress line as well.
                screen.leading = cancel;
            } else if constexpr (std::is_same_v<Phase, FolderRelocationState::Offering>) {
                screen.page = Page::offering;
                screen.texts.push_back("More than one folder in your library could be this one. Pick it:");
                // Each link carries its whole candidate, so acting on it needs no second lookup by
                // name.
                for (const auto& candidate : phase.candidates)
                    screen.links.push_back(
                        {LocateFolderTexts::candidateLine(candidate), {Kind::chooseCandidate, std::nullopt, candidate}});
                screen.leading = cancel;
                // This branch sets no action for Return, as none of the candidates is preferred
                // over the others.
                screen.trailing = choose;
            } else if constexpr (std::is_same_v<Phase, FolderRelocationState::Confirming>) {
                screen.page = Page::confirming;
                screen.texts.push_back(LocateFolderTexts::confirmationQuestion(phase.plan));
                // The lines belong to a temporary vector that lives until the loop ends, so their
                // strings can be moved out.
                for (auto& line : LocateFolderTexts::confirmingLines(phase.plan)) screen.texts.push_back(std::move(line));
                screen.leading = cancel;
                screen.trailing = LocateControl{"Locate", {Kind::locate, std::nullopt, std::nullopt}};
                // Return repeats the trailing button's action, so the assignment has to follow the
                // one that fills `trailing`.
                screen.onReturn = screen.trailing->action;
            } else if constexpr (std::is_same_v<Phase, FolderRelocationState::Applying>) {
                screen.page = Page::working;
                screen.progress = "Locating the folder\u2026";
                // While the change is being applied the screen has no buttons and cannot be
                // dismissed; the branch sets no Return action either.
                screen.dismissible = false;
            } else if constexpr (std::is_same_v<Phase, FolderRelocationState::Failed>) {
                screen.page = Page::failed;
                screen.texts.push_back(LocateFolderTexts::message(phase.problem));
                screen.leading = cancel;
                // After a failure another folder can be chosen right away, and Return does the
                // same.
                screen.trailing = choose;
                screen.onReturn = choose.action;
            } else if constexpr (std::is_same_v<Phase, FolderRelocationState::Done>) {
                screen.page = Page::done;
                screen.texts.push_back(LocateFolderTexts::doneSentence(phase.result));
                for (auto& line : LocateFolderTexts::doneLines(phase.result)) screen.texts.push_back(std::move(line));
                // Nothing is left to cancel once the folder is located, so Close stands alone and
                // Return triggers it.
                screen.trailing = LocateControl{"Close", {Kind::close, std::nullopt, std::nullopt}};
                screen.onReturn = screen.trailing->action;
            }
        },
        state.phase());
    return screen;
}

}  // namespace velk
