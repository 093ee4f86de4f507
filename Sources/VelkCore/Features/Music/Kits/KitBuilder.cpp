#include "VelkCore/Features/Music/Kits/KitBuilder.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "VelkCore/Features/Search/VectorIndex.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Support/DataStructures/TopK.hpp"
#include "VelkCore/Support/Text/StringMap.hpp"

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

// A sample that may join the kit, with its score against the anchor.
struct KitCandidate {
    std::int64_t id;
    float score;
};

// The category a sample counts under, without copying it.
const std::optional<std::string>& kitCategoryOf(const SampleRecord& sample) {
    if (sample.categoryManual) return sample.categoryManual;
    if (sample.resolvedCategory) return sample.resolvedCategory;
    return sample.category;
}

// Every sample the kit may use, in the collection's order, scored once;
// samples without a row in the index are left out (they would only ever be
// dropped from a slot's list).
class KitPool {
public:
    KitPool(const SampleRecord& anchor, const std::vector<SampleRecord>& samples, const VectorIndex& index,
            std::int64_t anchorRow)
        : anchor_(anchor),
          anchorFolder_(SampleRecord::folderFor(anchor.relPath)),
          anchorTop_(topFolder(anchorFolder_)) {
        const std::vector<float> cosines = index.scores(index.vector(anchorRow));
        const IDRowMap& rows = index.rowMap();
        for (const SampleRecord& sample : samples) {
            if (sample.hidden || sample.status != SampleStatus::ok || sample.isLoop == true || sample.id == anchor.id)
                continue;
            const std::int64_t row = rows.rowOf(sample.id);
            if (row < 0 || static_cast<std::size_t>(row) >= cosines.size()) continue;
            const KitCandidate scored{sample.id, score(sample, cosines[static_cast<std::size_t>(row)])};
            all_.push_back(scored);
            if (const auto& category = kitCategoryOf(sample)) byCategory_[*category].push_back(scored);
        }
    }

    std::vector<std::int64_t> best(const std::optional<std::string>& category, std::int64_t perSlot) const {
        if (!category) return bestOf(all_, perSlot);
        const auto found = byCategory_.find(*category);
        return found == byCategory_.end() ? std::vector<std::int64_t>{} : bestOf(found->second, perSlot);
    }

private:
    static std::vector<std::int64_t> bestOf(const std::vector<KitCandidate>& pool, std::int64_t perSlot) {
        const auto kept = TopK::select(pool, perSlot, [](const KitCandidate& c) { return c.score; });
        std::vector<std::int64_t> ids;
        ids.reserve(kept.size());
        for (const auto& c : kept) ids.push_back(c.id);
        return ids;
    }

    float score(const SampleRecord& sample, float cosine) const {
        float loudness = 0.5f;
        if (anchor_.loudnessDB && sample.loudnessDB)
            loudness = static_cast<float>(1 - std::min(std::fabs(*sample.loudnessDB - *anchor_.loudnessDB) / loudnessSpanDB, 1.0));
        return cosineWeight * std::max(cosine, 0.0f) + loudnessWeight * loudness + folderBonus(sample);
    }

    float folderBonus(const SampleRecord& sample) const {
        if (sample.rootID != anchor_.rootID) return 0;
        const std::string folder = SampleRecord::folderFor(sample.relPath);
        if (folder == anchorFolder_) return sameFolderBonus;
        if (!anchorTop_.empty() && topFolder(folder) == anchorTop_) return sameTopFolderBonus;
        return 0;
    }

    const SampleRecord& anchor_;
    std::string anchorFolder_;
    std::string_view anchorTop_;  // within anchorFolder_
    std::vector<KitCandidate> all_;
    StringMap<std::vector<KitCandidate>> byCategory_;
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
    const KitPool pool(anchor, samples, index, *row);
    const std::optional<std::string> anchorCategory = anchor.effectiveCategory();
    std::vector<KitSlot> slots;
    slots.reserve(categories.size() + 1);
    bool anchorPlaced = false;
    for (const auto& category : categories) {
        if (anchorCategory == category) {
            slots.emplace_back(category, std::vector<std::int64_t>{anchor.id}, true);
            anchorPlaced = true;
        } else {
            slots.emplace_back(category, pool.best(category, perSlot), false);
        }
    }
    if (!anchorPlaced) slots.insert(slots.begin(), KitSlot(anchorCategory, {anchor.id}, true));
    return slots;
}

std::vector<std::int64_t> anySoundCandidates(const SampleRecord& anchor, const std::vector<SampleRecord>& samples,
                                             const VectorIndex& index, std::int64_t perSlot) {
    const auto row = index.row(anchor.id);
    if (!row) return {};
    return KitPool(anchor, samples, index, *row).best(std::nullopt, perSlot);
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
