// Collections: listing with counts, creating, nesting, members and favourites.

#include "VelkCore/Storage/Store/Areas/Collections/LibraryCollections.hpp"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

// Seconds with a fraction, the form in which created and added are stored. The system clock can be
// set back, so a later call may give a smaller number.
double collectionClockNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The name as stored: without white space at the ends, "Untitled" when blank.
std::string storedCollectionName(std::string_view name) {
    const std::string_view trimmed = UnicodeText::trimmingWhitespacesAndNewlines(name);
    return trimmed.empty() ? std::string("Untitled") : std::string(trimmed);
}

}  // namespace

// The switch has no default case, so a compiler can warn when a new kind is added without a
// sentence. The last return is reached only by a value outside the listed kinds.
const char* CollectionError::sentence(Kind kind) {
    switch (kind) {
        case Kind::tooDeep:
            return "A collection can hold sub-collections one level deep. A "
                   "sub-collection cannot have its own, and a "
                   "collection with sub-collections cannot go inside another.";
        case Kind::missingParent: return "That collection no longer exists.";
    }
    return "";
}

// Two reads make the list: the first counts each collection's own items, the second counts whole
// trees. Only a top-level collection with sub-collections has its count replaced; ownCount keeps
// the first number for all of them.
std::vector<CollectionRecord> LibraryCollections::collections() {
    auto records = readOrEmpty("the collections", [&] {
        // COUNT(i.sample_id) skips the NULL that the left join gives a collection without items,
        // so it counts 0 and not 1. The cover join cannot multiply rows, as collection_id is the
        // primary key there.
        return db_.query("SELECT c.id, c.name, COUNT(i.sample_id), c.parent_id, c.description, v.updated\n"
                         "FROM collections c\n"
                         "LEFT JOIN collection_items i ON i.collection_id = c.id\n"
                         "LEFT JOIN collection_covers v ON v.collection_id = c.id\n"
                         "GROUP BY c.id ORDER BY c.name COLLATE NOCASE",
                         [](Row& row) {
                             CollectionRecord record;
                             record.id = row.int_(0);
                             record.name = row.text(1);
                             record.count = row.int_(2);
                             record.ownCount = record.count;
                             if (!row.isNull(3)) record.parentID = row.int_(3);
                             if (!row.isNull(4)) record.description = row.text(4);
                             record.coverUpdated = row.optDouble(5);
                             return record;
                         });
    });
    std::unordered_map<std::int64_t, std::int64_t> treeOf;  // collection id → its top-level id
    // Enters the parents first, each mapped to itself, and then the children. With 2 and 3 inside
    // 1 the map becomes 1→1, 2→1, 3→1, while collections outside a tree stay out of it.
    for (const auto& record : records)
        if (record.parentID) treeOf.emplace(*record.parentID, *record.parentID);
    // Without nesting the counts from the first query are final and the second read is not needed.
    if (treeOf.empty()) return records;
    for (const auto& record : records)
        if (record.parentID && treeOf.contains(*record.parentID)) treeOf.emplace(record.id, *record.parentID);
    const auto treeCounts = readOrEmpty("the collections' tree counts", [&] { return distinctTreeCounts(treeOf); });
    // treeOf has entries at this point, so no counts at all means a failed read; an empty list is
    // returned instead of one with incomplete counts.
    if (treeCounts.empty()) return {};
    for (auto& record : records) {
        const auto tree = treeOf.find(record.id);
        // Skips collections outside a tree and the sub-collections, whose tree id differs from
        // their own.
        if (tree == treeOf.end() || tree->second != record.id) continue;
        const auto found = treeCounts.find(record.id);
        record.count = found == treeCounts.end() ? 0 : found->second;
    }
    return records;
}

