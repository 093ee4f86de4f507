#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "VelkCore/Features/Library/Collections/CollectionCover.hpp"
#include "VelkCore/Model/Records/CollectionRecord.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {

class LibrarySamples;
class SQLiteDB;

// Why a collection cannot go where it was asked to; `what()` is the user's
// sentence.
class CollectionError : public Error {
public:
    enum class Kind { tooDeep, missingParent };

    static CollectionError tooDeep() { return CollectionError(Kind::tooDeep); }
    static CollectionError missingParent() { return CollectionError(Kind::missingParent); }
    Kind kind() const noexcept { return kind_; }

    static const char* sentence(Kind kind);

private:
    explicit CollectionError(Kind kind) : Error(sentence(kind)), kind_(kind) {}
    Kind kind_;
};

// Everything needed to make a deleted collection and its sub-collections
// again (undo); the copies get new ids.
struct CollectionBackup {
    struct Member {
        std::int64_t sampleID = 0;
        double added = 0;  // seconds since 1970
        bool operator==(const Member&) const = default;
    };

    std::string name;
    std::optional<std::int64_t> parentID;
    double created = 0;                      // seconds since 1970
    std::vector<Member> members;             // in the order they were added
    std::vector<CollectionBackup> children;  // by sub-collection id
    std::optional<std::string> description;
    std::optional<CollectionCover> cover;

    bool operator==(const CollectionBackup&) const = default;
};

// Collections: named sets of samples the user builds by hand, nested at most
// one level deep, with their covers and descriptions. Times are seconds since
// 1970. Writes throw DBError (readOnly while frozen) or CollectionError and
// run in one transaction each, so a failure leaves nothing half done; reads
// that list log a failure and give an empty result.
class LibraryCollections {
public:
    LibraryCollections(SQLiteDB& db, LibrarySamples& samples) : db_(db), samples_(samples) {}
    LibraryCollections(const LibraryCollections&) = delete;
    LibraryCollections& operator=(const LibraryCollections&) = delete;

    // Every collection by name (case-insensitive) with its counts.
    std::vector<CollectionRecord> collections();

    // A blank name becomes "Untitled". The parent must exist and be top level.
    CollectionRecord createCollection(std::string_view name, std::optional<std::int64_t> parentID, double at);
    // Creates it and adds the samples, both now; the counts are the ids given.
    CollectionRecord createCollection(std::string_view name, const std::vector<std::int64_t>& sampleIDs,
                                      std::optional<std::int64_t> parentID);
    // Adds the samples that are still in the library, in order; a sample that
    // is a member already keeps its first time. Throws
    // CollectionError::missingParent, writing nothing, when the collection is
    // gone.
    void addToCollection(std::int64_t id, const std::vector<std::int64_t>& sampleIDs, double at);
    // A blank name changes nothing.
    void renameCollection(std::int64_t id, std::string_view name);
    // The collection, its sub-collections, their members and covers; never
    // the samples.
    void deleteCollection(std::int64_t id);
    void removeFromCollection(std::int64_t id, const std::vector<std::int64_t>& sampleIDs);
    void removeFromCollections(const std::vector<std::int64_t>& sampleIDs, const std::vector<std::int64_t>& ids);

    // Own members in the order they were added.
    std::vector<std::int64_t> collectionMembers(std::int64_t id);
    // Distinct members of the collection, then of each sub-collection by id.
    std::vector<std::int64_t> collectionTreeMembers(std::int64_t id);
    // Direct sub-collections, ascending.
    std::vector<std::int64_t> subCollectionIDs(std::int64_t id);
    // None: no such collection; a present none: top level; else the parent.
    std::optional<std::optional<std::int64_t>> parentOf(std::int64_t id);
    // Moves under `parentID`, or to the top level (always allowed) for none.
    void setParent(std::int64_t id, std::optional<std::int64_t> parentID);

    // None when there is no such collection.
    std::optional<CollectionBackup> collectionBackup(std::int64_t id);
    // Makes the backup again under `under` (else its own parent) when that is
    // an existing top-level collection, else at the top level. Members no
    // longer in the library are left out. The record has the new id and no
    // counts.
    CollectionRecord restoreCollection(const CollectionBackup& backup,
                                       std::optional<std::int64_t> under = std::nullopt);

    void setFavorite(const std::vector<std::int64_t>& sampleIDs, bool favorite);

    // ---- Covers and descriptions --------------------------------------------
    std::optional<CollectionCover> collectionCover(std::int64_t id);
    std::optional<std::vector<std::uint8_t>> collectionCoverThumbnail(std::int64_t id);
    // One row per collection; `updated` is `at`, not the cover's own time.
    void setCollectionCover(std::int64_t id, const CollectionCover& cover, double at);
    // No cover is no error.
    void removeCollectionCover(std::int64_t id);
    // Stores the text cleaned (CollectionDescription::cleaned) and returns it;
    // `at` is not stored.
    std::optional<std::string> setCollectionDescription(std::int64_t id, const std::optional<std::string>& text,
                                                        double at);

private:
    // By top-level id, for `treeOf` mapping each collection of a tree with
    // sub-collections to its top-level id. Throws DBError.
    std::unordered_map<std::int64_t, std::int64_t> distinctTreeCounts(
        const std::unordered_map<std::int64_t, std::int64_t>& treeOf);

    SQLiteDB& db_;
    LibrarySamples& samples_;
};

}  // namespace velk
