/*
 * Carries out user edits to collections and favourites against the open library store, then brings
 * the in-memory state back in line with it. An action writes to the store first, leaves early if
 * that throws, refreshes through reloadCollections or an applied edit, and last hands the host a
 * pair of closures for undo and redo. Those closures run long after the action returned, so they
 * are wrapped to check that the model still lives, and the ones for whole collections also check
 * that the same library is still open. Name suggestions take another path: a background task asks
 * the writer and posts its answer back to the main queue.
 */
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"

#include <algorithm>
#include <chrono>
#include <unordered_set>
#include <utility>

#include "VelkCore/Features/Library/Collections/CollectionWords.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryEdit.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryFilter.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryCollections.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsHost.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

CollectionsCoordinator::CollectionsCoordinator(CollectionsHost& host) : host_(host) {}

CollectionsCoordinator::~CollectionsCoordinator() {
    AppServices& services = host_.services();
    // Both tasks are cancelled before either is waited for, so the second can wind down while the
    // first is still being waited on.
    for (Task* task : {&services.collectionNameTask, &services.collectionCoverTask})
        if (*task) (*task)->cancel();
    waitForWork();
}

// Waits without cancelling, and skips a handle that was never set. When it returns the tasks have
// ended, but an answer they posted may still sit in the main queue; that closure checks the
// lifetime itself.
void CollectionsCoordinator::waitForWork() const {
    AppServices& services = host_.services();
    for (const Task* task : {&services.collectionNameTask, &services.collectionCoverTask})
        if (*task) (*task)->wait();
}

void CollectionsCoordinator::libraryOpened(std::vector<CollectionRecord> records) {
    // Replacing the token drops its only strong reference, so the weak pointer in each KeptStore
    // taken earlier expires. The value 0 is never read; only the object's lifetime matters.
    opening_ = std::make_shared<const int>(0);
    host_.collections().setRecords(std::move(records));
}

// Pairs the raw store pointer with a weak reference to the current opening, so a recorded step
// does not keep either of them alive.
CollectionsCoordinator::KeptStore CollectionsCoordinator::keep() const { return {host_.store(), opening_}; }

// Returns the store only if it is still the one the step was recorded on, else null, and callers
// then do nothing. The token is needed beside the pointer comparison because a later store could
// be allocated at the same address. The kept pointer is compared here, not dereferenced.
LibraryStore* CollectionsCoordinator::reach(const KeptStore& kept) const {
    if (!kept.store || kept.opening.expired() || host_.store() != kept.store) return nullptr;
    // A restored library replaced the one the step was recorded on.
    if (host_.services().isRestoringLibrary) return nullptr;
    return kept.store;
}

// Turns a step into a plain callback that may outlive this object. The raw self pointer is used
// only after the lifetime lock succeeds, so a step run after the model has gone is a no-op.
std::function<void()> CollectionsCoordinator::alive(std::function<void(CollectionsCoordinator&)> action) {
    return [life = host_.lifetime(), self = this, action = std::move(action)] {
        if (life.lock()) action(*self);
    };
}

// Looks in the records held in memory, not in the store, so the answer is as fresh as the last
// reload.
std::string CollectionsCoordinator::collectionName(std::int64_t id, std::string_view fallback) const {
    const auto record = host_.collections().collection(id);
    return record ? record->name : std::string(fallback);
}

// ---- The list ---------------------------------------------------------------------

