// Collections over a library made here: names, the one-level nesting rules,
// counts, members, delete and restore, the freeze and rollbacks, covers and
// descriptions.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SchemaTestSupport.hpp"
#include "SeedRows.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Library/Collections/CollectionDescription.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryCollections.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

using namespace velk;

namespace {

// Tests compare these sentences whole with what() of the thrown error, so a change of wording in
// the library has to be made here too.
constexpr const char* tooDeepSentence =
    "A collection can hold sub-collections one level deep. A sub-collection "
    "cannot have its own, and a collection "
    "with sub-collections cannot go inside another.";
constexpr const char* missingSentence = "That collection no longer exists.";

// A library of samples 1...20 in one folder.
struct CollectionLibrary {
    // Members are built in the order they are declared, so dir exists when the store opens its
    // file in it, and on destruction the store closes before the directory goes. Samples are
    // needed up front because a member has to be an existing sample.
    CollectionLibrary()
        : store(std::make_unique<LibraryStore>(dir / "library.sqlite", Schema::steps(test::noVolumes()))) {
        test::insertSamples(db(), test::rootWithoutVolume(*store, "/music/Samples"), 1, 20);
    }
    SQLiteDB& db() { return store->writeConnection(); }
    LibraryCollections& collections() { return store->collections(); }
    std::int64_t count(const std::string& sql, const std::vector<SQLValue>& values = {}) {
        return test::countOf(db(), sql, values);
    }
    // The time serves both for the new collection and for its members. Members go in by a second
    // call, addToCollection, which is skipped for an empty list.
    std::int64_t make(const std::string& name, std::optional<std::int64_t> parent = std::nullopt,
                      const std::vector<std::int64_t>& members = {}, double at = 100) {
        const std::int64_t id = collections().createCollection(name, parent, at).id;
        if (!members.empty()) collections().addToCollection(id, members, at);
        return id;
    }
    CollectionRecord record(std::int64_t id) {
        // Searches the full listing, so the counts and the cover time are the ones collections()
        // gives. A missing id is reported without ending the test, and a blank record is returned
        // so that the caller can go on.
        for (const auto& record : collections().collections())
            if (record.id == id) return record;
        ADD_FAILURE() << "no collection " << id;
        return {};
    }
    std::optional<double> added(std::int64_t collection, std::int64_t sample) {
        const auto times = db().query(
            "SELECT added FROM collection_items WHERE "
            "collection_id = ? AND sample_id = ?",
            {collection, sample}, [](Row& row) { return row.double_(0); });
        return times.empty() ? std::nullopt : std::optional<double>(times.front());
    }

    test::TempDir dir;
    std::unique_ptr<LibraryStore> store;
};

CollectionCover coverOf(std::uint8_t mark, double updated) {
    // The mark makes two covers differ, and the two byte lists have different lengths, so swapped
    // ones would not compare equal. The time given here is replaced on saving by the one passed to
    // setCollectionCover.
    return CollectionCover{{0xFF, 0xD8, mark}, {0xFF, 0xD8, mark, mark}, 1000, 1000, updated};
}

// The sentence a call threw, empty when it threw nothing.
std::string thrownSentence(const std::function<void()>& body) {
    try {
        body();
    } catch (const CollectionError& error) {
        // Only CollectionError is caught. A DBError or another exception passes through and fails
        // the test, so it cannot be mistaken for a refused rule.
        return error.what();
    }
    return {};
}

}  // namespace

TEST(CollectionStore, NamesAreTrimmedAndBlankOnesHandled) {
    CollectionLibrary library;
    auto& collections = library.collections();
    // Spaces, tabs and line feeds are cut at both ends first; a name with nothing left becomes
    // Untitled when the collection is made.
    EXPECT_EQ(collections.createCollection("  \n ", std::nullopt, 1).name, "Untitled");
    const auto drums = collections.createCollection("\t Drums \n", std::nullopt, 1);
    EXPECT_EQ(drums.name, "Drums");
    EXPECT_EQ(library.record(drums.id).name, "Drums");

    // Renaming treats a blank differently from creating: the collection keeps the name it had. A
    // missing id, 999 at the end, is passed over without an error.
    EXPECT_NO_THROW(collections.renameCollection(drums.id, "   "));
    EXPECT_EQ(library.record(drums.id).name, "Drums");
    collections.renameCollection(drums.id, " Kicks\n");
    EXPECT_EQ(library.record(drums.id).name, "Kicks");
    EXPECT_NO_THROW(collections.renameCollection(999, "Nothing"));
}

