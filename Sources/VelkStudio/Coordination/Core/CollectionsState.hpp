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

#include "VelkCore/Model/Records/CollectionRecord.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

struct CoverImage;

// Collections and their sheets, bound to the library inputs whose selected
// collection it reads. The collections coordination adds the records, the
// tree and the members; made with no records and no callback.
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
    // The records as a tree, one level deep.
    std::vector<CollectionNode> tree() const { return CollectionNode::tree(records()); }
    // The record with that id; none when it is not loaded.
    std::optional<CollectionRecord> collection(std::int64_t id) const {
        for (const auto& record : records())
            if (record.id == id) return record;
        return std::nullopt;
    }
    // The collection the library list shows; none when none is chosen.
    std::optional<std::int64_t> selectionValue() const { return library_.collectionSelectionValue(); }

    const Seed& newCollectionSeed() const { return newCollectionSeed_.get(); }
    // An equal seed does nothing; another is stored and handed to the callback.
    void setNewCollectionSeed(Seed seed) {
        if (!newCollectionSeed_.set(std::move(seed))) return;
        if (seedChanged_) seedChanged_(newCollectionSeed_.untracked());
    }
    // The single callback told of a new seed.
    void onNewCollectionSeedChanged(SeedChanged callback) { seedChanged_ = std::move(callback); }

    // ---- Root sheets and the new-collection prompt --------------------------
    // The collection whose description sheet is up; none: no sheet.
    const std::optional<CollectionRecord>& descriptionTarget() const { return descriptionTarget_.get(); }
    void setDescriptionTarget(std::optional<CollectionRecord> target) { descriptionTarget_.set(std::move(target)); }
    // The collection whose sample-pack sheet is up; none: no sheet.
    const std::optional<std::int64_t>& samplePackTarget() const { return samplePackTarget_.get(); }
    void setSamplePackTarget(std::optional<std::int64_t> id) { samplePackTarget_.set(id); }
    // The parent of the sub-collection being named; none for a top-level one.
    const std::optional<std::int64_t>& newCollectionParent() const { return newCollectionParent_.get(); }
    void setNewCollectionParent(std::optional<std::int64_t> id) { newCollectionParent_.set(id); }
    // A suggested name for the new collection, arriving after the prompt opened.
    const std::optional<std::string>& newCollectionSuggestion() const { return newCollectionSuggestion_.get(); }
    void setNewCollectionSuggestion(std::optional<std::string> name) { newCollectionSuggestion_.set(std::move(name)); }
    // The covers drawn so far, by collection (every assignment notifies).
    const CoverThumbnails& coverThumbnails() const { return coverThumbnails_.get(); }
    void setCoverThumbnails(CoverThumbnails thumbnails) { coverThumbnails_.set(std::move(thumbnails)); }

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const {
        return {{"records", &records_},
                {"newCollectionSeed", &newCollectionSeed_},
                {"descriptionTarget", &descriptionTarget_},
                {"samplePackTarget", &samplePackTarget_},
                {"newCollectionParent", &newCollectionParent_},
                {"newCollectionSuggestion", &newCollectionSuggestion_},
                {"coverThumbnails", &coverThumbnails_}};
    }

private:
    LibraryState& library_;
    Observed<std::vector<CollectionRecord>> records_;
    Observed<Seed> newCollectionSeed_;
    SeedChanged seedChanged_;
    Observed<std::optional<CollectionRecord>> descriptionTarget_;
    Observed<std::optional<std::int64_t>> samplePackTarget_;
    Observed<std::optional<std::int64_t>> newCollectionParent_;
    Observed<std::optional<std::string>> newCollectionSuggestion_;
    Observed<CoverThumbnails, Notify::always> coverThumbnails_;
};

}  // namespace velk