void CollectionsCoordinator::reloadCollections() {
    LibraryStore* store = host_.store();
    if (!store) return;
    CollectionsState& state = host_.collections();
    LibraryState& library = host_.library();
    // The records come first, because the selection check below looks the selected id up in them.
    state.setRecords(store->collections().collections());
    // A selection whose collection no longer exists is cleared; otherwise the library inputs would
    // go on naming a missing collection.
    if (const auto selected = library.inputs().collectionID; selected && !state.collection(*selected))
        library.modifyInputs([](LibraryInputs& inputs) { inputs.collectionID.reset(); });
    // The set is sized from the highest sample id, clamped to the range from 0 to IDSet::maxBitID.
    IDSet members(std::clamp<std::int64_t>(host_.samples().maxID(), 0, IDSet::maxBitID));
    // The selection is read again, since it may just have been cleared. Without one the member set
    // stays empty.
    if (const auto selected = library.inputs().collectionID)
        for (const std::int64_t id : store->collections().collectionTreeMembers(*selected)) members.insert(id);
    state.setMembers(std::move(members));
    // The revision is raised last, so that whatever reacts to it finds the new records and members
    // already in place.
    library.modifyInputs([](LibraryInputs& inputs) { ++inputs.collectionRevision; });
}

void CollectionsCoordinator::createCollection(const std::string& name, const std::vector<std::int64_t>& ids,
                                              std::optional<std::int64_t> parent) {
    LibraryStore* store = host_.store();
    if (!store) return;
    CollectionRecord created;
    try {
        // A failure here ends the action with nothing to reload or undo.
        created = store->collections().createCollection(name, ids, parent);
    } catch (const Error& error) {
        host_.show(error, std::string(createFailed));
        return;
    }
    // The backup is read back right after creation because redo restores from it instead of
    // creating the collection a second time.
    std::optional<CollectionBackup> backup;
    try {
        backup = store->collections().collectionBackup(created.id);
        if (!backup) Log::storage().error("A new collection's backup was not found; its creation is not undoable");
    } catch (const Error& error) {
        Log::goingPast(Log::storage(), "A new collection's backup could not be read; its creation is not undoable",
                       error);
    }
    // The collection exists either way: it is listed, only its step is missing.
    reloadCollections();
    if (!backup) return;
    // Undo and redo share this id, since a restored collection may come back under another one.
    // For example, 12 is created and undo deletes 12; if redo restores it as 15, the box then
    // holds 15 and the next undo deletes 15.
    const auto box = std::make_shared<std::int64_t>(created.id);
    const auto kept = keep();
    // Held by shared pointer, so copying the closure copies a pointer and not the whole backup.
    const auto saved = std::make_shared<const CollectionBackup>(std::move(*backup));
    host_.record({(parent ? "New sub-collection " : "New collection ") + saved->name,
                  alive([kept, box](CollectionsCoordinator& self) { self.removeKept(kept, box); }),
                  alive([kept, box, saved](CollectionsCoordinator& self) { self.restoreKept(kept, box, saved); })});
}

// Serves as the undo of a creation and the redo of a deletion. It reads the id from the box at the
// time it runs, not when the step was recorded.
void CollectionsCoordinator::removeKept(const KeptStore& kept, const IDBox& box) {
    LibraryStore* store = reach(kept);
    if (!store) return;
    try {
        store->collections().deleteCollection(*box);
    } catch (const Error& error) {
        host_.show(error, std::string(removeFailed));
    }
    // Runs after a failure too, so the list shown matches whatever the store now holds.
    reloadCollections();
    host_.refilter();
}

// Serves as the redo of a creation and the undo of a deletion. The box gets the restored id only
// when the restore succeeds; if it throws, the old id stays.
void CollectionsCoordinator::restoreKept(const KeptStore& kept, const IDBox& box,
                                         const std::shared_ptr<const CollectionBackup>& backup) {
    LibraryStore* store = reach(kept);
    if (!store) return;
    try {
        *box = store->collections().restoreCollection(*backup).id;
    } catch (const Error& error) {
        host_.show(error, std::string(restoreFailed));
    }
    reloadCollections();
    host_.refilter();
}

