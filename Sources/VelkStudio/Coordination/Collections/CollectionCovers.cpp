// Covers and descriptions of collections.

#include <utility>

#include "VelkCore/Features/Library/Collections/CollectionCoverDecoder.hpp"
#include "VelkCore/Features/Library/Collections/CollectionDescription.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryFilter.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryCollections.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsHost.hpp"
#include "VelkStudio/Coordination/Collections/CoverImage.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"

namespace velk {

namespace {

std::string curlyQuotedCollection(const std::string& name) { return "“" + name + "”"; }

}  // namespace

// Gives null both for bytes the decoder does not recognise and for a picture that fails to decode;
// only the second is logged. Callers therefore test the pointer and need not catch a cover error.
std::shared_ptr<const CoverImage> CoverImage::decoded(std::span<const std::uint8_t> jpeg) {
    const CoverDecoder& decoder = jpegCoverDecoder();
    if (!decoder.recognises(jpeg)) return nullptr;
    try {
        return std::make_shared<const CoverImage>(CoverImage{decoder.decode(jpeg).picture});
    } catch (const CollectionCoverError& error) {
        Log::goingPast(Log::storage(), "A collection's cover thumbnail did not decode", error);
        return nullptr;
    }
}

// A panel closed without a choice gives no file, and then nothing changes.
void CollectionsCoordinator::chooseCoverImage(const CollectionRecord& record) {
    const ImagePanel panel{std::string(coverPanelTitle),
                           "Choose the cover image for " + curlyQuotedCollection(record.name) + ".",
                           std::string(coverPanelPrompt)};
    if (const auto file = host_.platform().runImagePanel(panel)) startCoverEdit(record, *file);
}

// Runs in three steps: the old cover is read here, the picture is prepared in a background task,
// and the result is posted to the main queue, where coverPrepared stores it. File and record are
// copied into the task because the caller's references may be gone by then.
void CollectionsCoordinator::startCoverEdit(const CollectionRecord& record, const std::filesystem::path& file) {
    LibraryStore* store = host_.store();
    if (!store) return;
    // Stays nullopt when the collection has no cover yet; undoing the change then removes the new
    // cover instead of putting an old one back.
    std::optional<CollectionCover> before;
    try {
        before = store->collections().collectionCover(record.id);
    } catch (const Error& error) {
        // Without the old cover the change cannot be undone: it is not begun.
        host_.show(error, std::string(coverNotSaved));
        return;
    }
    AppServices& services = host_.services();
    if (services.collectionCoverTask) {
        // The replaced job reads its picture to the end and then posts to the
        // queue: the model still waits for it before it and its queue go.
        services.collectionCoverTask->cancel();
        host_.holdStoreTask(*services.collectionCoverTask);
    }
    CollectionsState& state = host_.collections();
    // Names this one pick. If it is 4 and a later pick makes the current token 5, the result
    // carrying 4 is turned away in coverPrepared.
    const int token = state.pickCover(record.id);
    MainQueue& queue = host_.queue();
    services.collectionCoverTask = TaskHandle::run([file, &queue, life = host_.lifetime(), self = this, token,
                                                    record, before = std::move(before)](const TaskHandle& task) {
        // Either the cover or the failure text is filled. The error is kept as text so that it can
        // travel to the main queue, where alerts are shown.
        std::optional<CollectionCover> cover;
        std::string failure;
        try {
            cover = CollectionCover::make(file, currentTimeSeconds());
        } catch (const CollectionCoverError& error) {
            failure = error.what();
        }
        queue.post([life, self, task, token, record, before, cover = std::move(cover), failure] {
            // Must stay first: `self` is a raw pointer and may be used only while the model lives.
            // A cancelled task ends without an alert, since a newer pick has replaced it.
            if (!life.lock() || task.isCancelled()) return;
            CollectionsState& edit = self->host_.collections();
            if (!cover) {
                // The state decides by the token whether this failure still matters; only then
                // does the user see an alert.
                if (edit.coverFailed(failure, token)) self->host_.showFailure(failure);
                return;
            }
            self->coverPrepared(token, record, before, *cover);
        });
    });
}

void CollectionsCoordinator::coverPrepared(int token, const CollectionRecord& record,
                                           const std::optional<CollectionCover>& before, const CollectionCover& cover) {
    CollectionsState& state = host_.collections();
    // The token is compared once more after the state call, so a pick replaced by then ends before
    // anything is written to the store.
    if (!state.coverPrepared(token) || state.coverToken() != token) return;
    LibraryStore* store = host_.store();
    if (!store) return;
    try {
        // Stored under its own time, so the thumbnail drawn now stays valid.
        store->collections().setCollectionCover(record.id, cover, cover.updated);
    } catch (const Error& error) {
        const std::string message =
            "The cover image could not be saved: " + std::string(error.what()) + ". The old cover was kept.";
        if (state.coverFailed(message, token)) host_.showFailure(message);
        return;
    }
    if (!state.coverSaved(token)) return;
    // Cached before the reload, so a record that comes back with the new cover time finds its
    // thumbnail at once.
    cacheThumbnail(record.id, cover);
    reloadCollections();
    const std::int64_t id = record.id;
    // The first closure undoes and the second redoes. Both go through storeCover, which records
    // nothing itself, so undoing adds no further step. They hold copies of the covers and the id,
    // not the caller's record.
    host_.record({"Set cover for " + curlyQuotedCollection(record.name),
                  alive([before, id](CollectionsCoordinator& self) { self.storeCover(before, id); }),
                  alive([cover, id](CollectionsCoordinator& self) { self.storeCover(cover, id); })});
}

void CollectionsCoordinator::cacheThumbnail(std::int64_t collectionID, const CollectionCover& cover) {
    auto image = CoverImage::decoded(cover.thumbnail);
    // A thumbnail that does not decode is cached as an empty image. The entry still carries the
    // cover's time, so loadCoverThumbnail counts it as present and does not read the store again.
    if (!image) image = std::make_shared<const CoverImage>();
    auto thumbnails = host_.collections().coverThumbnails();
    thumbnails[collectionID] = {cover.updated, std::move(image)};
    // The map is copied, changed and handed back whole, so the change passes through the state's
    // setter.
    host_.collections().setCoverThumbnails(std::move(thumbnails));
}

// Puts a cover back, or removes it when given nullopt. The cover keeps its own time: one made at
// 100 is stored and cached under 100 again, so record and thumbnail agree after an undo or redo.
// The list is reloaded even after a failure, to show what the store really holds.
void CollectionsCoordinator::storeCover(const std::optional<CollectionCover>& cover, std::int64_t collectionID) {
    LibraryStore* store = host_.store();
    if (!store) return;
    try {
        if (cover) {
            store->collections().setCollectionCover(collectionID, *cover, cover->updated);
            cacheThumbnail(collectionID, *cover);
        } else {
            store->collections().removeCollectionCover(collectionID);
            auto thumbnails = host_.collections().coverThumbnails();
            thumbnails.erase(collectionID);
            host_.collections().setCoverThumbnails(std::move(thumbnails));
        }
    } catch (const Error& error) {
        host_.show(error, std::string(coverNotSaved));
    }
    reloadCollections();
}

void CollectionsCoordinator::removeCover(const CollectionRecord& record) {
    LibraryStore* store = host_.store();
    if (!store) return;
    std::optional<CollectionCover> removed;
    try {
        // Read before it is deleted, because undo needs the whole cover. If the read throws,
        // nothing has been removed; if there is no cover, no undo step is recorded.
        removed = store->collections().collectionCover(record.id);
        if (!removed) return;
        store->collections().removeCollectionCover(record.id);
    } catch (const Error& error) {
        host_.show(error, std::string(coverNotRemoved));
        return;
    }
    auto thumbnails = host_.collections().coverThumbnails();
    thumbnails.erase(record.id);
    host_.collections().setCoverThumbnails(std::move(thumbnails));
    reloadCollections();
    const std::int64_t id = record.id;
    host_.record({"Remove cover from " + curlyQuotedCollection(record.name),
                  alive([removed, id](CollectionsCoordinator& self) { self.storeCover(removed, id); }),
                  alive([id](CollectionsCoordinator& self) { self.storeCover(std::nullopt, id); })});
}

// Looks only in memory and never reads the store. The times must match: a record with cover time
// 200 and a cached entry from 100 gives null until loadCoverThumbnail has replaced the entry.
std::shared_ptr<const CoverImage> CollectionsCoordinator::coverThumbnail(const CollectionRecord& record) const {
    if (!record.coverUpdated) return nullptr;
    const auto& thumbnails = host_.collections().coverThumbnails();
    const auto found = thumbnails.find(record.id);
    if (found == thumbnails.end() || found->second.updated != *record.coverUpdated) return nullptr;
    return found->second.image;
}

void CollectionsCoordinator::loadCoverThumbnail(const CollectionRecord& record) {
    if (!record.coverUpdated) return;
    CollectionsState& state = host_.collections();
    const auto& cached = state.coverThumbnails();
    const auto found = cached.find(record.id);
    // One successful load per cover time is enough; a repeated call for the same cover ends here.
    if (found != cached.end() && found->second.updated == *record.coverUpdated) return;
    LibraryStore* store = host_.store();
    if (!store) return;
    std::optional<std::vector<std::uint8_t>> data;
    try {
        data = store->collections().collectionCoverThumbnail(record.id);
    } catch (const Error& error) {
        Log::goingPast(Log::storage(), "A collection's cover thumbnail could not be read", error);
        return;
    }
    if (!data) return;
    auto image = CoverImage::decoded(*data);
    // Nothing is cached here when decoding fails, so a later call tries again.
    if (!image) return;
    auto thumbnails = cached;
    thumbnails[record.id] = {*record.coverUpdated, std::move(image)};
    state.setCoverThumbnails(std::move(thumbnails));
}

// ---- Descriptions ---------------------------------------------------------------

bool CollectionsCoordinator::storeDescription(const std::optional<std::string>& text, std::int64_t collectionID) {
    LibraryStore* store = host_.store();
    if (!store) return false;
    try {
        store->collections().setCollectionDescription(collectionID, text, currentTimeSeconds());
    } catch (const Error& error) {
        host_.show(error, std::string(descriptionNotSaved));
        // False tells the callers to record no undo step, as nothing was changed.
        return false;
    }
    CollectionsState& state = host_.collections();
    // The text is replaced in the state only after the store accepted it, so the two do not drift
    // apart. No reload is needed for this.
    state.replaceDescription(text, collectionID);
    state.refreshDescriptionTarget(collectionID);
    return true;
}

void CollectionsCoordinator::saveDescription(const std::string& text, const CollectionRecord& record) {
    const auto cleaned = CollectionDescription::cleaned(text);
    // Compared after cleaning, so an edit that leaves the same text, or no text where there was
    // none, writes nothing and adds no undo step.
    if (cleaned == record.description) return;
    if (!storeDescription(cleaned, record.id)) return;
    const auto old = record.description;
    const std::int64_t id = record.id;
    // Text cleaned down to nothing counts as clearing: for a collection named Kicks the step reads
    // "Clear description of “Kicks”".
    host_.record({(cleaned ? "Edit description of " : "Clear description of ") + curlyQuotedCollection(record.name),
                  alive([old, id](CollectionsCoordinator& self) { self.storeDescription(old, id); }),
                  alive([cleaned, id](CollectionsCoordinator& self) { self.storeDescription(cleaned, id); })});
}

void CollectionsCoordinator::clearDescription(const CollectionRecord& record) {
    // Without a description there is nothing to clear, and an undo step would do nothing.
    if (!record.description) return;
    if (!storeDescription(std::nullopt, record.id)) return;
    const auto old = record.description;
    const std::int64_t id = record.id;
    host_.record({"Clear description of " + curlyQuotedCollection(record.name),
                  alive([old, id](CollectionsCoordinator& self) { self.storeDescription(old, id); }),
                  alive([id](CollectionsCoordinator& self) { self.storeDescription(std::nullopt, id); })});
}

}  // namespace velk
