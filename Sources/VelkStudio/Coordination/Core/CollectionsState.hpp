#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Library/Collections/CollectionCoverEdit.hpp"
#include "VelkCore/Features/Library/Collections/SamplePackRun.hpp"
#include "VelkCore/Model/Records/CollectionRecord.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Support/DataStructures/IDSet.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

struct CoverImage;

// Collections and their sheets, bound to the library inputs whose selected
// collection it reads: the records, the selected collection's members, the
// cover change and the sample-pack run with their tokens, and the
// new-collection prompt. Made with no records and no callback; written only
// by the collection actions and views, on the main queue.
class CollectionsState {
public:
    // The sample ids a collection about to be created starts with; none
    // while no new collection is proposed.
    using Seed = std::optional<std::vector<std::int64_t>>;
    // A collection cover already drawn; it counts only while `updated`
    // equals the collection's cover update time.
    struct CachedCoverThumbnail {
        double updated = 0;
        std::shared_ptr<const CoverImage> image;
    };
    using CoverThumbnails = std::map<std::int64_t, CachedCoverThumbnail>;
    using SeedChanged = std::function<void(const Seed&)>;

    explicit CollectionsState(LibraryState& library) : library_(library) {}

    LibraryState& library() const { return library_; }

    // The library's collections, as the collections coordination loads them.
    const std::vector<CollectionRecord>& records() const { return records_.get(); }
    // Observers are told only when the records differ.
    void setRecords(std::vector<CollectionRecord> records) { records_.set(std::move(records)); }
    // One change in place, told once.
    template <class F>
    decltype(auto) modifyRecords(F&& change) {
        return records_.modify(std::forward<F>(change));
    }
    // The records as a tree, one level deep.
    std::vector<CollectionNode> tree() const { return CollectionNode::tree(records()); }
    // The record with that id; none when it is not loaded.
    std::optional<CollectionRecord> collection(std::int64_t id) const {
        for (const auto& record : records())
            if (record.id == id) return record;
        return std::nullopt;
    }
    std::int64_t subCollectionCount(std::int64_t id) const;
    // Collections nest one level deep: one with sub-collections stays on top.
    bool canNest(std::int64_t id) const { return subCollectionCount(id) == 0; }
    // The collection the library list shows; none when none is chosen.
    std::optional<std::int64_t> selectionValue() const { return library_.collectionSelectionValue(); }

    // The samples of the selected collection and its direct sub-collections;
    // every assignment notifies, equal or not.
    const IDSet& members() const { return members_.get(); }
    void setMembers(IDSet members) { members_.set(std::move(members)); }
    template <class F>
    decltype(auto) modifyMembers(F&& change) {
        return members_.modify(std::forward<F>(change));
    }

    // ---- The cover change: each changing call notifies, even when refused --
    const CollectionCoverEdit& coverEdit() const { return coverEdit_.get(); }
    // A new edit with a new token, superseding any other; returns the token.
    int pickCover(std::int64_t collectionID);
    bool coverPrepared(int token);
    bool coverSaved(int token);
    bool coverFailed(const std::string& message, int token);
    std::optional<int> coverToken() const { return coverEdit().currentToken(); }
    std::optional<std::string> coverFailureMessage() const { return coverEdit().failureMessage(); }
    // The edit's collection while preparing, saving or failed.
    std::optional<std::int64_t> coverFailureCollectionID() const { return coverEdit().collectionID(); }
    std::optional<std::int64_t> busyCoverCollectionID() const { return coverEdit().busyCollectionID(); }

    const Seed& newCollectionSeed() const { return newCollectionSeed_.get(); }
    // An equal seed does nothing; another is stored, the suggestion made for
    // the old one is dropped, and the callback is told.
    void setNewCollectionSeed(Seed seed) {
        if (!newCollectionSeed_.set(std::move(seed))) return;
        newCollectionSuggestion_.set(std::nullopt);
        newCollectionNameless_.set(false);
        if (seedChanged_) seedChanged_(newCollectionSeed_.untracked());
    }
    // The single callback told of a new seed.
    void onNewCollectionSeedChanged(SeedChanged callback) { seedChanged_ = std::move(callback); }

