/*
 * Checks the rules that decide how the list reacts to an edit, together with the small value types
 * around them. An edit names the fields it changed, a filter request and a sort choice name the
 * fields they read, and the overlap of these sets leads to a rebuild now, a deferred one or just a
 * redraw. The phase test walks through opening, refreshing and failing, where a token ties the
 * completion of an open to its claim. The last test pins the texts by which the enumerations are
 * written and parsed.
 */
#include <gtest/gtest.h>

#include "VelkCore/Features/Library/List/Filtering/LibraryEdit.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryFilter.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryPhase.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"

using namespace velk;

TEST(LibraryField, FixedRawValues) {
    // These numbers are sums of single bits; 480, for example, is 32 + 64 + 128 + 256. Moving a
    // field to another bit, or adding one to a group, changes them and fails here.
    EXPECT_EQ(LibraryField::counted.rawValue, 33'568'783u);
    EXPECT_EQ(LibraryRebuild::deferredFields.rawValue, 480u);
    EXPECT_EQ(LibraryField::deviceValues.rawValue, 1u << 28);
    EXPECT_EQ(LibraryField::sound.rawValue, 1u << 26);

    LibraryField fields = LibraryField::tag | LibraryField::hidden;
    fields.insert(LibraryField::bpm);
    fields.remove(LibraryField::hidden);
    EXPECT_EQ(fields, LibraryField::tag | LibraryField::bpm);
    EXPECT_TRUE(fields.contains(LibraryField::bpm));
    // contains asks for all the given fields: bpm is in the set but key is not, so the pair is not
    // contained.
    EXPECT_FALSE(fields.contains(LibraryField::bpm | LibraryField::key));
    EXPECT_TRUE(LibraryField::tag.isSubset(fields));
    EXPECT_TRUE(fields.isDisjoint(LibraryField::hidden));
    // Exclusive or takes tag out because it is in both operands; a field in only one of them would
    // stay.
    EXPECT_EQ(fields ^ LibraryField::tag, LibraryField::bpm);
}

TEST(LibraryFilterRequest, FieldsRead) {
    LibraryFilterRequest request;
    // Even a request without any filter reads these two, so an edit of hidden or root always
    // concerns the list.
    EXPECT_EQ(request.fieldsRead(), LibraryField::hidden | LibraryField::root);
    request.smart = LibrarySmartFilter::notPlayedRecently;
    EXPECT_EQ(request.fieldsRead(),
              LibraryField::hidden | LibraryField::root | LibraryField::played | LibraryField::lastPlayed);

    request = LibraryFilterRequest();
    request.query = "kick";
    EXPECT_EQ(request.fieldsRead(), LibraryField::hidden | LibraryField::root | LibraryField::name | LibraryField::tag);
    // The scores only have to be present, not filled: an empty RowScores already adds the
    // descriptor field.
    request.soundScores = RowScores();
    EXPECT_TRUE(request.fieldsRead().contains(LibraryField::descriptor));

    request = LibraryFilterRequest();
    // Setting one part of the descriptor makes the request read all descriptor fields, so bpm,
    // moods and duration are expected below although only a tonic was chosen.
    request.descriptor.setTonic("C");
    request.folder = LibraryFolderScope{1, ""};
    // The set has no members, yet its presence alone makes the request depend on collection
    // membership.
    request.collectionMembers = IDSet(10);
    const LibraryField expected = LibraryField::hidden | LibraryField::root | LibraryField::folder |
                                  LibraryField::collectionMembership | LibraryField::bpm | LibraryField::key |
                                  LibraryField::category | LibraryField::moods | LibraryField::descriptor |
                                  LibraryField::duration | LibraryField::joined;
    EXPECT_EQ(request.fieldsRead(), expected);
}

