/*
 * Checks the texts, buttons and pages of the window's alerts, prompts and folder relocation
 * screens as plain values, without a display. The alert and prompt tests build a request and
 * compare the resulting title, message and buttons. The relocation tests first check single
 * sentences, then drive a FolderRelocationState through its own operations into each phase and
 * compare the LocateScreen derived from it.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "TestSupport/DriveFixtures.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Composition/Window/RootPresentationValues.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"

namespace velk {
namespace {

// Reduces buttons to their titles in display order, so comparisons with it say nothing about roles
// or which button is the default.
std::vector<std::string> titles(const std::vector<DialogButton>& buttons) {
    std::vector<std::string> result;
    for (const auto& button : buttons) result.push_back(button.title);
    return result;
}

DeviceDrive drive(std::string name, std::string rootFolder) {
    return test::deviceDriveWithRoot("DRIVE", name, rootFolder);
}

TEST(RootAlertTextsTest, NormalizeNamesTheDriveAndTheRootFolderOnlyWhenThereIsOne) {
    EXPECT_EQ(RootAlertTexts::normalizeTitle(drive("Kicks", "")), "Normalize all samples on Kicks?");
    EXPECT_EQ(RootAlertTexts::normalizeTitle(std::nullopt), "Normalize all samples on the drive?");
    const std::string wholeDrive =
        "Normalizes every WAV on the drive to the same loudness in place. This cannot be undone.";
    // An empty root folder and no drive at all give the same text; only a named root folder
    // narrows the sentence to that folder.
    EXPECT_EQ(RootAlertTexts::normalizeMessage(drive("Kicks", "")), wholeDrive);
    EXPECT_EQ(RootAlertTexts::normalizeMessage(std::nullopt), wholeDrive);
    EXPECT_EQ(RootAlertTexts::normalizeMessage(drive("Kicks", "Samples")),
              "Normalizes every WAV in the Samples folder to the same loudness in place. This cannot be undone.");
}

TEST(RootAlertTextsTest, DestructiveButtonsNeverAnswerReturn) {
    for (const AlertValue& alert : {RootAlertTexts::normalize(drive("Kicks", "")),
                                    RootAlertTexts::remove(SampleRemovalRequest{{1}, std::nullopt})}) {
        // The size is asserted first because the lines below index both buttons.
        ASSERT_EQ(alert.buttons.size(), 2u);
        EXPECT_EQ(alert.buttons[0].role, ButtonRole::destructive);
        EXPECT_FALSE(alert.buttons[0].isDefault);
        // Cancel carries the default flag, so Return backs out instead of starting the destructive
        // action.
        EXPECT_EQ(alert.buttons[1], (DialogButton{"Cancel", ButtonRole::cancel, true}));
    }
}

TEST(RootAlertTextsTest, SetUpOffersCloseAloneWhenThePlanCannotRun) {
    DeviceProfile sampler = DeviceProfile::squidSalmple();
    // The name is overwritten so that the expected title does not depend on the profile's own
    // name.
    sampler.name = "Sampler";
    DriveSetUpRequest request{test::mountedDrive("CARD", "Card"), sampler, {}};
    request.plan.create = {"Kits", "Reels"};
    const AlertValue runnable = RootAlertTexts::setUp(request);
    EXPECT_EQ(titles(runnable.buttons), (std::vector<std::string>{"Set Up", "Cancel"}));
    EXPECT_EQ(runnable.title, "Set up Card for Sampler?");
    EXPECT_EQ(runnable.message, "Creates 2 empty folders on the drive: Kits and Reels. Existing files are not touched.");

    // The plan still lists its two folders here, so this shows that a problem alone is enough to
    // withdraw the Set Up button.
    request.plan.problem = "The card is read-only.";
    EXPECT_EQ(titles(RootAlertTexts::setUp(request).buttons), std::vector<std::string>{"Close"});
    request.plan = {};  // nothing to create or remember
    EXPECT_EQ(titles(RootAlertTexts::setUp(request).buttons), std::vector<std::string>{"Close"});
    // Without a request the alert still has to be built, with an empty title and message.
    const AlertValue none = RootAlertTexts::setUp(std::nullopt);
    EXPECT_EQ(none.title, "");
    EXPECT_EQ(none.message, "");
}

TEST(RootAlertTextsTest, RemoveWithoutSummaryShowsTheUnavailableTextOfItsScope) {
    const AlertValue alert = RootAlertTexts::remove(SampleRemovalRequest{{4, 5}, std::nullopt});
    // The expected text comes from FolderRemovalSummary itself, so this checks which scope is
    // picked for a request made of sample ids and not the wording.
    EXPECT_EQ(alert.message, FolderRemovalSummary::unavailableMessage(RemovalScope::notFoundSelection));
    EXPECT_EQ(alert.title, (SampleRemovalRequest{{4, 5}, std::nullopt}.title()));
    FolderRemovalSummary summary;
    summary.samples = 2;
    summary.favorites = 1;
    EXPECT_EQ(RootAlertTexts::remove(SampleRemovalRequest{{4, 5}, summary}).message,
              summary.message(RemovalScope::notFoundSelection));
}

TEST(RootAlertTextsTest, ErrorAlertIsTitledWithTheAppAndCopiesOnlyWithADetail) {
    const AlertValue plain = RootAlertTexts::error("Saving failed.", std::nullopt);
    EXPECT_EQ(plain.title, "Tessmere");
    EXPECT_EQ(plain.message, "Saving failed.");
    EXPECT_EQ(titles(plain.buttons), std::vector<std::string>{"Close"});
    // A detail adds Copy Details in front of Close; without one there is nothing to copy and Close
    // stands alone.
    EXPECT_EQ(titles(RootAlertTexts::error("Saving failed.", "detail").buttons),
              (std::vector<std::string>{"Copy Details", "Close"}));
}

TEST(PromptTextsTest, MessagesNameTheParentAndCountTheSamples) {
    EXPECT_EQ(PromptTexts::newCollectionTitle(false), "New Collection");
    EXPECT_EQ(PromptTexts::newCollectionTitle(true), "New Sub-collection");
    // With neither a parent nor samples there is no message at all, rather than an empty string.
    EXPECT_EQ(PromptTexts::newCollectionMessage(std::nullopt, 0), std::nullopt);
    EXPECT_EQ(PromptTexts::newCollectionMessage("Drums", 3), "Goes inside Drums. Starts with 3 samples.");
    EXPECT_EQ(PromptTexts::newCollectionMessage("Drums", 0), "Goes inside Drums.");
    EXPECT_EQ(PromptTexts::newCollectionMessage(std::nullopt, 1), "Starts with 1 sample.");
    // The sentences are joined in a fixed order: parent, sample count, then the note that no name
    // was suggested, which the last argument turns on.
    EXPECT_EQ(PromptTexts::newCollectionMessage("Drums", 4, true),
              "Goes inside Drums. Starts with 4 samples. No name was suggested.");
    EXPECT_EQ(PromptTexts::addTagMessage(std::vector<std::int64_t>{9}), "For 1 sample.");
    EXPECT_EQ(PromptTexts::addTagMessage(std::nullopt), std::nullopt);
    EXPECT_EQ(PromptTexts::writeTagsMessage(std::vector<std::int64_t>{1, 2}),
              "Writes category, tags, and moods into 2 samples without changing the audio.");
    EXPECT_EQ(titles(PromptTexts::writeTags(std::vector<std::int64_t>{1}).buttons),
              (std::vector<std::string>{"Write", "Write, Keep Backups", "Cancel"}));
    EXPECT_FALSE(PromptTexts::writeTags(std::nullopt).placeholder);
}

TEST(PromptTextsTest, ASuggestionFillsOnlyAnUntouchedEmptyName) {
    NewCollectionName typedThenCleared;
    // Typing and clearing leaves the name empty but marks it as edited, so an emptiness check
    // alone would wrongly let the later suggestion in.
    typedThenCleared.edit("K");
    typedThenCleared.edit("");
    EXPECT_FALSE(typedThenCleared.suggest("Kicks"));
    EXPECT_EQ(typedThenCleared.name, "");

    NewCollectionName untouched;
    // A missing or empty suggestion is refused without using up the chance: "Kicks" is still
    // accepted afterwards. "Snares" then fails because a name is already there.
    EXPECT_FALSE(untouched.suggest(std::nullopt));
    EXPECT_FALSE(untouched.suggest(""));
    EXPECT_TRUE(untouched.suggest("Kicks"));
    EXPECT_FALSE(untouched.suggest("Snares"));
    EXPECT_EQ(untouched.name, "Kicks");
}

// ---- Locate Moved Folder ----------------------------------------------------------------------

RelocationCandidate candidate(std::int64_t stored, std::int64_t matched) {
    // The name is left empty, yet the texts below say "Drums": for a folder without a name of its
    // own the last part of its path is shown.
    return {1, "", "/old/Drums", stored, matched};
}

RelocationPlan plan(std::int64_t stored, std::int64_t matched) {
    // The plan targets /new/Drums with no root chosen beforehand, and takes both counts from its
    // candidate.
    return {{std::nullopt, "/new/Drums"}, candidate(stored, matched)};
}

// Argument order matters as both counts have the same type: first the folder's sounds, then how
// many of them were matched.
RelocationResult result(std::int64_t sounds, std::int64_t matched) {
    return {1, 1, "", "Drums", "/old/Drums", "/new/Drums", sounds, matched};
}

TEST(LocateFolderTextsTest, LinesUseTypographicQuotesDashesAndPlurals) {
    EXPECT_EQ(LocateFolderTexts::folderLine({1, "Drums", "/old/Drums", 1}),
              "\u201CDrums\u201D \u2014 1 sound \u2014 /old/Drums");
    EXPECT_EQ(LocateFolderTexts::folderLine({1, "Drums", "/old/Drums", 2}),
              "\u201CDrums\u201D \u2014 2 sounds \u2014 /old/Drums");
    // The count shown is the matched one, 7, not the 9 stored.
    EXPECT_EQ(LocateFolderTexts::candidateLine(candidate(9, 7)), "This looks like \u201CDrums\u201D, with 7 sounds.");
    EXPECT_EQ(LocateFolderTexts::confirmationQuestion(plan(9, 7)), "Locate \u201CDrums\u201D at /new/Drums?");
    EXPECT_EQ(LocateFolderTexts::doneSentence(result(5, 4)), "Located \u201CDrums\u201D at /new/Drums.");
}

TEST(LocateFolderTextsTest, CountLines) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(LocateFolderTexts::confirmingLines(plan(0, 0)), Lines{"The folder has no sounds yet."});
    EXPECT_EQ(LocateFolderTexts::confirmingLines(plan(10, 10)), Lines{"10 sounds keep their tags and favorites."});
    // The second line is the stored count less the matched one, 10 - 7 = 3, and it is left out
    // when nothing remains, as with 10 of 10 above.
    EXPECT_EQ(LocateFolderTexts::confirmingLines(plan(10, 7)),
              (Lines{"7 sounds keep their tags and favorites.", "3 sounds stay Not Found."}));
    EXPECT_EQ(LocateFolderTexts::confirmingLines(plan(2, 1)),
              (Lines{"1 sound keeps its tags and favorites.", "1 sound stays Not Found."}));
    // Here the matched count decides: 0 matched gives the empty-folder line even though the result
    // has 5 sounds.
    EXPECT_EQ(LocateFolderTexts::doneLines(result(5, 0)), Lines{"The folder has no sounds yet."});
    EXPECT_EQ(LocateFolderTexts::doneLines(result(5, 4)),
              (Lines{"4 sounds kept their tags and favorites.", "1 sound is still Not Found."}));
    // More matches than sounds are held to the number of sounds, so 3 of 1 reads as 1 kept and
    // leaves no Not Found line.
    EXPECT_EQ(LocateFolderTexts::doneLines(result(1, 3)), Lines{"1 sound kept its tags and favorites."});
    // The difference saturates instead of overflowing.
    const auto big = std::numeric_limits<std::int64_t>::max();
    // Subtracting -5 from the largest 64-bit value would pass the end of the range, which is
    // undefined for signed integers, so the result has to stop at that maximum. The number is also
    // printed with thousands separators.
    EXPECT_EQ(LocateFolderTexts::confirmingLines(plan(big, -5)).back(),
              "9,223,372,036,854,775,807 sounds stay Not Found.");
    // A negative match count is treated like 0 and gives the empty-folder line.
    EXPECT_EQ(LocateFolderTexts::doneLines(result(big, -5)), Lines{"The folder has no sounds yet."});
}

TEST(LocateFolderTextsTest, EveryProblemSaysWhatToDoNext) {
    // Problems that carry a folder name quote it in the sentence. The store failure's reason is
    // placed before a final full stop, so it is passed without one.
    const std::vector<std::pair<RelocationProblem, std::string>> cases{
        {RelocationProblem::notAFolder(), "That is a file, not a folder. Choose the folder you moved."},
        {RelocationProblem::alreadyInLibrary(), "That folder is already in your library."},
        {RelocationProblem::insideLibrary("Drums"),
         "That folder is inside \u201CDrums\u201D, which is already in your library. Choose the folder you moved "
         "itself."},
        {RelocationProblem::nothingMatches(),
         "This folder does not look like a folder in your library. Choose the folder you moved, or add it with File "
         "> Add Folder\u2026."},
        {RelocationProblem::unreadableFolder(),
         "That folder could not be read. Choose it again, or check that the drive is still connected."},
        {RelocationProblem::oldFolderStillHasSounds("Drums"),
         "\u201CDrums\u201D is still at its old place and holds sounds. Remove it from the library first, or move "
         "those files, then try again."},
        {RelocationProblem::storedFolderMissing(),
         "That folder is not in your library any more. Close this and choose File > Locate Moved Folder\u2026 "
         "again."},
        {RelocationProblem::storeFailure("disk full"), "Could not locate folder: disk full."},
    };
    for (const auto& [problem, text] : cases) EXPECT_EQ(LocateFolderTexts::message(problem), text);
}

// The flow brought to each phase through its own operations.
struct Phases {
    // Every member is a separate copy of the flow stopped at one phase. Later phases are made by
    // copying an earlier one and applying a single further operation, so the earlier one stays as
    // it was.
    FolderRelocationState picking, pickingEmpty, identifying, offering, confirming, applying, failed, done;
    Phases() {
        pickingEmpty.open(std::nullopt, {});
        picking.open(std::nullopt, {{1, "Drums", "/old/Drums", 2}});
        identifying = picking;
        // Choosing a folder starts an attempt and returns its token, which the answer to that
        // attempt has to carry. The copies made from identifying hold the same attempt, so one
        // token serves offering, confirming and failed.
        const auto token = *identifying.choose({std::nullopt, "/new/Drums"});
        offering = identifying;
        // Two candidates leave the choice to the user and lead to offering; the single candidate
        // given to confirming below skips that page.
        offering.identified({candidate(4, 3), {2, "", "/old/Kicks", 4, 2}}, token);
        confirming = identifying;
        confirming.identified({candidate(4, 3)}, token);
        applying = confirming;
        // Applying has a token of its own, separate from the identification's, and the final
        // result must be delivered with it. The dereference relies on confirming being a phase
        // that can begin applying.
        const auto applyToken = *applying.beginApplying();
        failed = identifying;
        failed.identificationFailed(RelocationProblem::nothingMatches(), token);
        done = applying;
        done.applied(result(4, 3), applyToken);
    }
};

TEST(LocateScreenTest, EachPhaseHasItsPageButtonsAndKeys) {
    using Kind = LocateAction::Kind;
    // The cases below hold pointers into this object, so it has to outlive them.
    const Phases phases;
    struct Case {
        const FolderRelocationState* state;
        LocateScreen::Page page;
        std::vector<std::string> buttons;
        std::optional<Kind> onReturn;
        bool dismissible;
    };
    const std::string choose = "Choose Folder\u2026";
    // Return does something only where one next step is clear: offering has two candidates and so
    // no default, and the working pages have none either. Identifying can still be cancelled, but
    // applying has no buttons and cannot be dismissed, so the window stays until the work has
    // ended.
    const std::vector<Case> cases{
        {&phases.pickingEmpty, LocateScreen::Page::picking, {"Cancel", choose}, Kind::chooseFolder, true},
        {&phases.picking,
         LocateScreen::Page::picking,
         {"\u201CDrums\u201D \u2014 2 sounds \u2014 /old/Drums", "Cancel", choose},
         Kind::chooseFolder,
         true},
        {&phases.identifying, LocateScreen::Page::working, {"Cancel"}, std::nullopt, true},
        {&phases.offering,
         LocateScreen::Page::offering,
         {"This looks like \u201CDrums\u201D, with 3 sounds.", "This looks like \u201CKicks\u201D, with 2 sounds.",
          "Cancel", choose},
         std::nullopt,
         true},
        {&phases.confirming, LocateScreen::Page::confirming, {"Cancel", "Locate"}, Kind::locate, true},
        {&phases.applying, LocateScreen::Page::working, {}, std::nullopt, false},
        {&phases.failed, LocateScreen::Page::failed, {"Cancel", choose}, Kind::chooseFolder, true},
        {&phases.done, LocateScreen::Page::done, {"Close"}, Kind::close, true},
    };
    for (const auto& each : cases) {
        const LocateScreen screen = LocateScreen::of(*each.state);
        SCOPED_TRACE(std::string(toString(screen.page)));
        EXPECT_EQ(screen.page, each.page);
        // The titles include the page's links, which come before the ordinary buttons; that is why
        // the folder line and the candidate lines lead their lists.
        EXPECT_EQ(screen.buttonTitles(), each.buttons);
        // Only the kind is compared, since the action also carries a root id; that part is checked
        // after the loop.
        EXPECT_EQ(screen.onReturn ? std::optional<Kind>(screen.onReturn->kind) : std::nullopt, each.onReturn);
        EXPECT_EQ(screen.dismissible, each.dismissible);
    }
    // The Return of Picking starts a new attempt aimed at the flow's own folder.
    EXPECT_EQ(LocateScreen::of(phases.picking).onReturn->rootID, std::nullopt);
    // The link of a listed folder carries that folder's id, so choosing through it aims the
    // attempt at Drums, which is 1.
    EXPECT_EQ(LocateScreen::of(phases.picking).links[0].action.rootID, 1);
}

TEST(LocateScreenTest, TextsOfEachPage) {
    const Phases phases;
    using Texts = std::vector<std::string>;
    EXPECT_EQ(LocateScreen::of(phases.pickingEmpty).texts,
              Texts{"No folders are missing. If you moved one, choose it below."});
    EXPECT_EQ(LocateScreen::of(phases.picking).texts, Texts{"Which folder moved?"});
    // Identifying and applying share the working page, so the progress text is what tells them
    // apart.
    EXPECT_EQ(LocateScreen::of(phases.identifying).progress, "Looking for the folder\u2026");
    EXPECT_EQ(LocateScreen::of(phases.applying).progress, "Locating the folder\u2026");
    // The counts come from candidate(4, 3): 3 sounds matched and 4 - 3 = 1 left over. The done
    // page below gets the same numbers from its result, worded in the past tense.
    EXPECT_EQ(LocateScreen::of(phases.confirming).texts,
              (Texts{"Locate \u201CDrums\u201D at /new/Drums?", "3 sounds keep their tags and favorites.",
                     "1 sound stays Not Found."}));
    EXPECT_EQ(LocateScreen::of(phases.done).texts,
              (Texts{"Located \u201CDrums\u201D at /new/Drums.", "3 sounds kept their tags and favorites.",
                     "1 sound is still Not Found."}));
    // A flow that was never opened has a page of its own, distinct from picking with no missing
    // folders.
    EXPECT_EQ(LocateScreen::of(FolderRelocationState{}).page, LocateScreen::Page::empty);
}

}  // namespace
}  // namespace velk
