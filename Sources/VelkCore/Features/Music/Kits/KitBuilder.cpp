#include "VelkCore/Features/Music/Kits/KitBuilder.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <tbb/parallel_for.h>

#include "VelkCore/Features/Music/Kits/KitSamples.hpp"
#include "VelkCore/Features/Search/VectorIndex.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Support/DataStructures/TopK.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"

namespace velk {

KitSlot::KitSlot(std::optional<std::string> category, std::vector<std::int64_t> candidates, bool isAnchor)
    : id(isAnchor ? std::string(anchorID) : category.value_or("")),
      category(std::move(category)),
      title(this->category ? SoundCategories::displayName(*this->category) : "Anchor"),
      candidates(std::move(candidates)),
      isAnchor(isAnchor) {}

void KitChoices::useCategory(std::string_view slot) {
    if (const auto found = anySoundSlots.find(slot); found != anySoundSlots.end()) anySoundSlots.erase(found);
}

void KitChoices::exclude(std::int64_t sampleID, std::string_view slot) {
    auto found = excluded.find(slot);
    if (found == excluded.end()) found = excluded.emplace(std::string(slot), std::set<std::int64_t>{}).first;
    found->second.insert(sampleID);
}

std::vector<std::int64_t> KitChoices::candidates(const KitSlot& slot, const std::vector<std::int64_t>& anySound) const {
    std::vector<std::int64_t> out = usesAnySound(slot.id) ? anySound : slot.candidates;
    if (const auto found = excluded.find(slot.id); found != excluded.end())
        std::erase_if(out, [&](std::int64_t id) { return found->second.contains(id); });
    return out;
}

namespace KitBuilder {
namespace {

// A sample that may join the kit, with its score against the anchor and its
// place in the collection (ties keep the collection's order).
struct KitCandidate {
    std::int64_t id;
    float score;
    std::size_t order;
};

bool kitCandidateIsBetter(const KitCandidate& a, const KitCandidate& b) {
    return a.score > b.score || (a.score == b.score && a.order < b.order);
}

constexpr std::size_t kitChunkSamples = 2048;
constexpr std::int16_t noKitBucket = -1;

// The best usable samples of each bucket (one per wanted category, or one
// for any sound), each sample scored once. Samples without a row in the
// index are left out: they would only ever be dropped from a slot's list.
// The collection is scored in parallel chunks, as the index scores its rows,
// each chunk keeping its own best per bucket. Everything a sample's score
// needs is in its compact row, the folder bonus included.
class KitPool {
public:
    // Bucket k holds the samples of *wanted[k] (none for a null entry);
    // with no wanted categories, one bucket holds every usable sample.
    KitPool(const SampleRecord& anchor, const KitSamples& samples, const VectorIndex& index, std::int64_t anchorRow,
            const std::vector<const std::string*>& wanted, std::int64_t perSlot)
        : anchor_(anchor), best_(std::max<std::size_t>(wanted.size(), 1)) {
        if (perSlot <= 0) return;
        const std::string folder = SampleRecord::folderFor(anchor.relPath);
        const std::string_view top = topFolder(folder);
        anchorFolder_ = samples.folderCode(anchor.rootID, folder);
        anchorTop_ = top.empty() ? KitSamples::noFolder : samples.topCode(anchor.rootID, top);
        // Bucket by category code; code 0 (no category) only counts for any sound.
        bucketOfCode_.assign(samples.categoryNames().size() + 1, wanted.empty() ? 0 : noKitBucket);
        for (std::size_t k = 0; k < wanted.size(); ++k) {
            if (!wanted[k]) continue;
            const std::int32_t code = samples.categoryCode(*wanted[k]);
            if (code != 0 && bucketOfCode_[static_cast<std::size_t>(code)] == noKitBucket)
                bucketOfCode_[static_cast<std::size_t>(code)] = static_cast<std::int16_t>(k);
        }
        const std::vector<float> cosines = index.scores(index.vector(anchorRow));
        const auto& rows = samples.rows();
        const std::size_t chunks = (rows.size() + kitChunkSamples - 1) / kitChunkSamples;
        std::vector<std::vector<std::vector<KitCandidate>>> chunkBest(chunks);
        tbb::parallel_for(std::size_t{0}, chunks, HandOff::spread([&](std::size_t chunk) {
            auto found = usableIn(rows, chunk, index, cosines);
            auto& best = chunkBest[chunk];
            best.resize(best_.size());
            for (std::size_t bucket = 0; bucket < best_.size(); ++bucket)
                best[bucket] = TopK::select(found[bucket], perSlot, [](const KitCandidate& c) { return c.score; });
        }));
        for (std::size_t bucket = 0; bucket < best_.size(); ++bucket) {
            std::vector<KitCandidate> merged;
            for (const auto& found : chunkBest) merged.insert(merged.end(), found[bucket].begin(), found[bucket].end());
            best_[bucket] = TopK::selectBetter(merged, perSlot, kitCandidateIsBetter);
        }
    }