// A collection with sub-collections counts the distinct samples of its whole
// tree: one pass over the members of every such tree, deduplicated here tree
// by tree (a grouped COUNT(DISTINCT) in SQL sorts all the rows at once in a
// temporary table and costs three times the listing itself).
std::unordered_map<std::int64_t, std::int64_t> LibraryCollections::distinctTreeCounts(
    const std::unordered_map<std::int64_t, std::int64_t>& treeOf) {
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> treeMembers;  // top-level id → sample ids
    // Rows come collection by collection: look each collection up once.
    std::optional<std::int64_t> collection;
    std::vector<std::int64_t>* members = nullptr;
    db_.forEach("SELECT collection_id, sample_id FROM collection_items\n"
                "WHERE collection_id IN (SELECT id FROM collections WHERE parent_id IS NOT NULL\n"
                "                        UNION SELECT parent_id FROM collections WHERE parent_id IS NOT NULL)",
                [&](Row& row) {
                    // The optional is empty at the start and so differs from any id, which makes
                    // the first row do its lookup.
                    if (const std::int64_t id = row.int_(0); id != collection) {
                        collection = id;
                        const auto found = treeOf.find(id);
                        // Growing an unordered_map does not move its elements, so this pointer
                        // stays valid while other trees are added.
                        members = found == treeOf.end() ? nullptr : &treeMembers[found->second];
                    }
                    if (members) members->push_back(row.int_(1));
                });
    // Every tree gets an entry, so an empty answer means the read failed.
    std::unordered_map<std::int64_t, std::int64_t> counts;
    for (const auto& [id, tree] : treeOf) counts.emplace(tree, 0);
    for (auto& [tree, ids] : treeMembers) {
        std::sort(ids.begin(), ids.end());
        // Sorting puts equal ids side by side, and the distance to the end that unique returns is
        // the number of distinct ones: 7, 3, 7 becomes 3, 7 and counts 2.
        counts[tree] = std::unique(ids.begin(), ids.end()) - ids.begin();
    }
    return counts;
}

CollectionRecord LibraryCollections::createCollection(std::string_view name, std::optional<std::int64_t> parentID,
                                                      double at) {
    const std::string stored = storedCollectionName(name);
    return db_.transaction([&] {
        // The parent is checked in the same transaction as the insert. The table's triggers refuse
        // the same cases with one message; checking here tells a parent that is gone from one that
        // is itself a sub-collection.
        if (parentID) {
            const auto parent = parentOf(*parentID);
            if (!parent) throw CollectionError::missingParent();
            if (*parent) throw CollectionError::tooDeep();
        }
        db_.run("INSERT INTO collections(name, created, parent_id) VALUES(?, ?, ?)", {stored, at, parentID});
        CollectionRecord record;
        // Has to be read before another insert on this connection changes it.
        record.id = db_.lastInsertRowID();
        record.name = stored;
        record.parentID = parentID;
        return record;
    });
}

CollectionRecord LibraryCollections::createCollection(std::string_view name, const std::vector<std::int64_t>& sampleIDs,
                                                      std::optional<std::int64_t> parentID) {
    // One outer transaction spans creating and filling the collection.
    return db_.transaction([&] {
        CollectionRecord record = createCollection(name, parentID, collectionClockNow());
        addToCollection(record.id, sampleIDs, collectionClockNow());
        record.count = static_cast<std::int64_t>(sampleIDs.size());
        record.ownCount = record.count;
        return record;
    });
}

void LibraryCollections::addToCollection(std::int64_t id, const std::vector<std::int64_t>& sampleIDs, double at) {
    db_.transaction([&] {
        // An add that races a delete (an undo, a second window) must not
        // leave rows of no collection behind.
        if (!db_.scalarInt("SELECT 1 FROM collections WHERE id = ?", {id})) throw CollectionError::missingParent();
        // collection_items has no foreign key to samples, so ids without a sample are filtered out
        // here.
        const SampleIDSet existing = samples_.existingSampleIDs(sampleIDs);
        // A sample already in the collection is ignored and keeps its first added time, and with
        // it its place in the order.
        db_.withPrepared(
            "INSERT OR IGNORE INTO collection_items(collection_id, "
            "sample_id, added) VALUES(?, ?, ?)",
            [&](PreparedStatement& statement) {
                // SQLite keeps bound values when a statement is reset, so the collection and the
                // time are bound once and only the sample changes in the loop.
                statement.bindInt(1, id);
                statement.bindDouble(3, at);
                for (const std::int64_t sampleID : sampleIDs) {
                    if (!existing.contains(sampleID)) continue;
                    statement.bindInt(2, sampleID);
                    statement.stepAndReset();
                }
            });
    });
}

// A blank name leaves the old one in place, unlike creation, which stores "Untitled".
void LibraryCollections::renameCollection(std::int64_t id, std::string_view name) {
    const std::string_view trimmed = UnicodeText::trimmingWhitespacesAndNewlines(name);
    if (trimmed.empty()) return;
    db_.run("UPDATE collections SET name = ? WHERE id = ?", {trimmed, id});
}

void LibraryCollections::deleteCollection(std::int64_t id) {
    db_.transaction([&] {
        std::vector<std::int64_t> ids{id};
        // Collections nest one level deep, so the direct children are the whole tree. A child left
        // behind would name a parent that no longer exists.
        for (const std::int64_t child : subCollectionIDs(id)) ids.push_back(child);
        for (const std::int64_t each : ids) {
            db_.run("DELETE FROM collection_items WHERE collection_id = ?", {each});
            db_.run("DELETE FROM collection_covers WHERE collection_id = ?", {each});
            db_.run("DELETE FROM collections WHERE id = ?", {each});
        }
    });
}

