#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

// One slot of a proposed kit: a category's ranked candidates, or the anchor
// the kit is built around.
struct KitSlot {
    static constexpr std::string_view anchorID = "anchor";

    std::string id;  // "anchor", else the category (empty without one)
    std::optional<std::string> category;
    std::string title;
    std::vector<std::int64_t> candidates;  // best first; the anchor's slot holds only the anchor
    bool isAnchor = false;

    KitSlot() = default;
    // The id and title follow from the category and the anchor flag.
    KitSlot(std::optional<std::string> category, std::vector<std::int64_t> candidates, bool isAnchor);

    bool operator==(const KitSlot&) const = default;
};

// The user's changes to a proposed kit: slots switched to sounds of any
// category, and the sounds ruled out of each slot.
struct KitChoices {
    std::set<std::string, std::less<>> anySoundSlots;
    std::map<std::string, std::set<std::int64_t>, std::less<>> excluded;

    void useAnySound(std::string_view slot) { anySoundSlots.emplace(slot); }
    bool usesAnySound(std::string_view slot) const { return anySoundSlots.contains(slot); }
    void useCategory(std::string_view slot);
    void exclude(std::int64_t sampleID, std::string_view slot);
    // The slot's list (or the any-sound list) without the ruled-out sounds, in order.
    std::vector<std::int64_t> candidates(const KitSlot& slot, const std::vector<std::int64_t>& anySound) const;

    bool operator==(const KitChoices&) const = default;
};

}  // namespace velk