TEST(CollectionStore, NestingStaysOneLevelDeep) {
    // A (with sub B), C, and D (with sub E), each case on a fresh library.
    struct Ids {
        std::int64_t a, b, c, d, e;
    };
    using Parent = std::optional<std::optional<std::int64_t>>;
    struct Case {
        const char* what;
        std::function<void(LibraryCollections&, const Ids&)> act;
        std::string sentence;                 // empty: it succeeds
        // Pointers to members stand in for ids that do not exist yet when the table is built.
        // &Ids::c with &Ids::a means C must end up under A; &Ids::b alone means B must end up at
        // the top.
        std::int64_t Ids::*moved = nullptr;   // then this one's parent is
        std::int64_t Ids::*parent = nullptr;  // this one, or none for the top
    };
    // The refusals cover both ways to reach a second level: a parent that has a parent itself (B
    // under A), and a moved collection with subs of its own (D with E). D is already at the top,
    // so moving it there must simply succeed.
    const std::vector<Case> cases = {
        {"create under a sub-collection", [](auto& c, const Ids& ids) { c.createCollection("x", ids.b, 1); },
         tooDeepSentence},
        {"create under a missing id", [](auto& c, const Ids&) { c.createCollection("x", 999, 1); }, missingSentence},
        {"move under itself", [](auto& c, const Ids& ids) { c.setParent(ids.c, ids.c); }, tooDeepSentence},
        {"move one with subs under another", [](auto& c, const Ids& ids) { c.setParent(ids.d, ids.c); },
         tooDeepSentence},
        {"move under a sub-collection", [](auto& c, const Ids& ids) { c.setParent(ids.c, ids.b); }, tooDeepSentence},
        {"move under a missing id", [](auto& c, const Ids& ids) { c.setParent(ids.c, 999); }, missingSentence},
        {"move a sub to the top", [](auto& c, const Ids& ids) { c.setParent(ids.b, std::nullopt); }, "", &Ids::b},
        {"move one with subs to the top", [](auto& c, const Ids& ids) { c.setParent(ids.d, std::nullopt); }, "",
         &Ids::d},
        {"move a top one under another", [](auto& c, const Ids& ids) { c.setParent(ids.c, ids.a); }, "", &Ids::c,
         &Ids::a},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        CollectionLibrary library;
        Ids ids{};
        ids.a = library.make("A", std::nullopt, {1});
        ids.b = library.make("B", ids.a, {2});
        ids.c = library.make("C", std::nullopt, {3});
        ids.d = library.make("D");
        ids.e = library.make("E", ids.d, {4});
        auto& collections = library.collections();
        const auto before = collections.collections();
        EXPECT_EQ(thrownSentence([&] { test.act(collections, ids); }), test.sentence);
        if (!test.moved) {
            // A null moved marks a refused case: nothing in the listing may have changed, not even
            // by a row left from a half-made collection.
            EXPECT_EQ(collections.collections(), before);
            continue;
        }
        // Parent has two levels: the outer one is empty when the collection does not exist, the
        // inner one when it has no parent. Here the outer one is always filled, with A's id for C
        // under A and with an empty inner value for the top.
        const Parent expected = test.parent ? Parent(ids.*test.parent) : Parent(std::optional<std::int64_t>());
        EXPECT_EQ(collections.parentOf(ids.*test.moved), expected);
        for (const auto& record : before) {  // moving keeps the members
            if (record.id != ids.*test.moved) continue;
            EXPECT_EQ(library.record(record.id).ownCount, record.ownCount);
        }
    }
    // The kinds behind the sentences, and the three answers of parentOf.
    CollectionLibrary library;
    const std::int64_t top = library.make("Top");
    const std::int64_t sub = library.make("Sub", top);
    try {
        library.collections().createCollection("x", sub, 1);
        ADD_FAILURE() << "no error";
    } catch (const CollectionError& error) {
        EXPECT_EQ(error.kind(), CollectionError::Kind::tooDeep);
    }
    EXPECT_EQ(library.collections().parentOf(sub), Parent(top));
    EXPECT_EQ(library.collections().parentOf(top), Parent(std::optional<std::int64_t>()));
    EXPECT_EQ(library.collections().parentOf(999), std::nullopt);
}

