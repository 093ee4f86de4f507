#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Library/Collections/CollectionCover.hpp"
#include "VelkCore/Model/Records/CollectionRecord.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class CollectionsHost;
class LibraryStore;
struct CollectionBackup;
struct CoverImage;

// The collection actions: the list and the selected collection's members,
// creating, renaming, moving and deleting collections, their members,
// favourites, covers and descriptions, and the suggested name of a new
// collection. Every change is one named undo step, recorded only once the
// store took it. Main queue only; no library open: every action does nothing.
class CollectionsCoordinator {
public:
    static constexpr std::string_view createFailed = "Could not create the collection.";
    static constexpr std::string_view removeFailed = "Could not remove the collection.";
    static constexpr std::string_view restoreFailed = "Could not put the collection back.";
    static constexpr std::string_view renameFailed = "Could not rename the collection.";
    static constexpr std::string_view moveFailed = "Could not move the collection.";
    static constexpr std::string_view deleteFailed = "Could not delete the collection.";
    static constexpr std::string_view updateFailed = "Could not update the collection.";
    static constexpr std::string_view favoritesFailed =
        "Could not save favorites. Your library was not changed; try again.";
    static constexpr std::string_view coverNotSaved = "The cover image could not be saved. The old cover was kept.";
    static constexpr std::string_view coverNotRemoved = "The cover image could not be removed. The old cover was kept.";
    static constexpr std::string_view descriptionNotSaved =
        "The description could not be saved. The old description was kept.";
    static constexpr std::string_view coverPanelTitle = "Set Cover Image";
    static constexpr std::string_view coverPanelPrompt = "Use Image";
    // A drag out of the list counts for a drop without files this long.
    static constexpr double recentDragSeconds = 60;

    explicit CollectionsCoordinator(CollectionsHost& host);
    // Cover and name work still running is cancelled and waited for.
    ~CollectionsCoordinator();
    CollectionsCoordinator(const CollectionsCoordinator&) = delete;
    CollectionsCoordinator& operator=(const CollectionsCoordinator&) = delete;

    // A library was opened with these collections: the steps recorded on an
    // earlier store stop working.
    void libraryOpened(std::vector<CollectionRecord> records);

    // ---- The list and its changes -------------------------------------------
    // The records from the store, the selection dropped when its collection
    // went, the selected collection's members, and a new collection revision.
    void reloadCollections();
    void createCollection(const std::string& name, const std::vector<std::int64_t>& ids,
                          std::optional<std::int64_t> parent);
    // A blank name or the current one (trimmed) changes nothing.
    void rename(std::int64_t id, const std::string& name);
    void move(std::int64_t id, std::optional<std::int64_t> parent);
    void deleteCollection(std::int64_t id);

    // ---- Members ----------------------------------------------------------------
    // The ids not yet direct members, each once, in the order given.
    void addToCollection(const std::vector<std::int64_t>& ids, std::int64_t collectionID);
    // Out of the collection and its sub-collections; undo puts each back
    // where it was.
    void removeFromCollection(const std::vector<std::int64_t>& ids, std::int64_t collectionID);
    // The library's samples among the dropped files join the collection.
    void dropOnCollection(std::int64_t collectionID, const std::vector<std::filesystem::path>& files);
    // The library samples a drop refers to: the records at the dropped
    // paths, or without paths the samples of a drag out of the list that
    // began less than a minute ago.
    std::vector<SampleRecord> librarySamples(const std::vector<std::filesystem::path>& files) const;

    // Asks for a name for the new collection's seed off the main queue; any
    // earlier request is cancelled first. The answer counts only while a
    // seed is still there.
    void suggestCollectionName(const std::optional<std::vector<std::int64_t>>& seed);

    // ---- Favourites ---------------------------------------------------------------
    // All favourites when one of the known ids is not, else none.
    void toggleFavorite(const std::vector<std::int64_t>& ids);

    // ---- Covers and descriptions ---------------------------------------------------
    // Asks for an image file, then starts the cover change.
    void chooseCoverImage(const CollectionRecord& record);
    // Prepares the image off the main queue; only the newest change stores.
    void startCoverEdit(const CollectionRecord& record, const std::filesystem::path& file);
    // The undo worker: the cover stored, or removed for none.
    void storeCover(const std::optional<CollectionCover>& cover, std::int64_t collectionID);
    void removeCover(const CollectionRecord& record);
    // The thumbnail drawn for the record's cover time; none until loaded.
    std::shared_ptr<const CoverImage> coverThumbnail(const CollectionRecord& record) const;
    void loadCoverThumbnail(const CollectionRecord& record);
    void saveDescription(const std::string& text, const CollectionRecord& record);
    // True when the store took it; the record in memory follows.
    bool storeDescription(const std::optional<std::string>& text, std::int64_t collectionID);
    void clearDescription(const CollectionRecord& record);

    // Blocks until the cover and name work has returned (tests, shutdown).
    void waitForWork() const;

private:
    // A store as a step recorded it: it stops answering once another
    // library was opened or a restore replaced this one.
    struct KeptStore {
        LibraryStore* store = nullptr;
        std::weak_ptr<const int> opening;
    };
    using IDBox = std::shared_ptr<std::int64_t>;
    using Pairs = std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>>;

    KeptStore keep() const;
    LibraryStore* reach(const KeptStore& kept) const;
    // The step's action with the model alive; nothing once it is gone.
    std::function<void()> alive(std::function<void(CollectionsCoordinator&)> action);
    std::string collectionName(std::int64_t id, std::string_view fallback) const;

    void removeKept(const KeptStore& kept, const IDBox& box);
    void restoreKept(const KeptStore& kept, const IDBox& box, const std::shared_ptr<const CollectionBackup>& backup);
    bool addMembers(const std::vector<std::int64_t>& ids, std::int64_t collectionID);
    // Each collection's samples back in (adding) or out again.
    void changePairs(const Pairs& pairs, bool adding);
    bool setFavorite(const std::vector<std::int64_t>& ids, bool favorite);
    void membershipChanged(const std::vector<std::int64_t>& ids);
    void cacheThumbnail(std::int64_t collectionID, const CollectionCover& cover);
    void coverPrepared(int token, const CollectionRecord& record, const std::optional<CollectionCover>& before,
                       const CollectionCover& cover);

    CollectionsHost& host_;
    std::shared_ptr<const int> opening_ = std::make_shared<const int>(0);
};

VELK_AREA(CollectionsCoordinator);

}  // namespace velk