void CollectionsCoordinator::rename(std::int64_t id, const std::string& name) {
    LibraryStore* store = host_.store();
    if (!store) return;
    const auto record = host_.collections().collection(id);
    if (!record) return;
    // The comparison uses the trimmed text, so entering " Drums " for a collection already called
    // "Drums" writes nothing and records no step.
    const std::string trimmed(UnicodeText::trimmingWhitespacesAndNewlines(name));
    if (trimmed.empty() || trimmed == record->name) return;
    try {
        store->collections().renameCollection(id, trimmed);
    } catch (const Error& error) {
        host_.show(error, std::string(renameFailed));
        return;
    }
    reloadCollections();
    const auto kept = keep();
    // Builds the action for one target name, so both directions share the same code. Renaming
    // "Kicks" to "Bass" records renaming("Kicks") as undo and renaming("Bass") as redo.
    const auto renaming = [kept, id](const std::string& to) {
        return [kept, id, to](CollectionsCoordinator& self) {
            LibraryStore* at = self.reach(kept);
            if (!at) return;
            try {
                at->collections().renameCollection(id, to);
            } catch (const Error& error) {
                self.host_.show(error, std::string(renameFailed));
            }
            self.reloadCollections();
        };
    };
    // The record was fetched before the write, so its name is still the old one here, although the
    // list has been reloaded since.
    host_.record({"Rename collection " + record->name, alive(renaming(record->name)), alive(renaming(trimmed))});
}

void CollectionsCoordinator::move(std::int64_t id, std::optional<std::int64_t> parent) {
    LibraryStore* store = host_.store();
    if (!store) return;
    const auto record = host_.collections().collection(id);
    // An empty parent means no parent at all, and it compares like any other value: moving a
    // top-level collection to the top level does nothing.
    if (!record || record->parentID == parent) return;
    try {
        store->collections().setParent(id, parent);
    } catch (const Error& error) {
        host_.show(error, std::string(moveFailed));
        return;
    }
    reloadCollections();
    // A new parent can change which samples lie under the selected collection, so the list is
    // filtered again, which a rename does not need.
    host_.refilter();
    const auto kept = keep();
    // As with renaming, one builder makes both directions: undo passes the parent from the record
    // fetched before the move, redo the new one.
    const auto moving = [kept, id](std::optional<std::int64_t> to) {
        return [kept, id, to](CollectionsCoordinator& self) {
            LibraryStore* at = self.reach(kept);
            if (!at) return;
            try {
                at->collections().setParent(id, to);
            } catch (const Error& error) {
                self.host_.show(error, std::string(moveFailed));
            }
            self.reloadCollections();
            self.host_.refilter();
        };
    };
    host_.record({"Move collection " + record->name, alive(moving(record->parentID)), alive(moving(parent))});
}

void CollectionsCoordinator::deleteCollection(std::int64_t id) {
    LibraryStore* store = host_.store();
    if (!store) return;
    std::optional<CollectionBackup> backup;
    try {
        // The backup has to be read before the deletion, because afterwards there is nothing left
        // to read it from.
        backup = store->collections().collectionBackup(id);
    } catch (const Error& error) {
        Log::goingPast(Log::storage(), "A collection whose backup could not be read was not deleted", error);
    }
    // Reached both when reading threw and when no backup was found. The collection is then kept,
    // since deleting it could not be undone.
    if (!backup) return;
    // Starts as the deleted id. Undo replaces it with the restored id, and that is the one redo
    // deletes.
    const auto box = std::make_shared<std::int64_t>(id);
    try {
        store->collections().deleteCollection(id);
    } catch (const Error& error) {
        host_.show(error, std::string(deleteFailed));
        return;
    }
    reloadCollections();
    host_.refilter();
    const auto kept = keep();
    const auto saved = std::make_shared<const CollectionBackup>(std::move(*backup));
    // The mirror image of the step in createCollection: here undo restores and redo removes.
    host_.record({"Delete collection " + saved->name,
                  alive([kept, box, saved](CollectionsCoordinator& self) { self.restoreKept(kept, box, saved); }),
                  alive([kept, box](CollectionsCoordinator& self) { self.removeKept(kept, box); })});
}

// ---- Members ----------------------------------------------------------------------

