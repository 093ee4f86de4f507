// A collection's snapshot for undo, and the collection made again from it.

#include "VelkCore/Storage/Store/Areas/Collections/LibraryCollections.hpp"

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"

namespace velk {

// Turns a collection and its sub-collections into an in-memory CollectionBackup, and builds a new
// collection from one. The backup goes depth first through this same method, and the restore walks
// the resulting tree in the same way, handing each child the new id of its parent. Reading needs
// no transaction here, while the restore does all its writing inside one.
std::optional<CollectionBackup> LibraryCollections::collectionBackup(std::int64_t id) {
    auto rows = readOrEmpty("a collection to keep for undo", [&] {
        return db_.query(
            "SELECT name, parent_id, created, description FROM "
            "collections WHERE id = ?",
            {id}, [](Row& row) {
                CollectionBackup backup;
                backup.name = row.text(0);
                if (!row.isNull(1)) backup.parentID = row.int_(1);
                backup.created = row.double_(2);
                if (!row.isNull(3)) backup.description = row.text(3);
                return backup;
            });
    });
    if (rows.empty()) return std::nullopt;
    CollectionBackup backup = std::move(rows.front());
    // Samples added in one call share one time, so rowid settles the order among them. The restore
    // inserts in this order, which gives the new rows ascending rowids and keeps such ties as they
    // were.
    backup.members = readOrEmpty("a collection's members to keep for undo", [&] {
        return db_.query(
            "SELECT sample_id, added FROM collection_items WHERE collection_id = ? "
            "ORDER BY added, rowid",
            {id}, [](Row& row) {
                return CollectionBackup::Member{row.int_(0), row.double_(1)};
            });
    });
    // A child's own parentID still holds the old id of this collection; the restore overrides it
    // through `under`.
    for (const std::int64_t child : subCollectionIDs(id)) {
        if (auto kept = collectionBackup(child)) backup.children.push_back(std::move(*kept));
    }
    backup.cover = collectionCover(id);
    return backup;
}

CollectionRecord LibraryCollections::restoreCollection(const CollectionBackup& backup,
                                                       std::optional<std::int64_t> under) {
    return db_.transaction([&] {
        // A parent deleted or nested meanwhile puts the copy at the top level
        // rather than failing the undo.
        std::optional<std::int64_t> parentID = under ? under : backup.parentID;
        if (parentID) {
            // The outer optional tells whether the parent exists, the inner one whether it is
            // itself nested. If 7 is top level, parentOf(7) is a present none and 7 is kept; if 7
            // now sits under 3, the inner value is set and the copy goes to the top level.
            const auto parent = parentOf(*parentID);
            if (!parent || *parent) parentID.reset();
        }
        const CollectionRecord record = createCollection(backup.name, parentID, backup.created);

        // Removing a sample deletes its memberships and sample ids are reused,
        // so a member kept from before may name nothing, or a newer sample.
        std::vector<std::int64_t> sampleIDs;
        sampleIDs.reserve(backup.members.size());
        for (const auto& member : backup.members) sampleIDs.push_back(member.sampleID);
        const SampleIDSet existing = samples_.existingSampleIDs(sampleIDs);
        db_.withPrepared(
            "INSERT OR IGNORE INTO collection_items(collection_id, "
            "sample_id, added) VALUES(?, ?, ?)",
            [&](PreparedStatement& statement) {
                // The collection id is bound once, since SQLite keeps bindings across a reset; the
                // loop changes only the other two.
                statement.bindInt(1, record.id);
                for (const auto& member : backup.members) {
                    if (!existing.contains(member.sampleID)) continue;
                    statement.bindInt(2, member.sampleID);
                    statement.bindDouble(3, member.added);
                    statement.stepAndReset();
                }
            });
        if (backup.description)
            db_.run("UPDATE collections SET description = ? WHERE id = ?", {*backup.description, record.id});
        // Written directly, not through setCollectionCover, so that the cover keeps its own
        // `updated` time.
        if (const auto& cover = backup.cover) {
            db_.run(
                "INSERT INTO collection_covers(collection_id, image, thumbnail, "
                "width, height, updated)\n"
                "VALUES(?, ?, ?, ?, ?, ?)",
                {record.id, cover->image, cover->thumbnail, cover->width, cover->height, cover->updated});
        }
        // The depth limit holds here too: if this copy was itself placed under another collection,
        // parentOf(record.id) is set and its children land at the top level.
        for (const auto& child : backup.children) restoreCollection(child, record.id);
        return record;
    });
}

}  // namespace velk