    // ---- Root sheets and the new-collection prompt --------------------------
    // The collection whose description sheet is up; none: no sheet.
    const std::optional<CollectionRecord>& descriptionTarget() const { return descriptionTarget_.get(); }
    void setDescriptionTarget(std::optional<CollectionRecord> target) { descriptionTarget_.set(std::move(target)); }
    // An open sheet of that collection takes its fresh record (closes when gone).
    void refreshDescriptionTarget(std::int64_t collectionID);
    // The record's description becomes the text as the store keeps it
    // (CollectionDescription::cleaned); an unknown id changes nothing.
    void replaceDescription(const std::optional<std::string>& text, std::int64_t collectionID);
    // The collection whose sample-pack sheet is up; none: no sheet.
    const std::optional<std::int64_t>& samplePackTarget() const { return samplePackTarget_.get(); }
    void setSamplePackTarget(std::optional<std::int64_t> id) { samplePackTarget_.set(id); }
    template <class F>
    decltype(auto) modifySamplePackTarget(F&& change) {
        return samplePackTarget_.modify(std::forward<F>(change));
    }
    // Opens the pack sheet unless a run is exporting or canceling. A run that
    // finished or failed is dismissed first: its result belongs to the sheet
    // that started it, not to the next collection's.
    void openSamplePack(std::int64_t collectionID);
    const SamplePackRun& samplePackRun() const { return samplePackRun_.get(); }
    void setSamplePackRun(SamplePackRun run) { samplePackRun_.set(std::move(run)); }
    template <class F>
    decltype(auto) updateSamplePackRun(F&& change) {
        return samplePackRun_.modify(std::forward<F>(change));
    }
    // Starts an export of `total` items; returns its token.
    std::int64_t beginSamplePack(std::int64_t total) {
        return samplePackRun_.modify([total](SamplePackRun& run) { return run.begin(total); });
    }
    // The parent of the sub-collection being named; none for a top-level one.
    const std::optional<std::int64_t>& newCollectionParent() const { return newCollectionParent_.get(); }
    void setNewCollectionParent(std::optional<std::int64_t> id) { newCollectionParent_.set(id); }
    // A suggested name for the new collection, arriving after the prompt opened.
    const std::optional<std::string>& newCollectionSuggestion() const { return newCollectionSuggestion_.get(); }
    void setNewCollectionSuggestion(std::optional<std::string> name) { newCollectionSuggestion_.set(std::move(name)); }
    // The language model answered for the seed but gave no name it could keep.
    bool newCollectionNameless() const { return newCollectionNameless_.get(); }
    void setNewCollectionNameless(bool nameless) { newCollectionNameless_.set(nameless); }
    // The covers drawn so far, by collection (every assignment notifies).
    const CoverThumbnails& coverThumbnails() const { return coverThumbnails_.get(); }
    void setCoverThumbnails(CoverThumbnails thumbnails) { coverThumbnails_.set(std::move(thumbnails)); }

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const {
        return {{"records", &records_},
                {"coverEdit", &coverEdit_},
                {"samplePackRun", &samplePackRun_},
                {"members", &members_},
                {"newCollectionSeed", &newCollectionSeed_},
                {"descriptionTarget", &descriptionTarget_},
                {"samplePackTarget", &samplePackTarget_},
                {"newCollectionParent", &newCollectionParent_},
                {"newCollectionSuggestion", &newCollectionSuggestion_},
                {"newCollectionNameless", &newCollectionNameless_},
                {"coverThumbnails", &coverThumbnails_}};
    }

private:
    LibraryState& library_;
    Observed<std::vector<CollectionRecord>> records_;
    Observed<CollectionCoverEdit> coverEdit_;
    Observed<SamplePackRun> samplePackRun_;
    Observed<IDSet, Notify::always> members_{IDSet(0)};
    Observed<Seed> newCollectionSeed_;
    SeedChanged seedChanged_;
    Observed<std::optional<CollectionRecord>> descriptionTarget_;
    Observed<std::optional<std::int64_t>> samplePackTarget_;
    Observed<std::optional<std::int64_t>> newCollectionParent_;
    Observed<std::optional<std::string>> newCollectionSuggestion_;
    Observed<bool> newCollectionNameless_;
    Observed<CoverThumbnails, Notify::always> coverThumbnails_;
};

}  // namespace velk