TEST(CollectionStore, CountsJoinATopCollectionWithItsSubs) {
    CollectionLibrary library;
    // The subs overlap each other and the parent: 1 and 2 are in both Top and First, 5 is in First
    // and Second. The rows add up to 3 + 4 + 3 = 10, but Top's count is the 7 different samples,
    // while ownCount stays at 3.
    const std::int64_t top = library.make("Top", std::nullopt, {1, 2, 3});
    const std::int64_t first = library.make("First", top, {1, 2, 4, 5});
    const std::int64_t second = library.make("Second", top, {5, 6, 7});  // 5 again, in another sub
    const std::int64_t flat = library.make("Flat", std::nullopt, {8, 9});
    const std::int64_t empty = library.make("Empty");
    const std::int64_t hollow = library.make("Hollow");  // sub-collections, but no samples anywhere
    const std::int64_t hollowSub = library.make("Hollow sub", hollow);
    struct Expected {
        std::int64_t id, count, ownCount;
    };
    for (const auto& expected :
         std::vector<Expected>{{top, 7, 3}, {first, 4, 4}, {second, 3, 3}, {flat, 2, 2}, {empty, 0, 0}, {hollow, 0, 0},
                               {hollowSub, 0, 0}}) {
        SCOPED_TRACE(expected.id);
        const CollectionRecord record = library.record(expected.id);
        EXPECT_EQ(record.count, expected.count);
        EXPECT_EQ(record.ownCount, expected.ownCount);
        // A collection is empty by its joined count, so Hollow, which has a sub-collection but no
        // sample below it, is empty too.
        EXPECT_EQ(record.isEmpty(), expected.count == 0);
    }
    EXPECT_EQ(library.collections().collectionTreeMembers(top), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(library.collections().subCollectionIDs(top), (std::vector<std::int64_t>{first, second}));

    // Listed by name, letter case aside.
    library.make("apple");
    // Plain byte order would put lower-case apple last, after Top. Subs stand among the rest by
    // name, not under their parent.
    std::vector<std::string> names;
    for (const auto& record : library.collections().collections()) names.push_back(record.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"apple", "Empty", "First", "Flat", "Hollow", "Hollow sub", "Second", "Top"}));
}

TEST(CollectionStore, MembersKeepTheirFirstTimeAndTheirOrder) {
    CollectionLibrary library;
    auto& collections = library.collections();
    const std::int64_t id = library.make("Kit");
    // Order is that of adding, not of id: 5 before 3, then 8, then 12, 11, 13. The times 10, 20
    // and 30 separate the calls, but within one call they are equal and cannot give the order.
    collections.addToCollection(id, {5, 3}, 10);
    collections.addToCollection(id, {3, 8},
                                20);  // 3 again: one row, the first time
    collections.addToCollection(id, {12, 11, 13},
                                30);  // one call keeps the call's order
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM collection_items WHERE sample_id = 3"), 1);
    EXPECT_EQ(library.added(id, 3), 10);
    EXPECT_EQ(collections.collectionMembers(id), (std::vector<std::int64_t>{5, 3, 8, 12, 11, 13}));

    library.db().run("DELETE FROM samples WHERE id = 9");
    collections.addToCollection(id, {9}, 40);  // a removed sample is not added
    EXPECT_EQ(library.added(id, 9), std::nullopt);

    collections.removeFromCollection(id, {3, 19});  // 19 is no member: nothing changes for it
    EXPECT_EQ(collections.collectionMembers(id), (std::vector<std::int64_t>{5, 8, 12, 11, 13}));
    const std::int64_t other = library.make("Other", std::nullopt, {5, 8, 1});
    collections.removeFromCollections({5, 8}, {id, other});
    EXPECT_EQ(collections.collectionMembers(id), (std::vector<std::int64_t>{12, 11, 13}));
    EXPECT_EQ(collections.collectionMembers(other), (std::vector<std::int64_t>{1}));

    // This overload takes members where the other takes the parent. Sample 99 does not exist, so
    // the record returned counts 3 while two rows are stored, in the call's order 4, 2.
    const auto made = collections.createCollection(" With ", {4, 2, 99}, std::nullopt);
    EXPECT_EQ(made.count, 3);  // the ids passed in
    EXPECT_EQ(collections.collectionMembers(made.id), (std::vector<std::int64_t>{4, 2}));
}

