#pragma once

// What the main window presents over itself, as values: its root sheets, its
// confirmations and the error alert, its prompts, and the screens of the
// Locate Moved Folder sheet. Pure: the presenter and the dialogs only read
// these.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/State/Library/FolderRelocationState.hpp"

namespace velk {

struct DeviceDrive;
struct DriveSetUpRequest;
struct SampleRemovalRequest;

// The sheets the window presents at its root, in the order they are tried:
// with several values set, the first is shown and the others wait.
enum class RootSheet : std::uint8_t {
    welcome,
    modelPrompt,
    contributionPrompt,
    duplicates,
    kit,
    exportSamples,
    join,
    split,
    locateFolder,
    collectionDescription,
    samplePack,
    crashReport,
    deviceSend,
    updateInstall,
    deviceCollection,
};
inline constexpr RootSheet allRootSheets[] = {
    RootSheet::welcome,      RootSheet::modelPrompt,           RootSheet::contributionPrompt,
    RootSheet::duplicates,   RootSheet::kit,                   RootSheet::exportSamples,
    RootSheet::join,         RootSheet::split,                 RootSheet::locateFolder,
    RootSheet::collectionDescription, RootSheet::samplePack,   RootSheet::crashReport,
    RootSheet::deviceSend,   RootSheet::updateInstall,         RootSheet::deviceCollection,
};
// "welcome", "modelPrompt", ... as the sheet's dialog is named.
std::string_view toString(RootSheet sheet);

// How a dialog's button answers the keyboard: the cancel one takes Escape,
// the default one Return; a destructive one never takes Return.
enum class ButtonRole : std::uint8_t { none, cancel, destructive };

struct DialogButton {
    std::string title;
    ButtonRole role = ButtonRole::none;
    bool isDefault = false;  // answers Return
    bool operator==(const DialogButton&) const = default;
};

// The three confirmations, the error alert, the update prompt and the
// release notes, in the order they are tried.
enum class RootAlert : std::uint8_t { normalize, setUp, remove, error, update, releaseNotes };
inline constexpr std::size_t rootAlertCount = 6;
std::string_view toString(RootAlert alert);

// An alert as shown: plain-text title and message, buttons in order, and
// release notes below the message when it carries them (empty notes show
// that none are available).
struct AlertValue {
    RootAlert alert = RootAlert::error;
    std::string title;
    std::string message;
    std::vector<DialogButton> buttons;
    std::optional<std::string> notes{};
    bool operator==(const AlertValue&) const = default;
};

enum class RootPrompt : std::uint8_t { newCollection, addTag, writeTags };
std::string_view toString(RootPrompt prompt);

// A prompt as shown: a small alert with an optional text field.
struct PromptValue {
    RootPrompt prompt = RootPrompt::newCollection;
    std::string title;
    std::optional<std::string> message;
    std::optional<std::string> placeholder;  // the text field's; none: no field
    std::vector<DialogButton> buttons;
    bool operator==(const PromptValue&) const = default;
};

namespace RootAlertTexts {
// "Normalize all samples on Kicks?"; "... on the drive?" without a request.
std::string normalizeTitle(const std::optional<DeviceDrive>& request);
// Names the device's root folder when it has one, else the whole drive.
std::string normalizeMessage(const std::optional<DeviceDrive>& request);

AlertValue normalize(const std::optional<DeviceDrive>& request);
// "Set Up" and "Cancel" when the plan can run, else "Close" alone.
AlertValue setUp(const std::optional<DriveSetUpRequest>& request);
AlertValue remove(const std::optional<SampleRemovalRequest>& request);
// Titled with the application's name; Copy Details before Close only with a detail.
AlertValue error(const std::optional<std::string>& message, const std::optional<std::string>& detail);
}  // namespace RootAlertTexts

namespace PromptTexts {
// "New Sub-collection" with a parent, else "New Collection".
std::string newCollectionTitle(bool hasParent);
// "Goes inside Drums. Starts with 3 samples." and the shorter forms; none
// without a found parent and without seed samples.
// With `nameless` (the language model found no name for the seed) it says so,
// so nobody waits for a name that will not come.
std::optional<std::string> newCollectionMessage(const std::optional<std::string>& parentName, std::int64_t seedCount,
                                                bool nameless = false);
inline constexpr std::string_view noNameSuggested = "No name was suggested.";
// "For 1 sample." while there are targets.
std::optional<std::string> addTagMessage(const std::optional<std::vector<std::int64_t>>& targets);
// "Writes category, tags, and moods into 2 samples without changing the audio."
std::optional<std::string> writeTagsMessage(const std::optional<std::vector<std::int64_t>>& targets);

PromptValue newCollection(bool hasParent, std::optional<std::string> message);
PromptValue addTag(const std::optional<std::vector<std::int64_t>>& targets);
PromptValue writeTags(const std::optional<std::vector<std::int64_t>>& targets);
}  // namespace PromptTexts

// The name field of the new-collection prompt: a name the user touched is
// never replaced by a suggestion, even once cleared again.
struct NewCollectionName {
    std::string name;
    bool typed = false;

