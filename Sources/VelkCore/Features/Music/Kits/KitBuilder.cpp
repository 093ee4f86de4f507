#include "VelkCore/Features/Music/Kits/KitBuilder.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include <tbb/parallel_for.h>

#include "VelkCore/Features/Search/VectorIndex.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Support/DataStructures/TopK.hpp"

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

// The category a sample counts under, without copying it.
const std::optional<std::string>& kitCategoryOf(const SampleRecord& sample) {
    if (sample.categoryManual) return sample.categoryManual;
    if (sample.resolvedCategory) return sample.resolvedCategory;
    return sample.category;
}

constexpr std::size_t kitChunkSamples = 2048;
constexpr std::size_t kitPrefetchAhead = 8;

// A record is far larger than what a kit reads of it, so the fields it
// reads sit in different cache lines: ask for them a few records ahead.
void prefetchKitFields(const SampleRecord& sample) {
    __builtin_prefetch(&sample.id);
    __builtin_prefetch(&sample.status);
    __builtin_prefetch(&sample.loudnessDB);
    __builtin_prefetch(&sample.isLoop);
    __builtin_prefetch(&sample.category);
    __builtin_prefetch(&sample.categoryManual);
    __builtin_prefetch(&sample.resolvedCategory);
    __builtin_prefetch(&sample.hidden);
}
constexpr std::int16_t noKitBucket = -1;

// Neighbouring samples mostly share a few folders. A path's folder
// follows from the part before its last "/" whenever a name follows
// that "/", so a bonus is worked out once per such part while it stays
// among the last few seen.
struct FolderMemo {
    static constexpr std::size_t size = 8;
    std::array<std::string_view, size> befores{};
    std::array<float, size> bonuses{};
    std::size_t used = 0;
    std::size_t next = 0;
};

