/*
 * Builds column sets from a few records and checks the per-row columns, the folder list, the tag
 * index and the text search against hand-written values. Searches go through a helper that folds
 * the query first, since the stored text is folded too, and results are compared as ascending row
 * numbers. The later tests copy a built set and update single rows of the copy: tags, categories
 * and usage change at once, while name and folder stay as built. Each time the original must
 * remain unchanged.
 */
#include <gtest/gtest.h>

#include "BrowsingRecords.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryColumns.hpp"
#include "VelkCore/Model/Vocabulary/NameVocabulary.hpp"

using namespace velk;
using velk::test::browsingRecord;

namespace {

std::vector<std::int64_t> rowsOf(const BitSet& set) {
    std::vector<std::int64_t> rows;
    for (const auto row : set.setBits()) rows.push_back(row);
    return rows;
}

// Folding belongs to the caller: rowsWithText gets text that is already folded, so an upper-case
// query passed straight to it would not be the same search.
std::vector<std::int64_t> search(const LibraryColumns& columns, std::string_view query) {
    return rowsOf(columns.rowsWithText(LibraryColumns::fold(query)));
}

// Ids run from 1 to 10 in order, so the record with id n sits in row n - 1.
std::vector<SampleRecord> tenRecords() {
    std::vector<SampleRecord> records;
    for (std::int64_t id = 1; id <= 10; ++id) records.push_back(browsingRecord(id, std::string("s").append(std::to_string(id))));
    return records;
}

}  // namespace

TEST(LibraryColumns, EmptyLibrary) {
    const LibraryColumns columns;
    EXPECT_EQ(columns.count(), 0);
    // Start arrays have one entry more than there are rows, so even an empty library holds the
    // closing 0. The tag-to-row index is different: it is entirely empty.
    EXPECT_EQ(columns.textStart(), std::vector<std::int64_t>{0});
    EXPECT_EQ(columns.tagStart(), std::vector<std::int64_t>{0});
    EXPECT_TRUE(columns.tagRowStart().empty());
    EXPECT_TRUE(columns.tagRows().empty());
    EXPECT_TRUE(columns.folders().empty());
    EXPECT_EQ(columns.rowsWithText("a").count, 0);
}

TEST(LibraryColumns, LibraryCountIsClamped) {
    // The count is clamped to the range from 0 to the number of records: -5 becomes 0 and 50
    // becomes 10.
    const std::pair<std::int64_t, std::int64_t> cases[] = {{-5, 0}, {0, 0}, {7, 7}, {10, 10}, {50, 10}};
    for (const auto& [given, stored] : cases) {
        EXPECT_EQ(LibraryColumns(tenRecords(), given, {}, 3).libraryCount(), stored) << given;
    }
}