TEST(CollectionStore, AddingToADeletedCollectionWritesNothing) {
    CollectionLibrary library;
    const std::int64_t id = library.make("Gone", std::nullopt, {1});
    // Deleting takes the membership row of sample 1 as well, so the 0 below covers both that row
    // and the refused ones.
    library.collections().deleteCollection(id);
    EXPECT_EQ(thrownSentence([&] { library.collections().addToCollection(id, {1, 2}, 5); }), missingSentence);
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM collection_items"), 0);
    // The vector type is written out because a bare {1} could also initialise the optional parent
    // of the other overload.
    EXPECT_EQ(thrownSentence([&] { library.collections().createCollection("Late", std::vector<std::int64_t>{1}, id); }),
              missingSentence);
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM collections"), 0);
}

TEST(CollectionStore, DeleteThenRestoreGivesTheSameTreeWithNewIds) {
    CollectionLibrary library;
    auto& collections = library.collections();
    // Each collection gets a time of its own, and 7 joins later at 90, so a restore that stamped
    // members with a new or shared time would show up in the comparison.
    const std::int64_t top = library.make("Drums", std::nullopt, {1, 2, 3}, 50);
    const std::int64_t kicks = library.make("Kicks", top, {4, 5}, 60);
    const std::int64_t snares = library.make("Snares", top, {6}, 70);
    const std::int64_t other = library.make("Other", std::nullopt, {1}, 80);
    collections.addToCollection(top, {7}, 90);
    collections.setCollectionDescription(top, "Dry hits", 0);
    collections.setCollectionDescription(kicks, "Low", 0);
    collections.setCollectionCover(top, coverOf(1, 5), 500);
    collections.setCollectionCover(snares, coverOf(2, 6), 600);

    // The backup has to be read before the delete, because it is all that restoreCollection is
    // given to build the tree from.
    const auto backup = collections.collectionBackup(top);
    ASSERT_TRUE(backup.has_value());
    ASSERT_EQ(backup->children.size(), 2u);
    EXPECT_EQ(backup->members, (std::vector<CollectionBackup::Member>{{1, 50}, {2, 50}, {3, 50}, {7, 90}}));
    EXPECT_EQ(collections.collectionBackup(999), std::nullopt);

    collections.deleteCollection(top);
    // The parent, both subs, and their members and covers have to go in one delete. Other shares
    // sample 1 with the tree and must keep it.
    for (const char* sql : {"SELECT COUNT(*) FROM collections WHERE id IN (?, ?, ?)",
                            "SELECT COUNT(*) FROM collection_items WHERE collection_id IN (?, ?, "
                            "?)",
                            "SELECT COUNT(*) FROM collection_covers WHERE collection_id IN (?, ?, "
                            "?)"})
        EXPECT_EQ(library.count(sql, {top, kicks, snares}), 0) << sql;
    EXPECT_EQ(collections.collectionMembers(other), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM samples"),
              20);  // samples are never touched

    // A member whose sample goes meanwhile stays out, even once its id is reused.
    library.db().run("DELETE FROM samples WHERE id = 5");
    const auto restored = collections.restoreCollection(*backup);
    EXPECT_NE(restored.id, top);
    EXPECT_EQ(restored.name, "Drums");
    EXPECT_EQ(restored.parentID, std::nullopt);

    // Two things may differ from the old backup: Kicks has lost sample 5, keeping 4 with its time
    // of 60, and both subs name the new parent's id.
    auto expected = *backup;
    expected.children[0].members = {{4, 60}};
    for (auto& child : expected.children) child.parentID = restored.id;
    const auto again = collections.collectionBackup(restored.id);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, expected);
    const auto subs = collections.subCollectionIDs(restored.id);
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_TRUE(subs[0] != kicks && subs[0] != snares && subs[1] != kicks && subs[1] != snares);
    EXPECT_EQ(library.record(restored.id).coverUpdated, 500);
    // The tree held 4 samples at the top and 3 in the subs, 7 in all; without sample 5 the joined
    // count is 6.
    EXPECT_EQ(library.record(restored.id).count, 6);  // 1, 2, 3, 7, then 4 and 6
}