void CollectionsCoordinator::membershipChanged(const std::vector<std::int64_t>& ids) {
    // The member set is renewed before the edit is applied, so anything that reacts to the
    // membership change sees the new members.
    reloadCollections();
    host_.apply(LibraryEdit("", ids, LibraryField::collectionMembership));
}

void CollectionsCoordinator::addToCollection(const std::vector<std::int64_t>& ids, std::int64_t collectionID) {
    LibraryStore* store = host_.store();
    if (!store) return;
    // Only direct members count as present. A sample held just by a sub-collection is still added
    // to this one.
    const auto direct = store->collections().collectionMembers(collectionID);
    std::unordered_set<std::int64_t> taken(direct.begin(), direct.end());
    std::vector<std::int64_t> added;
    // The insert fails both for existing members and for ids repeated in the request. With direct
    // members 1 and 2 and ids 2, 5, 5, 7, the result is 5, 7.
    for (const std::int64_t id : ids)
        if (taken.insert(id).second) added.push_back(id);
    if (added.empty()) return;
    const std::string name = "Add " + host_.samplesPhrase(static_cast<std::int64_t>(added.size())) + " to " +
                             collectionName(collectionID, "collection");
    if (!addMembers(added, collectionID)) return;
    // Both closures hold just the ids that were really added, so undo leaves alone the samples
    // that were members before.
    host_.record({name,
                  alive([added, collectionID](CollectionsCoordinator& self) {
                      LibraryStore* at = self.host_.store();
                      if (!at) return;
                      try {
                          at->collections().removeFromCollections(added, {collectionID});
                      } catch (const Error& error) {
                          self.host_.show(error, std::string(updateFailed));
                          return;
                      }
                      self.membershipChanged(added);
                  }),
                  alive([added, collectionID](CollectionsCoordinator& self) {
                      self.addMembers(added, collectionID);
                  })});
}

// Shared by the first add and its redo. The result tells the caller whether a step may be
// recorded; redo can ignore it, because a store error has already been shown.
bool CollectionsCoordinator::addMembers(const std::vector<std::int64_t>& ids, std::int64_t collectionID) {
    LibraryStore* store = host_.store();
    if (!store) return false;
    try {
        // The time passed is that of this call, so a redo passes a later time than the first add
        // did.
        store->collections().addToCollection(collectionID, ids, currentTimeSeconds());
    } catch (const Error& error) {
        host_.show(error, std::string(updateFailed));
        return false;
    }
    membershipChanged(ids);
    return true;
}

void CollectionsCoordinator::removeFromCollection(const std::vector<std::int64_t>& ids, std::int64_t collectionID) {
    LibraryStore* store = host_.store();
    if (!store) return;
    auto& collections = store->collections();
    // The collection itself is searched first, then its sub-collections, and removal follows the
    // same order.
    std::vector<std::int64_t> searched{collectionID};
    for (const std::int64_t sub : collections.subCollectionIDs(collectionID)) searched.push_back(sub);
    // Keeps which collection held which samples, as undo must put each one back into its own
    // collection and not all into the top one.
    Pairs pairs;
    std::unordered_set<std::int64_t> distinct;
    for (const std::int64_t collection : searched) {
        const auto direct = collections.collectionMembers(collection);
        const std::unordered_set<std::int64_t> members(direct.begin(), direct.end());
        std::vector<std::int64_t> held;
        // Keeps the caller's order and drops repeated ids, which the linear search in held takes
        // care of.
        for (const std::int64_t id : ids)
            if (members.contains(id) && std::find(held.begin(), held.end(), id) == held.end()) held.push_back(id);
        if (held.empty()) continue;
        // A sample held in several collections counts once in the step's name. If collection 4
        // holds sample 1 and its sub-collection 9 holds 1 and 2, there are two pairs with three
        // entries, but the name speaks of 2 samples.
        distinct.insert(held.begin(), held.end());
        pairs.emplace_back(collection, std::move(held));
    }
    if (pairs.empty()) return;
    const std::string name = "Remove " + host_.samplesPhrase(static_cast<std::int64_t>(distinct.size())) + " from " +
                             collectionName(collectionID, "collection");
    // Takes the pairs to record as an argument, so that a removal stopped halfway records only the
    // part that was done.
    const auto recordRemoval = [this, &name](const Pairs& done) {
        host_.record({name, alive([done](CollectionsCoordinator& self) { self.changePairs(done, true); }),
                      alive([done](CollectionsCoordinator& self) { self.changePairs(done, false); })});
    };
    Pairs removed;
    for (const auto& pair : pairs) {
        try {
            collections.removeFromCollections(pair.second, {pair.first});
        } catch (const Error& error) {
            // What was removed before stays removed: its step is recorded
            // first, so the user can take it back.
            if (!removed.empty()) recordRemoval(removed);
            host_.show(error, std::string(updateFailed));
            return;
        }
        // Called after each collection and not once at the end, so the state in memory is right
        // even if a later removal fails.
        membershipChanged(pair.second);
        removed.push_back(pair);
    }
    recordRemoval(pairs);
}