    void edit(std::string text) {
        typed = true;
        name = std::move(text);
    }
    // True when the suggestion filled the field.
    bool suggest(const std::optional<std::string>& suggestion) {
        if (typed || !name.empty() || !suggestion || suggestion->empty()) return false;
        name = *suggestion;
        return true;
    }
    void reset() { *this = {}; }
};

// ---- Locate Moved Folder ----------------------------------------------------

namespace LocateFolderTexts {
inline constexpr std::string_view title = "Locate Moved Folder";
// "“Drums” — 2 sounds — /Volumes/Old/Drums"
std::string folderLine(const MissingFolder& folder);
// "This looks like “Drums”, with 7 sounds."
std::string candidateLine(const RelocationCandidate& candidate);
// "Locate “Drums” at /new/Drums?"
std::string confirmationQuestion(const RelocationPlan& plan);
// The count lines under the question.
std::vector<std::string> confirmingLines(const RelocationPlan& plan);
// "Located “Drums” at /new/Drums."
std::string doneSentence(const RelocationResult& result);
std::vector<std::string> doneLines(const RelocationResult& result);
// What to do about a failed attempt.
std::string message(const RelocationProblem& problem);
}  // namespace LocateFolderTexts

// What a control of the locate sheet asks of the model.
struct LocateAction {
    enum class Kind : std::uint8_t { close, chooseFolder, chooseCandidate, locate };
    Kind kind = Kind::close;
    // chooseFolder: the missing folder aimed at; none: the flow's own.
    std::optional<std::int64_t> rootID;
    std::optional<RelocationCandidate> candidate;
    bool operator==(const LocateAction&) const = default;
};

struct LocateControl {
    std::string title;
    LocateAction action;
    bool operator==(const LocateControl&) const = default;
};

// One screen of the locate sheet, made from the flow's phase alone.
struct LocateScreen {
    enum class Page : std::uint8_t { empty, picking, working, offering, confirming, failed, done };
    Page page = Page::empty;
    // Plain texts in order, above the links (the box heading among them).
    std::vector<std::string> texts;
    // Link-style rows, one per missing folder or candidate.
    std::vector<LocateControl> links;
    // Working: the title beside the progress indicator.
    std::optional<std::string> progress;
    // The button row: the leading (cancel) button and the trailing one.
    std::optional<LocateControl> leading;
    std::optional<LocateControl> trailing;
    // What Return does; none: nothing.
    std::optional<LocateAction> onReturn;
    // Escape and the window's close ask the model to close the flow; while
    // applying nothing may close the sheet.
    bool dismissible = true;

    // Every button title in order: links, then the row.
    std::vector<std::string> buttonTitles() const;
    static LocateScreen of(const FolderRelocationState& state);
};
std::string_view toString(LocateScreen::Page page);

}  // namespace velk