TEST(LibraryRebuild, Decide) {
    LibraryFilterRequest favorites;
    favorites.smart = LibrarySmartFilter::favorites;
    LibraryFilterRequest notHeard;
    notHeard.smart = LibrarySmartFilter::notPlayedRecently;
    LibraryFilterRequest all;
    LibraryFilterRequest searching;
    searching.query = "kick";
    const LibraryField byName = LibrarySortChoice{}.fields();
    const LibraryField byPlays = LibrarySortChoice{LibrarySortChoice::Column::plays, true}.fields();
    const LibraryField playedNow = LibraryField::played | LibraryField::lastPlayed;

    struct Case {
        LibraryField edit;
        // Refers to the requests declared above instead of copying them, so those must outlive the
        // table.
        const LibraryFilterRequest& request;
        LibraryField sort;
        LibraryRebuild expected;
    };
    // An edit that touches nothing the filter or sort reads needs only a redraw. If the fields it
    // shares with them are all deferrable, the rebuild waits; a single other shared field forces
    // it at once. In the last case played alone would wait, but the name sort reads name, so the
    // answer is now.
    const Case cases[] = {
        {LibraryField::favorite, favorites, byName, LibraryRebuild::now},
        {playedNow, notHeard, byName, LibraryRebuild::deferred},
        {playedNow, all, byName, LibraryRebuild::redrawOnly},
        {playedNow, all, byPlays, LibraryRebuild::deferred},
        {LibraryField::hidden, all, byName, LibraryRebuild::now},
        {LibraryField::hidden, favorites, byPlays, LibraryRebuild::now},
        {LibraryField::root, all, byName, LibraryRebuild::now},
        {LibraryField::tag, searching, byName, LibraryRebuild::now},
        {LibraryField::tag, all, byName, LibraryRebuild::redrawOnly},
        {LibraryField::name | LibraryField::played, notHeard, byName, LibraryRebuild::now},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(LibraryRebuild::decide(LibraryEdit({7}, c.edit), c.request.fieldsRead(), c.sort), c.expected)
            << "case " << i;
    }

    // A hidden list that has become empty switches to the full list. No value means the current
    // filter stays, as it does for an empty favorites list.
    EXPECT_EQ(LibraryRebuild::afterRebuild(SmartFilter::hidden, 0), SmartFilter::all);
    EXPECT_EQ(LibraryRebuild::afterRebuild(SmartFilter::hidden, 3), std::nullopt);
    EXPECT_EQ(LibraryRebuild::afterRebuild(SmartFilter::favorites, 0), std::nullopt);
    EXPECT_EQ(LibraryEdit({1, 2}, LibraryField::tag), LibraryEdit("", {1, 2}, LibraryField::tag));
    // The ids are compared as a sequence, so the same ids in another order make a different edit.
    EXPECT_NE(LibraryEdit({1, 2}, LibraryField::tag), LibraryEdit({2, 1}, LibraryField::tag));
}

TEST(LibraryPhase, Transitions) {
    LibraryPhase phase;
    EXPECT_TRUE(phase.isOpening());
    // Refreshing can't start before the library is open, and the refused call must leave the phase
    // as it was.
    EXPECT_FALSE(phase.beginRefreshing());
    EXPECT_TRUE(phase.isOpening());
    // Claims the open and returns its token. While the claim is held a second caller gets nothing,
    // so two opens can't run at once.
    EXPECT_EQ(phase.beginOpening(), 1);
    EXPECT_EQ(phase.beginOpening(), std::nullopt);
    // A token that doesn't belong to the current claim must not complete the open.
    EXPECT_FALSE(phase.opened(2));
    EXPECT_TRUE(phase.isOpening());
    EXPECT_TRUE(phase.opened(1));
    EXPECT_TRUE(phase.isReady());
    EXPECT_EQ(phase.beginOpening(), std::nullopt);
    // The token is spent once the open has succeeded; using it again reports false.
    EXPECT_FALSE(phase.opened(1));

    // Finishing a refresh that never began leaves a ready library ready.
    phase.finishedRefreshing();
    EXPECT_EQ(phase, LibraryPhase(LibraryPhase::State::ready));
    EXPECT_TRUE(phase.beginRefreshing());
    EXPECT_TRUE(phase.isRefreshing());
    EXPECT_EQ(phase.beginOpening(), std::nullopt);
    phase.finishedRefreshing();
    EXPECT_TRUE(phase.isReady());

    phase.failed();
    EXPECT_TRUE(phase.isFailed());
    EXPECT_FALSE(phase.beginRefreshing());
    // Failure permits a new open but not a refresh. The token is 1 again: it does not count up
    // across opens.
    EXPECT_EQ(phase.beginOpening(), 1);
    EXPECT_TRUE(phase.isOpening());
    // Failing while an open is under way releases its claim; otherwise the next call would return
    // nothing and the library could never be opened again.
    phase.failed();
    EXPECT_EQ(phase.beginOpening(), 1);

    // No claim held: no token completes the open.
    LibraryPhase fresh;
    EXPECT_FALSE(fresh.opened(0));
    EXPECT_TRUE(fresh.isOpening());
}