// An id that is not a member matches no row and is passed over.
void LibraryCollections::removeFromCollection(std::int64_t id, const std::vector<std::int64_t>& sampleIDs) {
    db_.transaction([&] {
        db_.withPrepared(
            "DELETE FROM collection_items WHERE collection_id = ? AND "
            "sample_id = ?",
            [&](PreparedStatement& statement) {
                statement.bindInt(1, id);
                for (const std::int64_t sampleID : sampleIDs) {
                    statement.bindInt(2, sampleID);
                    statement.stepAndReset();
                }
            });
    });
}

void LibraryCollections::removeFromCollections(const std::vector<std::int64_t>& sampleIDs,
                                               const std::vector<std::int64_t>& ids) {
    db_.transaction([&] {
        for (const std::int64_t id : ids) removeFromCollection(id, sampleIDs);
    });
}

// addToCollection gives all samples of one call the same time, so rowid settles the ties and keeps
// them in the order they were inserted.
std::vector<std::int64_t> LibraryCollections::collectionMembers(std::int64_t id) {
    return readOrEmpty("a collection's members", [&] {
        return db_.query(
            "SELECT sample_id FROM collection_items WHERE "
            "collection_id = ? ORDER BY added, rowid",
            {id}, [](Row& row) { return row.int_(0); });
    });
}

// The collection's own members come first, then those of each sub-collection by ascending id. A
// sample in several of them keeps its first place: 5, 8 followed by a child's 8, 9 gives 5, 8, 9.
std::vector<std::int64_t> LibraryCollections::collectionTreeMembers(std::int64_t id) {
    std::vector<std::int64_t> ids{id};
    for (const std::int64_t child : subCollectionIDs(id)) ids.push_back(child);
    std::unordered_set<std::int64_t> seen;
    std::vector<std::int64_t> members;
    for (const std::int64_t each : ids) {
        for (const std::int64_t sampleID : collectionMembers(each))
            if (seen.insert(sampleID).second) members.push_back(sampleID);
    }
    return members;
}

std::vector<std::int64_t> LibraryCollections::subCollectionIDs(std::int64_t id) {
    return readOrEmpty("a collection's sub-collections", [&] {
        return db_.query("SELECT id FROM collections WHERE parent_id = ? ORDER BY id", {id},
                         [](Row& row) { return row.int_(0); });
    });
}

// The two layers of optional tell three cases apart: an empty outer value means no such
// collection, an empty inner one a top-level collection, and otherwise the inner value is the
// parent's id. The query is not wrapped in readOrEmpty, so that a failed read does not pass for a
// missing collection.
std::optional<std::optional<std::int64_t>> LibraryCollections::parentOf(std::int64_t id) {
    const auto rows = db_.query("SELECT parent_id FROM collections WHERE id = ?", {id}, [](Row& row) {
        return row.isNull(0) ? std::optional<std::int64_t>() : std::optional<std::int64_t>(row.int_(0));
    });
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

void LibraryCollections::setParent(std::int64_t id, std::optional<std::int64_t> parentID) {
    db_.transaction([&] {
        // Moving a collection to the top level, with no parentID, needs no check.
        if (parentID) {
            // Tested separately because a top-level collection without children would pass the
            // tests below as its own parent.
            if (*parentID == id) throw CollectionError::tooDeep();
            const auto parent = parentOf(*parentID);
            if (!parent) throw CollectionError::missingParent();
            // Either the target is itself a sub-collection, or the moved collection has children
            // that would end up on a third level.
            if (*parent || !subCollectionIDs(id).empty()) throw CollectionError::tooDeep();
        }
        db_.run("UPDATE collections SET parent_id = ? WHERE id = ?", {parentID, id});
    });
}

// Sets the given state instead of toggling it, so an id listed twice ends the same, and an unknown
// id changes no row.
void LibraryCollections::setFavorite(const std::vector<std::int64_t>& sampleIDs, bool favorite) {
    db_.transaction([&] {
        db_.withPrepared("UPDATE samples SET favorite = ? WHERE id = ?", [&](PreparedStatement& statement) {
            statement.bindInt(1, favorite ? 1 : 0);
            for (const std::int64_t sampleID : sampleIDs) {
                statement.bindInt(2, sampleID);
                statement.stepAndReset();
            }
        });
    });
}

}  // namespace velk