TEST(LibraryColumns, RowColumns) {
    auto plain = browsingRecord(1, "a", "a.wav");
    auto known = browsingRecord(2, "b", "Drums/b.wav");
    known.categoryManual = SoundVocabulary::names()[1];
    known.useCount = 3;
    known.playCount = 2;
    known.lastPlayed = 50;
    auto unknown = browsingRecord(3, "c", "Drums/Kicks/c.wav");
    unknown.category = "Not a category";
    // A last-used time without a use count makes row 2 grabbed but not used. Row 1 is the
    // opposite: it has a use count but no time, so it is used and not grabbed.
    unknown.lastUsed = 1000;
    unknown.hidden = true;
    unknown.status = SampleStatus::missing;
    auto extraMood = browsingRecord(4, "d", "Drumset/d.wav");
    extraMood.setMoodsAuto({"Not a mood"});

    const LibraryColumns columns({plain, known, unknown, extraMood}, 4, {}, 0);
    // A known category is stored as its position in the vocabulary. 255 means the row has no
    // category, and 254 that it has one the vocabulary doesn't contain.
    EXPECT_EQ(columns.categoryIndex(), (std::vector<std::uint8_t>{255, 1, 254, 255}));
    // Row 2 is listed for its unknown category and row 3 for its unknown mood; either one is
    // enough.
    EXPECT_EQ(rowsOf(columns.hasExtraNames()), (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(rowsOf(columns.used()), std::vector<std::int64_t>{1});
    EXPECT_EQ(rowsOf(columns.grabbed()), std::vector<std::int64_t>{2});  // grabbed but not used
    EXPECT_EQ(columns.lastUsedAt(2), 1000);
    EXPECT_EQ(columns.lastUsedAt(0), 0);
    EXPECT_EQ(rowsOf(columns.played()), std::vector<std::int64_t>{1});
    EXPECT_EQ(columns.lastPlayedAt(1), 50);
    EXPECT_TRUE(columns.isMissing(2));
    EXPECT_EQ(rowsOf(columns.hidden()), std::vector<std::int64_t>{2});

    // A file directly under the root gets the folder "/", so every row has a folder index.
    EXPECT_EQ(columns.folders(), (std::vector<std::string>{"/", "Drums/", "Drums/Kicks/", "Drumset/"}));
    EXPECT_EQ(columns.folderOfRow(), (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(columns.folderIndexByPath().at("Drums/Kicks/"), 2);
    EXPECT_EQ(columns.folderIDsUnder(""), (LibraryColumns::Flags{1, 1, 1, 1}));
    // The trailing slash is part of the match, which keeps "Drumset/" out although it begins with
    // the same letters. The empty path above takes in every folder, "/" included.
    EXPECT_EQ(columns.folderIDsUnder("Drums/"), (LibraryColumns::Flags{0, 1, 1, 0}));
}

TEST(LibraryColumns, TextSearch) {
    auto withMetadata = browsingRecord(5, "Take", "Field/Take.flac");
    // The metadata text is keyed by record id, not by row: id 5 is row 4, which is why "zoe" finds
    // row 4 below.
    const LibraryColumns columns({browsingRecord(1, "Kick_01", "Kick_01.wav"), browsingRecord(2, "kick_01", "x/kick_01.wav"),
                                  browsingRecord(3, "Echo", "Echo.aif"), browsingRecord(4, "ab", "cd.wav"), withMetadata},
                                 5, {{5, "Recorded by Zoë"}}, 1);
    // Matching is by folded substring. An underscore is not a space, so "kick 01" misses
    // "Kick_01", and an empty query finds nothing rather than everything.
    const std::pair<const char*, std::vector<std::int64_t>> cases[] = {
        {"KICK", {0, 1}},
        {"kick 01", {}},
        {"é", {2, 4}},  // Echo, and the e of Take
        {"wav", {0, 1, 3}},
        {"bc", {}},           // across the 0 between name and path
        {"ab", {3}},          // a whole name
        {"x/", {1}},          // a folder
        {"zoe", {4}},         // metadata
        {"take.flac", {4}},
        {"", {}},
    };
    for (const auto& [query, rows] : cases) EXPECT_EQ(search(columns, query), rows) << query;
    // The explicit length keeps the zero byte inside the view. Folding drops it, so a query can't
    // contain the 0 that separates the stored texts.
    EXPECT_EQ(LibraryColumns::fold(std::string_view("A\0b", 3)), "ab");
}

// A word finds the sounds of the category it names, as the classifier or
// the user put them there, whatever their file names; a later edit of the
// category is followed.
TEST(LibraryColumns, AWordFindsTheSoundsOfTheCategoryItNames) {
    auto classified = browsingRecord(1, "BD_909", "Drums/BD_909.wav");
    classified.category = "Kick";
    auto chosen = browsingRecord(2, "Boom", "Boom.wav");
    chosen.categoryManual = "Kick";
    // The user's choice replaces the classifier's: row 2 is found by "tom" and no longer by
    // "kick".
    auto moved = browsingRecord(3, "Low thud", "Low thud.wav");
    moved.category = "Kick";
    moved.categoryManual = "Tom";
    // Has no category at all, so only its file name makes "kick" find it.
    auto named = browsingRecord(4, "kick 2", "kick 2.wav");
    auto snare = browsingRecord(5, "Crack", "Crack.wav");
    snare.category = "Snare";
    LibraryColumns columns({classified, chosen, moved, named, snare}, 5, {}, 1);
    // Part of a category name is enough, as "sna" shows for Snare, whose file name doesn't contain
    // it.
    const std::pair<const char*, std::vector<std::int64_t>> cases[] = {
        {"kick", {0, 1, 3}},
        {"KICK", {0, 1, 3}},
        {"sna", {4}},
        {"tom", {2}},
        {"hat", {}},
    };
    for (const auto& [query, rows] : cases) EXPECT_EQ(search(columns, query), rows) << query;
    snare.categoryManual = "Kick";
    // The category edit is searchable straight after the update, without building the columns
    // again.
    columns.update(4, snare);
    EXPECT_EQ(search(columns, "kick"), (std::vector<std::int64_t>{0, 1, 3, 4}));
}

// Both sides of a search pass through fold, so texts match only if they fold alike. Case and
// accents go, whether an accent is part of the letter or a separate combining mark; ß becomes two
// letters; Hangul parts are joined into one syllable. The characters next to the ASCII letters,
// such as @ and [, must not be shifted along with them, and a capital sigma at the end of a word
// folds like any other.
TEST(LibraryColumns, Folding) {
    const std::pair<const char*, const char*> cases[] = {
        {"KICK 01_Ä", "kick 01_a"}, {"Café Kick", "cafe kick"}, {"cafe kick", "cafe kick"},
        {"Straße", "strasse"},      {"ÉCHO", "echo"},           {"한국", "한국"},
        {"[A-Z]@^`{", "[a-z]@^`{"}, {"Ke\u0301ck", "keck"},  {"A\u030Amal", "amal"},
        {"\u0130stanbul", "istanbul"}, {"\u212Aick", "kick"}, {"\u1100\u1161", "\uAC00"},
        {"ΣΊΣΥΦΟΣ", "σισυφοσ"},
    };
    for (const auto& [text, folded] : cases) EXPECT_EQ(LibraryColumns::fold(text), folded) << text;
}

TEST(LibraryColumns, TagsAndTheirEdits) {
    auto a = browsingRecord(1, "a");
    a.tags = {"Kick", "kick"};
    auto b = browsingRecord(2, "b");
    b.tags = {"Kick", "Dark"};
    auto c = browsingRecord(3, "c");
    const LibraryColumns built({a, b, c}, 3, {}, 0);
    // Spellings that differ only in case are separate tag names with their own ids; ignoring case
    // happens when matching.
    EXPECT_EQ(built.tagNames(), (std::vector<std::string>{"Kick", "kick", "Dark"}));
    // Row r owns the entries from tagStart[r] up to tagStart[r + 1]: two each for rows 0 and 1,
    // and none for row 2, whose start and end are both 4.
    EXPECT_EQ(built.tagStart(), (std::vector<std::int64_t>{0, 2, 4, 4}));
    EXPECT_EQ(built.tagRowStart(), (std::vector<std::int64_t>{0, 2, 3, 4}));
    // The reverse index works the same way, by tag id: Kick has entries 0 to 2 (rows 0 and 1),
    // kick has entry 2 (row 0) and Dark has entry 3 (row 1).
    EXPECT_EQ(built.tagRows(), (std::vector<std::int32_t>{0, 1, 0, 1}));
    EXPECT_EQ(search(built, "dar"), std::vector<std::int64_t>{1});
    EXPECT_EQ(built.tagIDsEqualTo("KICK"), (LibraryColumns::Flags{1, 1, 0}));
    // An empty text selects no tag, although it is contained in every name.
    EXPECT_EQ(built.tagIDsContaining(""), (LibraryColumns::Flags{0, 0, 0}));

    LibraryColumns columns = built;
    c.tags = {"snare"};
    // "snare" was no tag name when the columns were built, so the update must make a new name
    // findable, by text search and by tag id.
    columns.update(2, c);
    EXPECT_EQ(search(columns, "snar"), std::vector<std::int64_t>{2});
    BitSet rows(columns.count(), false);
    columns.markRowsMatchingTags(columns.tagIDsEqualTo("SNARE"), rows);
    EXPECT_EQ(rowsOf(rows), std::vector<std::int64_t>{2});
    // The copy taken before the edit is untouched.
    EXPECT_EQ(search(built, "snar"), std::vector<std::int64_t>{});
    EXPECT_EQ(built.tagNameCount(), 3);

    // A removed tag stops finding its row, though the index still lists it.
    b.tags = {"Kick"};
    columns.update(1, b);
    EXPECT_EQ(search(columns, "dark"), std::vector<std::int64_t>{});
    EXPECT_EQ(search(columns, "kick"), (std::vector<std::int64_t>{0, 1}));
    EXPECT_TRUE(columns.hasTagEdits());

    // An unchanged tag list records no edit.
    LibraryColumns same = built;
    // Writing back the tags row 0 already has must leave the flag clear.
    same.update(0, a);
    EXPECT_FALSE(same.hasTagEdits());
}

TEST(LibraryColumns, UpdateRefreshesOneRowAndIgnoresOthers) {
    const LibraryColumns built(tenRecords(), 10, {}, 0);
    LibraryColumns columns = built;
    auto edited = browsingRecord(3, "renamed", "elsewhere/renamed.wav");
    edited.favorite = true;
    edited.useCount = 4;
    edited.categoryManual = SoundVocabulary::names()[2];
    // Row 2 holds id 3. The record is new in name, path, favorite, use count and category, and the
    // checks below separate what an update takes over from what it leaves.
    columns.update(2, edited);
    EXPECT_TRUE(columns.favorite()[2]);
    EXPECT_EQ(columns.useCountAt(2), 4);
    EXPECT_EQ(columns.categoryIndex()[2], 2);
    // Text and folder wait for the next build.
    EXPECT_EQ(search(columns, "renamed"), std::vector<std::int64_t>{});
    EXPECT_EQ(columns.folderIndex(2), 0);
    EXPECT_FALSE(built.favorite()[2]);
    EXPECT_EQ(built.useCountAt(2), 0);

    // -1 and 10 are the first rows outside 0 to 9. An update there must be ignored, not write past
    // the columns.
    for (const std::int64_t row : {std::int64_t{-1}, std::int64_t{10}}) {
        LibraryColumns untouched = built;
        untouched.update(row, edited);
        EXPECT_EQ(untouched.favorite(), built.favorite());
        EXPECT_EQ(untouched.useCount(), built.useCount());
    }
}