void CollectionsCoordinator::changePairs(const Pairs& pairs, bool adding) {
    LibraryStore* store = host_.store();
    if (!store) return;
    // Each pair on its own: one that fails leaves the others to be done.
    for (const auto& [collection, held] : pairs) {
        try {
            if (adding)
                store->collections().addToCollection(collection, held, currentTimeSeconds());
            else
                store->collections().removeFromCollections(held, {collection});
        } catch (const Error& error) {
            host_.show(error, std::string(updateFailed));
            continue;
        }
        membershipChanged(held);
    }
}

std::vector<SampleRecord> CollectionsCoordinator::librarySamples(
    const std::vector<std::filesystem::path>& files) const {
    const AppServices& services = host_.services();
    // The comparison is strict: a drag that began 59 seconds ago still counts, one of exactly 60
    // does not.
    const bool recent = currentTimeSeconds() - services.recentDragAt < recentDragSeconds;
    return host_.samples().samplesAtDroppedFiles(files, recent ? services.recentDrags : std::vector<std::int64_t>());
}

void CollectionsCoordinator::dropOnCollection(std::int64_t collectionID,
                                              const std::vector<std::filesystem::path>& files) {
    std::vector<std::int64_t> ids;
    for (const auto& record : librarySamples(files)) ids.push_back(record.id);
    // Dropped files that match no library sample are ignored; nothing is imported here.
    if (!ids.empty()) addToCollection(ids, collectionID);
}

// ---- The suggested name -----------------------------------------------------------