    // The best of one bucket, highest score first, ties in the collection's order.
    std::vector<std::int64_t> best(std::size_t bucket) const {
        std::vector<std::int64_t> ids;
        ids.reserve(best_[bucket].size());
        for (const auto& c : best_[bucket]) ids.push_back(c.id);
        return ids;
    }

private:
    // Per bucket, the usable samples of one chunk of the collection, scored
    // by sound, loudness and folder.
    std::vector<std::vector<KitCandidate>> usableIn(const std::vector<KitSamples::Row>& rows, std::size_t chunk,
                                                    const VectorIndex& index, const std::vector<float>& cosines) const {
        std::vector<std::vector<KitCandidate>> found(best_.size());
        const std::size_t end = std::min(rows.size(), (chunk + 1) * kitChunkSamples);
        for (std::size_t i = chunk * kitChunkSamples; i < end; ++i) {
            const KitSamples::Row& sample = rows[i];
            const std::int16_t bucket = bucketOfCode_[static_cast<std::size_t>(sample.category)];
            if (bucket == noKitBucket || !sample.offerable || sample.id == anchor_.id) continue;
            const std::int64_t row = index.rowMap().rowOf(sample.id);
            if (row < 0 || static_cast<std::size_t>(row) >= cosines.size()) continue;
            const float cosine = cosines[static_cast<std::size_t>(row)];
            const float soundAndLoudness =
                cosineWeight * std::max(cosine, 0.0f) + loudnessWeight * loudnessCloseness(sample);
            found[static_cast<std::size_t>(bucket)].push_back(
                KitCandidate{sample.id, soundAndLoudness + folderBonus(sample), i});
        }
        return found;
    }

    float loudnessCloseness(const KitSamples::Row& sample) const {
        if (!anchor_.loudnessDB || !sample.hasLoudness) return 0.5f;
        return static_cast<float>(1 - std::min(std::fabs(sample.loudnessDB - *anchor_.loudnessDB) / loudnessSpanDB, 1.0));
    }

    // Codes are per added folder, so equal codes mean the anchor's added folder too.
    float folderBonus(const KitSamples::Row& sample) const {
        if (sample.folder == anchorFolder_) return sameFolderBonus;
        if (sample.top == anchorTop_) return sameTopFolderBonus;
        return 0;
    }

    const SampleRecord& anchor_;
    std::int32_t anchorFolder_ = KitSamples::noFolder;
    std::int32_t anchorTop_ = KitSamples::noFolder;  // none when the anchor sits at the top
    std::vector<std::int16_t> bucketOfCode_;
    std::vector<std::vector<KitCandidate>> best_;
};

}  // namespace

const std::vector<std::string>& defaultCategories() {
    static const std::vector<std::string> categories = {"Kick", "Snare", "Clap", "Hi-hat", "Cymbal", "Tom", "Percussion"};
    return categories;
}

std::vector<KitSlot> suggest(const SampleRecord& anchor, SampleRecordsView samples,
                             const VectorIndex& index, const std::vector<std::string>& categories,
                             std::int64_t perSlot) {
    return suggest(anchor, KitSamples(samples), index, categories, perSlot);
}

std::vector<KitSlot> suggest(const SampleRecord& anchor, const KitSamples& samples, const VectorIndex& index,
                             const std::vector<std::string>& categories, std::int64_t perSlot) {
    const auto row = index.row(anchor.id);
    if (!row) return {};
    const std::optional<std::string> anchorCategory = anchor.effectiveCategory();
    // A repeated category shares its first place's bucket; the anchor's own
    // category needs none, its slot being the anchor's.
    std::vector<const std::string*> wanted;
    for (const auto& category : categories) {
        const bool repeated = std::find(categories.data(), &category, category) != &category;
        wanted.push_back(repeated || category == anchorCategory ? nullptr : &category);
    }
    const KitPool pool(anchor, samples, index, *row, wanted, perSlot);
    std::vector<KitSlot> slots;
    slots.reserve(categories.size() + 1);
    bool anchorPlaced = false;
    for (std::size_t k = 0; k < categories.size(); ++k) {
        if (anchorCategory == categories[k]) {
            slots.emplace_back(categories[k], std::vector<std::int64_t>{anchor.id}, true);
            anchorPlaced = true;
        } else {
            const auto first = std::find(categories.begin(), categories.end(), categories[k]) - categories.begin();
            slots.emplace_back(categories[k], pool.best(static_cast<std::size_t>(first)), false);
        }
    }
    if (!anchorPlaced) slots.insert(slots.begin(), KitSlot(anchorCategory, {anchor.id}, true));
    return slots;
}

std::vector<std::int64_t> anySoundCandidates(const SampleRecord& anchor, SampleRecordsView samples,
                                             const VectorIndex& index, std::int64_t perSlot) {
    return anySoundCandidates(anchor, KitSamples(samples), index, perSlot);
}

std::vector<std::int64_t> anySoundCandidates(const SampleRecord& anchor, const KitSamples& samples,
                                             const VectorIndex& index, std::int64_t perSlot) {
    const auto row = index.row(anchor.id);
    if (!row) return {};
    return KitPool(anchor, samples, index, *row, std::vector<const std::string*>{}, perSlot).best(0);
}

std::string_view topFolder(std::string_view folder) {
    while (!folder.empty()) {
        const auto slash = folder.find('/');
        const std::string_view first = folder.substr(0, slash);
        if (!first.empty()) return first;
        if (slash == std::string_view::npos) break;
        folder.remove_prefix(slash + 1);
    }
    return {};
}

}  // namespace KitBuilder

}  // namespace velk