// The best usable samples of each bucket (one per wanted category, or one
// for any sound), each sample scored once. Samples without a row in the
// index are left out: they would only ever be dropped from a slot's list.
// The collection is scored in parallel chunks, as the index scores its rows,
// each chunk keeping its own best per bucket.
class KitPool {
public:
    // Bucket k holds the samples of *wanted[k] (none for a null entry);
    // with no wanted categories, one bucket holds every usable sample.
    KitPool(const SampleRecord& anchor, const std::vector<SampleRecord>& samples, const VectorIndex& index,
            std::int64_t anchorRow, const std::vector<const std::string*>& wanted, std::int64_t perSlot)
        : anchor_(anchor),
          anchorFolder_(SampleRecord::folderFor(anchor.relPath)),
          anchorTop_(topFolder(anchorFolder_)),
          wanted_(wanted),
          best_(std::max<std::size_t>(wanted.size(), 1)) {
        if (perSlot <= 0) return;
        const std::vector<float> cosines = index.scores(index.vector(anchorRow));
        const std::size_t chunks = (samples.size() + kitChunkSamples - 1) / kitChunkSamples;
        std::vector<std::vector<std::vector<KitCandidate>>> chunkBest(chunks);
        tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t chunk) {
            auto found = usableIn(samples, chunk, index, cosines);
            auto& best = chunkBest[chunk];
            best.resize(best_.size());
            FolderMemo memo;
            for (std::size_t bucket = 0; bucket < best_.size(); ++bucket)
                best[bucket] = bestOf(found[bucket], samples, perSlot, memo);
        });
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
    std::int16_t bucketFor(const SampleRecord& sample) const {
        if (wanted_.empty()) return 0;
        const auto& category = kitCategoryOf(sample);
        if (!category) return noKitBucket;
        for (std::size_t k = 0; k < wanted_.size(); ++k)
            if (wanted_[k] && *wanted_[k] == *category) return static_cast<std::int16_t>(k);
        return noKitBucket;
    }

    // The best `perSlot` of one chunk's bucket, from scores without the
    // folder bonus. The bonus needs the sample's path, a cold read, so it is
    // worked out only for samples that could still make the list with the
    // largest bonus: the full scores of the best without it bound the rest.
    std::vector<KitCandidate> bestOf(const std::vector<KitCandidate>& partial, const std::vector<SampleRecord>& samples,
                                     std::int64_t perSlot, FolderMemo& memo) const {
        const auto fullScore = [&](const KitCandidate& c) {
            return KitCandidate{c.id, c.score + folderBonus(samples[c.order], memo), c.order};
        };
        float floor = -std::numeric_limits<float>::infinity();
        if (partial.size() > static_cast<std::size_t>(perSlot)) {
            floor = std::numeric_limits<float>::infinity();
            for (const auto& c : TopK::select(partial, perSlot, [](const KitCandidate& k) { return k.score; }))
                floor = std::min(floor, fullScore(c).score);
        }
        std::vector<KitCandidate> scored;
        for (const auto& c : partial)
            if (!(c.score + sameFolderBonus < floor)) scored.push_back(fullScore(c));
        return TopK::select(scored, perSlot, [](const KitCandidate& c) { return c.score; });
    }

    // Per bucket, the usable samples of one chunk of the collection, scored
    // by sound and loudness.
    std::vector<std::vector<KitCandidate>> usableIn(const std::vector<SampleRecord>& samples, std::size_t chunk,
                                                    const VectorIndex& index, const std::vector<float>& cosines) const {
        std::vector<std::vector<KitCandidate>> found(best_.size());
        const std::size_t end = std::min(samples.size(), (chunk + 1) * kitChunkSamples);
        for (std::size_t i = chunk * kitChunkSamples; i < end; ++i) {
            const SampleRecord& sample = samples[i];
            if (i + kitPrefetchAhead < end) prefetchKitFields(samples[i + kitPrefetchAhead]);
            const std::int16_t bucket = bucketFor(sample);
            if (bucket == noKitBucket || sample.hidden || sample.status != SampleStatus::ok || sample.isLoop == true ||
                sample.id == anchor_.id)
                continue;
            const std::int64_t row = index.rowMap().rowOf(sample.id);
            if (row < 0 || static_cast<std::size_t>(row) >= cosines.size()) continue;
            const float cosine = cosines[static_cast<std::size_t>(row)];
            found[static_cast<std::size_t>(bucket)].push_back(KitCandidate{
                sample.id, cosineWeight * std::max(cosine, 0.0f) + loudnessWeight * loudnessCloseness(sample), i});
        }
        return found;
    }

    float loudnessCloseness(const SampleRecord& sample) const {
        if (!anchor_.loudnessDB || !sample.loudnessDB) return 0.5f;
        return static_cast<float>(1 - std::min(std::fabs(*sample.loudnessDB - *anchor_.loudnessDB) / loudnessSpanDB, 1.0));
    }

    float folderBonus(const SampleRecord& sample, FolderMemo& memo) const {
        if (sample.rootID != anchor_.rootID) return 0;
        const std::string_view path = sample.relPath;
        const std::size_t slash = path.rfind('/');
        const bool named = slash != std::string_view::npos && slash + 1 < path.size();
        const std::string_view before = named ? path.substr(0, slash) : std::string_view();
        if (named)
            for (std::size_t k = 0; k < memo.used; ++k)
                if (memo.befores[k] == before) return memo.bonuses[k];
        std::string scratch;
        const std::string_view folder = SampleRecord::folderViewFor(path, scratch);
        float bonus = 0;
        if (folder == anchorFolder_) bonus = sameFolderBonus;
        else if (!anchorTop_.empty() && topFolder(folder) == anchorTop_) bonus = sameTopFolderBonus;
        if (named) {
            memo.befores[memo.next] = before;
            memo.bonuses[memo.next] = bonus;
            memo.next = (memo.next + 1) % FolderMemo::size;
            memo.used = std::max(memo.used, memo.next == 0 ? FolderMemo::size : memo.next);
        }
        return bonus;
    }

    const SampleRecord& anchor_;
    std::string anchorFolder_;
    std::string_view anchorTop_;  // within anchorFolder_
    const std::vector<const std::string*>& wanted_;
    std::vector<std::vector<KitCandidate>> best_;
};

}  // namespace

const std::vector<std::string>& defaultCategories() {
    static const std::vector<std::string> categories = {"Kick", "Snare", "Clap", "Hi-hat", "Cymbal", "Tom", "Percussion"};
    return categories;
}

std::vector<KitSlot> suggest(const SampleRecord& anchor, const std::vector<SampleRecord>& samples,
                             const VectorIndex& index, const std::vector<std::string>& categories,
                             std::int64_t perSlot) {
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

std::vector<std::int64_t> anySoundCandidates(const SampleRecord& anchor, const std::vector<SampleRecord>& samples,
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