void CollectionsCoordinator::suggestCollectionName(const std::optional<std::vector<std::int64_t>>& seed) {
    AppServices& services = host_.services();
    // Cancelling comes before all the early returns, so a call with no seed, or with too small a
    // one, still withdraws the earlier request.
    if (services.collectionNameTask) services.collectionNameTask->cancel();
    if (!seed || seed->size() < static_cast<std::size_t>(CollectionWords::fewestSounds)) return;
    if (!host_.canSuggestNames() || !services.sentenceWriter) return;
    std::vector<CollectionWords::Sound> sounds;
    const SampleTable& table = host_.samples();
    // Only the first soundsShown ids of the seed are described, and ids the table does not know
    // are skipped, so there may be fewer sounds than that.
    const std::size_t shown = std::min(seed->size(), static_cast<std::size_t>(CollectionWords::soundsShown));
    for (std::size_t i = 0; i < shown; ++i)
        if (const SampleRecord* record = table[(*seed)[i]]) sounds.push_back(CollectionWords::soundOf(*record));
    // The count is that of the whole seed, not of the sounds described, so the brief knows the
    // real size of the collection.
    const auto brief = CollectionWords::brief(static_cast<int>(seed->size()), sounds);
    if (!brief) return;
    // The writer and the queue are captured directly, so the background task does not reach
    // through host_, which belongs to the main queue. The language is read here for the same
    // reason.
    SentenceWriter* writer = services.sentenceWriter.get();
    MainQueue& queue = host_.queue();
    // A replaced request may still be answering: it goes on using the writer
    // and then posts to the queue, so the model waits for it before they go.
    if (services.collectionNameTask) host_.holdStoreTask(*services.collectionNameTask);
    services.collectionNameTask = TaskHandle::run(
        [writer, brief = *brief, language = host_.interfaceLanguage(), &queue, life = host_.lifetime(),
         self = this](const TaskHandle& task) {
            std::optional<std::string> name;
            const auto asked = std::chrono::steady_clock::now();
            try {
                name = CollectionWords::suggest(*writer, brief, language, [&task] { return task.isCancelled(); }).name;
            } catch (const std::exception& error) {
                // The writer's boundary: no answer is no suggestion, and the prompt says so.
                Log::goingPast(Log::models(), "No name was suggested for a new collection", error);
            }
            // A cancelled request ends here, neither logged nor posted.
            if (task.isCancelled()) return;
            // How long the prompt waited, the decoder's load included when it was the first request.
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
            Log::models().info((name ? "Suggested the name \"" + *name + "\"" : std::string("Suggested no name")) +
                               " for a new collection of " + std::to_string(brief.count) + " sounds in " +
                               NumberText::fixed(seconds, 1) + " s");
            queue.post([life, self, task, name = std::move(name)] {
                // Cancellation is tested again because a newer request may arrive between the post
                // and this run. The lifetime is tested before self is touched.
                if (!life.lock() || task.isCancelled()) return;
                CollectionsState& state = self->host_.collections();
                if (!state.newCollectionSeed()) return;
                // A refused answer (a copied label, moods alone, "No name") ends the wait as well.
                state.setNewCollectionNameless(!name);
                if (name) state.setNewCollectionSuggestion(name);
            });
        });
}

// ---- Favourites -------------------------------------------------------------------

void CollectionsCoordinator::toggleFavorite(const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return;
    const SampleTable& table = host_.samples();
    // The target becomes true as soon as one known sample is not a favourite. With 1 a favourite,
    // 2 not and 3 unknown, the target is true and only 2 is changed; with 1 and 2 both favourites,
    // the target is false and both change.
    bool favorite = false;
    for (const std::int64_t id : ids)
        if (const SampleRecord* record = table[id]; record && !record->favorite) favorite = true;
    // Holds only samples whose flag differs from the target, so undo can set the opposite value on
    // all of them without disturbing the rest of the selection.
    std::vector<std::int64_t> changed;
    for (const std::int64_t id : ids)
        if (const SampleRecord* record = table[id]; record && record->favorite != favorite) changed.push_back(id);
    if (changed.empty() || !setFavorite(changed, favorite)) return;
    const std::string count = host_.samplesPhrase(static_cast<std::int64_t>(changed.size()));
    host_.record({(favorite ? "Favorite " : "Unfavorite ") + count,
                  alive([changed, favorite](CollectionsCoordinator& self) { self.setFavorite(changed, !favorite); }),
                  alive([changed, favorite](CollectionsCoordinator& self) { self.setFavorite(changed, favorite); })});
}

bool CollectionsCoordinator::setFavorite(const std::vector<std::int64_t>& ids, bool favorite) {
    LibraryStore* store = host_.store();
    if (!store || ids.empty()) return false;
    try {
        // The store is written before the records in memory, so a failed save leaves the flags on
        // screen as they were.
        store->collections().setFavorite(ids, favorite);
    } catch (const Error& error) {
        // The technical detail goes to the log, while the user sees the fixed message.
        Log::storage().error("Could not save favorites: " + technicalDescription(error));
        host_.showFailure(std::string(favoritesFailed));
        return false;
    }
    // The records are changed one by one, then a single edit covers all the ids.
    for (const std::int64_t id : ids)
        host_.mutate(id, [favorite](SampleRecord& record) { record.favorite = favorite; });
    host_.apply(LibraryEdit("", ids, LibraryField::favorite));
    return true;
}

}  // namespace velk