TEST(CollectionStore, ASubCollectionWhoseParentWentComesBackAtTheTop) {
    CollectionLibrary library;
    auto& collections = library.collections();
    const std::int64_t top = library.make("Drums");
    const std::int64_t kicks = library.make("Kicks", top, {1});
    const std::int64_t pads = library.make("Pads");
    const std::int64_t pad = library.make("Pad", pads);
    // The backup of a sub remembers its parent's id, and that id is checked again on restoring.
    // Deleting Drums takes Kicks with it, so the id then leads nowhere and the copy goes to the
    // top.
    const auto kicksBackup = collections.collectionBackup(kicks);
    ASSERT_TRUE(kicksBackup.has_value());
    EXPECT_EQ(kicksBackup->parentID, top);
    collections.deleteCollection(top);
    const auto restored = collections.restoreCollection(*kicksBackup);
    EXPECT_EQ(restored.parentID, std::nullopt);
    EXPECT_EQ(collections.parentOf(restored.id),
              std::optional<std::optional<std::int64_t>>(std::optional<std::int64_t>()));
    EXPECT_EQ(collections.collectionMembers(restored.id), (std::vector<std::int64_t>{1}));
    // Under a sub-collection it goes to the top too; under a top one it nests.
    EXPECT_EQ(collections.restoreCollection(*kicksBackup, pad).parentID, std::nullopt);
    // The second argument replaces the remembered parent. Pad sits in Pads, so nesting there would
    // make a second level; where createCollection throws for that, restoring falls back to the
    // top.
    EXPECT_EQ(collections.restoreCollection(*kicksBackup, pads).parentID, pads);
}

TEST(CollectionStore, WritesFailWhileFrozen) {
    CollectionLibrary library;
    const std::int64_t top = library.make("Top", std::nullopt, {1});
    const std::int64_t other = library.make("Other");
    // Backup and listing are taken before the freeze: the restore case needs a backup, and the
    // listing is the proof that no write got through.
    const auto backup = library.collections().collectionBackup(top);
    ASSERT_TRUE(backup.has_value());
    const auto before = library.collections().collections();
    library.store->freezeWrites();
    const std::vector<std::pair<const char*, std::function<void(LibraryCollections&)>>> writes = {
        {"create", [](auto& c) { c.createCollection("New", std::nullopt, 1); }},
        {"create with members", [](auto& c) { c.createCollection("New", std::vector<std::int64_t>{1}, std::nullopt); }},
        {"add", [&](auto& c) { c.addToCollection(top, {2}, 1); }},
        {"rename", [&](auto& c) { c.renameCollection(top, "Renamed"); }},
        {"delete", [&](auto& c) { c.deleteCollection(top); }},
        {"remove", [&](auto& c) { c.removeFromCollection(top, {1}); }},
        {"remove from many", [&](auto& c) { c.removeFromCollections({1}, {top}); }},
        {"move", [&](auto& c) { c.setParent(other, top); }},
        {"restore", [&](auto& c) { c.restoreCollection(*backup); }},
        {"favourite", [](auto& c) { c.setFavorite({1}, true); }},
        {"set cover", [&](auto& c) { c.setCollectionCover(top, coverOf(1, 1), 1); }},
        {"remove cover", [&](auto& c) { c.removeCollectionCover(top); }},
        {"describe", [&](auto& c) { c.setCollectionDescription(top, "x", 1); }},
    };
    // A frozen store answers with a DBError of kind readOnly, not a CollectionError. A write that
    // throws nothing is reported under its name and the loop goes on to the others.
    for (const auto& [what, write] : writes) {
        SCOPED_TRACE(what);
        try {
            write(library.collections());
            ADD_FAILURE() << "no error";
        } catch (const DBError& error) {
            EXPECT_EQ(error.kind(), DBError::Kind::readOnly);
        }
    }
    EXPECT_EQ(library.collections().collections(), before);  // reads go on
}

