/*
 * Checks how typed texts become stored tags and how tags are linked to samples. A text is first
 * cleaned, then turned into a key, and texts with the same key share one tag row that keeps the
 * name it was first given. The store tests run against a temporary library and count rows in tags
 * and sample_tags after each call. Temporary triggers make a chosen row fail, which shows that a
 * batch is applied as a whole or not at all.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SchemaTestSupport.hpp"
#include "SeedRows.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryTags.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

using namespace velk;

namespace {

// A fresh library for each test, with samples 1 to 6 and no tags. Higher ids such as 42 or 99
// therefore stand for samples without a row.
class Tags : public ::testing::Test {
protected:
    Tags() : store(std::make_unique<LibraryStore>(dir / "library.sqlite", Schema::steps(test::noVolumes()))) {
        root = test::rootWithoutVolume(*store, "/music/Samples");
        test::insertSamples(db(), root, 1, 6);
    }
    // Test SQL runs on the store's own write connection. A TEMP trigger exists only for the
    // connection that made it, so the refusals below depend on this.
    SQLiteDB& db() { return store->writeConnection(); }
    std::int64_t tagRows() { return test::countOf(db(), "SELECT COUNT(*) FROM tags"); }
    // Zero means either a tag without links or no tag of that name, so tests pair it with
    // tagRows() or canonicalTag() where the difference matters. Pass the stored name, not another
    // spelling of it.
    std::int64_t links(const std::string& name) {
        return test::countOf(db(), "SELECT COUNT(*) FROM sample_tags JOIN tags ON tags.id = tag_id WHERE tags.name = ?",
                             {name});
    }

    // Declared before the store so that the folder exists when the database is created in it and
    // outlives the store on destruction.
    test::TempDir dir;
    std::unique_ptr<LibraryStore> store;
    std::int64_t root = 0;
};

}  // namespace

// Cleaning decides the text that is shown, the key which texts are equal. Cleaning trims, turns
// commas and runs of space into single spaces, composes accents and cuts at 40 characters. The key
// then only folds case.
TEST(TagText, CleaningAndKeys) {
    struct Case {
        std::string text, clean, key;
    };
    // Eight bytes and two code points. With a limit of 40, counting bytes would leave room for 32
    // b's and counting code points for 38; the expected 39 shows that whole visible characters are
    // counted.
    const std::string emoji = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // thumbs up with a skin tone: one character
    const std::vector<Case> cases = {
        {"  kick, 808\n", "kick 808", "kick 808"},
        {"CAFÉ", "CAFÉ", "café"},
        {"Cafe\xCC\x81", "Café", "café"},  // decomposed é composes first
        {std::string(45, 'a'), std::string(40, 'a'), std::string(40, 'a')},
        {emoji + std::string(45, 'b'), emoji + std::string(39, 'b'), emoji + std::string(39, 'b')},
        {" , ,, ", "", ""},
        {"Ｗｉｄｅ", "Ｗｉｄｅ", "ｗｉｄｅ"},  // widths are not folded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LibraryTags::cleanTag(c.text), c.clean);
        EXPECT_EQ(LibraryTags::tagKey(LibraryTags::cleanTag(c.text)), c.key);
    }
}

// Case is ignored but accents are not, so the first four texts make two tags: "Café" on samples 1,
// 3 and 4, and "cafe" on 2. addTag returns the stored name, not the text passed in.
TEST_F(Tags, KeysDecideWhichTextsAreOneTag) {
    EXPECT_EQ(store->tags().addTag("Café", {1}), "Café");
    EXPECT_EQ(store->tags().addTag("cafe", {2}), "cafe");
    EXPECT_EQ(store->tags().addTag("CAFÉ", {3}), "Café");  // the first text keeps its name
    EXPECT_EQ(store->tags().addTag("café", {4}), "Café");
    EXPECT_EQ(tagRows(), 2);
    EXPECT_EQ(links("Café"), 3);
    EXPECT_EQ(links("cafe"), 1);

    EXPECT_EQ(store->tags().addTag("Kick", {1}), "Kick");
    EXPECT_EQ(store->tags().addTag("KICK", {2, 3}), "Kick");
    // The lookup cleans its text as adding does, so stray spaces do not hide a tag.
    EXPECT_EQ(store->tags().canonicalTag("  kick "), "Kick");
    EXPECT_EQ(store->tags().canonicalTag("snare"), std::nullopt);
    // A text with nothing left after cleaning gives the same answer as an unknown tag.
    EXPECT_EQ(store->tags().canonicalTag(",,"), std::nullopt);
}

// The links to "dark" go from samples 1 and 2 to 1, 2 and 3, then to 2 and 3, and finally to none.
// The tag row stays throughout.
TEST_F(Tags, AddingAndRemovingKeepCountsRight) {
    EXPECT_EQ(store->tags().addTag("dark", {1, 2, 2, 99}), "dark");  // 99 has no row; 2 twice links once
    EXPECT_EQ(links("dark"), 2);
    EXPECT_EQ(store->tags().addTag("Dark", {2, 3}), "dark");  // an existing link stays one link
    EXPECT_EQ(links("dark"), 3);

    store->tags().removeTag("DARK", {1, 5});  // 5 never had it
    EXPECT_EQ(links("dark"), 2);
    store->tags().removeTag("unknown", {2});
    store->tags().removeTag("", {2});
    EXPECT_EQ(links("dark"), 2);
    store->tags().removeTag("dark", {2, 3});
    EXPECT_EQ(links("dark"), 0);
    EXPECT_EQ(store->tags().canonicalTag("dark"), "dark");  // the row keeps its name
    EXPECT_EQ(tagRows(), 1);

    EXPECT_EQ(store->tags().addTag("gone", {97, 98}), "gone");  // made, linked to nothing
    EXPECT_EQ(links("gone"), 0);
    EXPECT_EQ(tagRows(), 2);
}

TEST_F(Tags, EmptyTextsWriteNothingAndBatchesKeepEntryOrder) {
    EXPECT_EQ(store->tags().addTag(" ,, ", {1}), std::nullopt);
    EXPECT_EQ(tagRows(), 0);
    // The third entry finds the tag that the first one made in the same batch, so "Field trip"
    // ends on samples 1, 2 and 3. An entry that cleans to nothing yields an empty string, so the
    // results stay in step with the entries.
    auto names = store->tags().addTags({{"Field trip", {1, 2}}, {", ", {3}}, {"FIELD TRIP", {3, 42}}, {"pad", {4}}});
    EXPECT_EQ(names, (std::vector<std::string>{"Field trip", "", "Field trip", "pad"}));
    EXPECT_EQ(links("Field trip"), 3);
    EXPECT_EQ(links("pad"), 1);
    EXPECT_EQ(tagRows(), 2);
}

TEST_F(Tags, FailuresChangeNothing) {
    // A failing link rolls the whole batch back, the new tag rows included.
    db().exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON sample_tags WHEN NEW.sample_id = 4 "
              "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The first entry is valid and writes its tag and link before sample 4 is refused. Zero tag
    // rows therefore shows a rollback.
    EXPECT_THROW(store->tags().addTags({{"one", {1}}, {"two", {4}}}), DBError);
    EXPECT_EQ(tagRows(), 0);
    db().exec("DROP TRIGGER refuse");

    store->tags().addTag("kept", {1});
    // From here on writes fail with the readOnly kind, while the reads at the end of the test
    // still answer.
    store->freezeWrites();
    try {
        store->tags().addTag("new", {2});
        // Without this the test would pass silently if the write went through.
        FAIL() << "no error";
    } catch (const DBError& error) {
        EXPECT_EQ(error.kind(), DBError::Kind::readOnly);
    }
    EXPECT_THROW(store->tags().removeTag("kept", {1}), DBError);
    EXPECT_EQ(links("kept"), 1);
    EXPECT_EQ(store->tags().canonicalTag("KEPT"), "kept");
}

// Several tags go in one transaction: the second entry failing keeps the
// first one's links, so an undo of a tag edit is never half done.
TEST_F(Tags, RemovingSeveralTagsIsAllOrNothing) {
    store->tags().addTags({{"Rain", {1, 2}}, {"wind", {3}}, {"sea", {4}}});
    db().exec("CREATE TEMP TRIGGER refuse BEFORE DELETE ON sample_tags WHEN OLD.sample_id = 3 "
              "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The links to "Rain" are removed first and come back when the trigger refuses the link of
    // sample 3.
    EXPECT_THROW(store->tags().removeTags({{"rain", {1, 2}}, {"Wind", {3}}}), DBError);
    EXPECT_EQ(links("Rain"), 2);
    EXPECT_EQ(links("wind"), 1);
    db().exec("DROP TRIGGER refuse");

    // The entry that cleans to nothing is skipped, so "sea" keeps its link to sample 4, and the
    // unknown sample 42 is ignored. "wind" loses its last link but not its tag row.
    store->tags().removeTags({{"RAIN", {1}}, {" , ", {4}}, {"wind", {3, 42}}});
    EXPECT_EQ(links("Rain"), 1);
    EXPECT_EQ(links("wind"), 0);
    EXPECT_EQ(links("sea"), 1);
    EXPECT_EQ(tagRows(), 3);
}
