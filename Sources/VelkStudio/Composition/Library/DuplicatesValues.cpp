/*
 * Keeps the ticks of the duplicates sheet and words its texts. The groups pass through
 * shownGroups, which drops records the lookup does not find. shown starts a fresh round, seed
 * ticks the extras once a result exists, setTicked changes single ids, and takeToHide hands over
 * the ticked ids and empties the set.
 */
#include "VelkStudio/Composition/Library/DuplicatesValues.hpp"

#include <cmath>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/Text/ByteCountText.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Composition/Format.hpp"

namespace velk {

namespace {

// Sample rates past any real file's are taken for a broken header.
constexpr double highestRate = 10'000'000;

}  // namespace

// An empty lookup function finds nothing, so no group survives; a search without a result also
// gives an empty list.
std::vector<DuplicateGroup> DuplicatesSheetState::shownGroups(const DuplicateSearch& search, const Lookup& lookup) {
    std::vector<DuplicateGroup> shown;
    const auto groups = search.groups();
    if (!groups) return shown;
    for (const auto& group : *groups) {
        DuplicateGroup kept{group.id, {}};
        for (const std::int64_t id : group.ids) {
            if (lookup && lookup(id)) kept.ids.push_back(id);
        }
        // A group of three with one unknown record stays with two ids; a pair that loses one has
        // no copy left to show and goes.
        if (kept.ids.size() >= 2) shown.push_back(std::move(kept));
    }
    return shown;
}

DuplicatesSheetState::Content DuplicatesSheetState::content(const DuplicateSearch& search, const Lookup& lookup) {
    if (search.isSearching()) return Content::searching;
    return shownGroups(search, lookup).empty() ? Content::empty : Content::groups;
}

// Clears the ticks and the seeded mark first, since seed does nothing while the mark is set.
// Returns true when there is no result to seed from.
bool DuplicatesSheetState::shown(const DuplicateSearch& search, const Lookup& lookup) {
    toHide_.clear();
    seeded_ = false;
    if (search.groups()) {
        seed(search, lookup);
        return false;
    }
    return true;
}

void DuplicatesSheetState::resultChanged(const DuplicateSearch& search, const Lookup& lookup) {
    seed(search, lookup);
}

void DuplicatesSheetState::seed(const DuplicateSearch& search, const Lookup& lookup) {
    // Once seeded, later result changes leave the set alone, so ticks changed by hand survive
    // until shown runs again.
    if (seeded_ || !search.groups()) return;
    toHide_.clear();
    for (const auto& group : shownGroups(search, lookup)) {
        for (const std::int64_t id : group.extras()) toHide_.insert(id);
    }
    seeded_ = true;
}

void DuplicatesSheetState::setTicked(std::int64_t id, bool ticked) {
    if (ticked) {
        toHide_.insert(id);
    } else {
        toHide_.erase(id);
    }
}

std::vector<std::int64_t> DuplicatesSheetState::takeToHide() {
    std::vector<std::int64_t> ids(toHide_.begin(), toHide_.end());
    // The seeded mark stays set, so a result change after this does not tick the extras again.
    toHide_.clear();
    return ids;
}

std::string DuplicatesSheetState::summary(const DuplicateSearch& search, const Lookup& lookup) {
    if (search.isSearching()) return "Comparing files…";
    if (!search.groups()) return "";
    const auto groups = shownGroups(search, lookup);
    if (groups.empty()) return "No identical files found.";
    std::int64_t extra = 0;
    // One file of each group does not count as extra: groups of 3 and 2 files give 2 + 1 = 3 extra
    // copies.
    for (const auto& group : groups) extra += static_cast<std::int64_t>(group.ids.size()) - 1;
    return Plural::count(static_cast<std::int64_t>(groups.size()), "%lld group", "%lld groups") + ", " +
           Plural::count(extra, "%lld extra copy", "%lld extra copies");
}

std::string DuplicatesSheetState::hideTitle(std::size_t count) {
    return "Hide " + Plural::count(static_cast<std::int64_t>(count), "%lld Copy", "%lld Copies");
}

std::string DuplicatesSheetState::detail(const SampleRecord& record) {
    const double rate = record.sampleRate;
    // The range test also keeps the cast to an integer defined; 44100 becomes "44", the fraction
    // being cut.
    const std::string kilohertz = std::isfinite(rate) && rate >= 0 && rate <= highestRate
                                      ? std::to_string(static_cast<std::int64_t>(std::trunc(rate / 1000)))
                                      : std::string("–");
    std::string text = Format::duration(record.duration) + " · " + kilohertz + " kHz · " + fileSizeText(record.size);
    if (record.useCount >= 1) text += " · " + std::to_string(record.useCount) + "×";
    return text;
}

std::string DuplicatesSheetState::folderLine(const SampleRecord& record) {
    const std::string folder = record.folder();
    return folder.empty() ? "/" : folder;
}

}  // namespace velk