TEST(LibraryVocabularies, RawValuesRoundTripAndNothingElseParses) {
    // Writing and parsing must be inverse for every case, so a newly listed case without a
    // matching parse fails here.
    for (const auto mode : allViewModes) EXPECT_EQ(viewModeFrom(toString(mode)), mode);
    for (const auto smart : allSmartFilters) {
        EXPECT_EQ(smartFilterFrom(toString(smart)), smart);
        EXPECT_EQ(title(smart), toString(smart));
        // The two smart-list enumerations correspond case by case.
        EXPECT_EQ(static_cast<int>(rule(smart)), static_cast<int>(smart));
    }
    for (const auto smart : allLibrarySmartFilters) EXPECT_EQ(librarySmartFilterFrom(toString(smart)), smart);
    for (const auto column : LibrarySortChoice::allColumns) EXPECT_EQ(sortColumnFrom(toString(column)), column);

    // The two smart-list types use different texts: SmartFilter the visible title,
    // LibrarySmartFilter the case name. Each parser rejects the other's form, so a stored value
    // must be read by the type that wrote it.
    EXPECT_EQ(smartFilterFrom("Not Heard in 90 Days"), SmartFilter::notPlayedRecently);
    EXPECT_EQ(smartFilterFrom("notPlayedRecently"), std::nullopt);
    EXPECT_EQ(librarySmartFilterFrom("notPlayedRecently"), LibrarySmartFilter::notPlayedRecently);
    EXPECT_EQ(librarySmartFilterFrom("Not Heard in 90 Days"), std::nullopt);
    // Parsing is case-sensitive; only the exact "Library" is accepted.
    EXPECT_EQ(viewModeFrom("library"), std::nullopt);
    EXPECT_EQ(viewModeFrom("Library"), ViewMode::library);
    EXPECT_EQ(sortColumnFrom("lastPlayed"), LibrarySortChoice::Column::lastPlayed);
    EXPECT_EQ(sortColumnFrom("duration"), std::nullopt);
    EXPECT_EQ(symbol(SmartFilter::notPlayedRecently), "clock.arrow.circlepath");

    // The column called length reads the field called duration. The field's name is not accepted
    // as a column name, as checked above.
    EXPECT_EQ((LibrarySortChoice{LibrarySortChoice::Column::length, true}.fields()), LibraryField::duration);
    EXPECT_EQ((LibrarySortChoice{LibrarySortChoice::Column::modified, true}.fields()), LibraryField::mtime);
    EXPECT_NE((LibrarySortChoice{LibrarySortChoice::Column::bpm, true}), (LibrarySortChoice{LibrarySortChoice::Column::bpm, false}));
    EXPECT_EQ(LibrarySortChoice{}, (LibrarySortChoice{LibrarySortChoice::Column::name, true}));
}