TEST(CollectionStore, AFailingStatementRollsTheWholeOperationBack) {
    struct Case {
        const char* what;
        // RAISE(ABORT) undoes only the statement that hit the trigger, so what the operation wrote
        // before it disappears only if the whole operation runs in one transaction.
        const char* trigger;  // refuses one statement of the operation
        std::function<void(LibraryCollections&, std::int64_t top, const CollectionBackup&)> act;
    };
    const std::vector<Case> cases = {
        {"deleting a sub-collection",
         "CREATE TRIGGER refuse BEFORE DELETE ON collections WHEN OLD.name = "
         "'Sub' BEGIN SELECT RAISE(ABORT, 'no'); END",
         [](auto& c, std::int64_t top, const auto&) { c.deleteCollection(top); }},
        {"restoring a cover",
         "CREATE TRIGGER refuse BEFORE INSERT ON collection_covers BEGIN SELECT "
         "RAISE(ABORT, 'no'); END",
         [](auto& c, std::int64_t, const auto& backup) { c.restoreCollection(backup); }},
        {"restoring a sub-collection",
         "CREATE TRIGGER refuse BEFORE INSERT ON collections WHEN NEW.name = "
         "'Sub' BEGIN SELECT RAISE(ABORT, 'no'); END",
         [](auto& c, std::int64_t, const auto& backup) { c.restoreCollection(backup); }},
        {"adding one sample of many",
         "CREATE TRIGGER refuse BEFORE INSERT ON collection_items WHEN "
         "NEW.sample_id = 9 BEGIN SELECT RAISE(ABORT, "
         "'no'); END",
         [](auto& c, std::int64_t top, const auto&) {
             // 9 stands in the middle so that the insert of 8 has gone through when the trigger
             // fires; 8 must not be a member afterwards.
             c.addToCollection(top, {8, 9, 10}, 1);
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        CollectionLibrary library;
        const std::int64_t top = library.make("Top", std::nullopt, {1, 2});
        library.make("Sub", top, {3});
        library.collections().setCollectionCover(top, coverOf(1, 1), 1);
        const auto backup = library.collections().collectionBackup(top);
        ASSERT_TRUE(backup.has_value());
        // The trigger comes last in the setup, since it could refuse the setup's own rows, such as
        // the collection named Sub or the cover.
        library.db().exec(test.trigger);
        const auto before = library.collections().collections();
        EXPECT_THROW(test.act(library.collections(), top, *backup), DBError);
        // The two restores run while the original is still there, so a partial one would show as
        // an extra Top in the listing.
        EXPECT_EQ(library.collections().collections(), before);
        EXPECT_EQ(library.collections().collectionMembers(top), (std::vector<std::int64_t>{1, 2}));
    }
}

TEST(CollectionStore, ListingReadsNeverThrow) {
    CollectionLibrary library;
    const std::int64_t top = library.make("Top", std::nullopt, {1});
    library.make("Sub", top, {2});
    // Without the table, queries that touch members fail. The listing needs it for its counts, so
    // the whole list comes back empty, not the collections with a count of 0.
    library.db().exec("DROP TABLE collection_items");
    EXPECT_EQ(library.collections().collections(), std::vector<CollectionRecord>{});
    EXPECT_EQ(library.collections().collectionMembers(top), std::vector<std::int64_t>{});
    EXPECT_EQ(library.collections().collectionTreeMembers(top), std::vector<std::int64_t>{});
    EXPECT_EQ(library.collections().subCollectionIDs(top).size(), 1u);
    const auto backup = library.collections().collectionBackup(top);  // the members are what fails
    ASSERT_TRUE(backup.has_value());
    EXPECT_TRUE(backup->members.empty());
    library.db().exec("DROP TABLE collection_covers");
    EXPECT_EQ(library.collections().collectionCover(top), std::nullopt);
    EXPECT_EQ(library.collections().collectionCoverThumbnail(top), std::nullopt);
}

TEST(CollectionStore, FavouritesSetTheFlag) {
    CollectionLibrary library;
    // 99 is no sample: it is passed over, and 1 and 3 are still set.
    library.collections().setFavorite({1, 3, 99}, true);
    const auto favourites = [&] {
        return library.db().query("SELECT id FROM samples WHERE favorite = 1 ORDER BY id",
                                  [](Row& row) { return row.int_(0); });
    };
    EXPECT_EQ(favourites(), (std::vector<std::int64_t>{1, 3}));
    library.collections().setFavorite({3}, false);
    EXPECT_EQ(favourites(), (std::vector<std::int64_t>{1}));
}

TEST(CollectionStore, CoversKeepOneRowWithTheTimeGiven) {
    CollectionLibrary library;
    auto& collections = library.collections();
    const std::int64_t id = library.make("Kit");
    EXPECT_EQ(collections.collectionCover(id), std::nullopt);
    EXPECT_FALSE(library.record(id).hasCover());
    // The second cover takes the place of the first in the same row, and the time stored is the
    // call's 200, not the 20 inside the cover.
    collections.setCollectionCover(id, coverOf(1, 10), 100);
    collections.setCollectionCover(id, coverOf(2, 20), 200);
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM collection_covers"), 1);
    auto expected = coverOf(2, 200);
    EXPECT_EQ(collections.collectionCover(id), expected);
    EXPECT_EQ(collections.collectionCoverThumbnail(id), expected.thumbnail);
    EXPECT_EQ(library.record(id).coverUpdated, 200);
    EXPECT_TRUE(library.record(id).hasCover());
    // Removing is repeatable: the second call finds no cover and must still not throw.
    EXPECT_NO_THROW(collections.removeCollectionCover(id));
    EXPECT_NO_THROW(collections.removeCollectionCover(id));
    EXPECT_EQ(collections.collectionCover(id), std::nullopt);
    EXPECT_EQ(library.record(id).coverUpdated, std::nullopt);
}

TEST(CollectionStore, DescriptionsAreCutThenTrimmed) {
    const auto repeated = [](const std::string& piece, std::size_t times) {
        std::string text;
        for (std::size_t i = 0; i < times; ++i) text += piece;
        return text;
    };
    struct Case {
        const char* what;
        std::optional<std::string> given, stored;
    };
    const std::vector<Case> cases = {
        {"5000 characters", repeated("\u00E9", 5000), repeated("\u00E9", 4000)},
        {"characters, not code points", repeated("e\u0301", 4001), repeated("e\u0301", 4000)},
        {"cut before the trim", repeated("a", 3990) + repeated(" ", 20) + "tail", repeated("a", 3990)},
        {"leading spaces count", "   " + repeated("a", 4000), repeated("a", 3997)},
        {"only spaces and line feeds", " \n \n  ", std::nullopt},
        {"trimmed", "\n  Dry hits \n", "Dry hits"},
        {"none", std::nullopt, std::nullopt},
    };
    CollectionLibrary library;
    const std::int64_t id = library.make("Kit");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // Each case starts from a stored text, so the ones that end in nothing have to clear it
        // instead of just leaving it.
        library.collections().setCollectionDescription(id, "before", 0);
        EXPECT_EQ(CollectionDescription::cleaned(test.given), test.stored);
        EXPECT_EQ(library.collections().setCollectionDescription(id, test.given, 0), test.stored);
        EXPECT_EQ(library.record(id).description, test.stored);
        // A blank description is stored as NULL, not as an empty text; IS NULL gives 1 then and 0
        // for a kept one.
        EXPECT_EQ(library.count("SELECT description IS NULL FROM collections WHERE id = ?", {id}), test.stored ? 0 : 1);
    }
}
