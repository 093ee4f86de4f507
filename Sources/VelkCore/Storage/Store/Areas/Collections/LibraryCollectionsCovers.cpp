// Collections' covers and descriptions.

#include "VelkCore/Storage/Store/Areas/Collections/LibraryCollections.hpp"

#include "VelkCore/Features/Library/Collections/CollectionDescription.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"

namespace velk {

// Keeps at most one cover row per collection in collection_covers, and the description in a column
// of the collections row itself. Reads go through readOrEmpty, so a failed query looks the same to
// the caller as a missing cover, while writes let the database error through. The backup code uses
// the full cover read to fill its snapshot.
std::optional<CollectionCover> LibraryCollections::collectionCover(std::int64_t id) {
    auto covers = readOrEmpty("a collection's cover", [&] {
        return db_.query(
            "SELECT image, thumbnail, width, height, updated FROM "
            "collection_covers WHERE collection_id = ?",
            {id}, [](Row& row) {
                return CollectionCover{row.blob(0), row.blob(1), row.int_(2), row.int_(3), row.double_(4)};
            });
    });
    if (covers.empty()) return std::nullopt;
    // front() is an lvalue, so without the move both image blobs would be copied.
    return std::move(covers.front());
}

std::optional<std::vector<std::uint8_t>> LibraryCollections::collectionCoverThumbnail(std::int64_t id) {
    auto thumbnails = readOrEmpty("a collection's cover thumbnail", [&] {
        // Selects the thumbnail alone, so the full image is not loaded for callers that only show
        // the small one.
        return db_.query("SELECT thumbnail FROM collection_covers WHERE collection_id = ?", {id},
                         [](Row& row) { return row.blob(0); });
    });
    if (thumbnails.empty()) return std::nullopt;
    return std::move(thumbnails.front());
}

void LibraryCollections::setCollectionCover(std::int64_t id, const CollectionCover& cover, double at) {
    // The upsert relies on collection_id being unique: a second cover replaces every column of the
    // first. With cover.updated 100 and `at` 250, the row holds 250.
    db_.run(
        "INSERT INTO collection_covers(collection_id, image, thumbnail, "
        "width, height, updated)\n"
        "VALUES(?, ?, ?, ?, ?, ?)\n"
        "ON CONFLICT(collection_id) DO UPDATE SET image = excluded.image, "
        "thumbnail = excluded.thumbnail,\n"
        "  width = excluded.width, height = excluded.height, updated = "
        "excluded.updated",
        {id, cover.image, cover.thumbnail, cover.width, cover.height, at});
}

void LibraryCollections::removeCollectionCover(std::int64_t id) {
    db_.run("DELETE FROM collection_covers WHERE collection_id = ?", {id});
}

std::optional<std::string> LibraryCollections::setCollectionDescription(std::int64_t id,
                                                                        const std::optional<std::string>& text,
                                                                        double /*at*/) {
    // Cleaned before the write so that the returned text is the very value bound. A none result is
    // bound as NULL, which collectionBackup reads back as no description.
    std::optional<std::string> cleaned = CollectionDescription::cleaned(text);
    db_.run("UPDATE collections SET description = ? WHERE id = ?", {cleaned, id});
    return cleaned;
}

}  // namespace velk
