// Display names and display order of categories and moods. The order is
// localized (file-browser order of the display names), so it is computed once
// in the locale current at first use and kept for the run.
#include <algorithm>
#include <climits>

#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/Support/Text/LocalizedCompare.hpp"

namespace velk {

namespace {

// English is the application's language: every display text is its name.
// A translation would replace the value here, keyed by the stored name.
StringMap<std::string> untranslated(const std::vector<std::string>& names) {
    StringMap<std::string> map;
    for (const auto& name : names) map.emplace(name, name);
    return map;
}

// A name missing from the table is its own display text, so labels from outside the vocabulary
// still show.
std::string lookUp(const StringMap<std::string>& table, std::string_view name) {
    auto found = table.find(name);
    return found == table.end() ? std::string(name) : found->second;
}

// Two capital letters in base 26, so plain text comparison follows the rank: 0 gives AA, 27 gives
// BB. Ranks must stay within 0 to 675 (ZZ); beyond that the first character leaves the alphabet.
std::string rankCode(int rank) {
    return {static_cast<char>('A' + rank / 26), static_cast<char>('A' + rank % 26)};
}

}  // namespace

namespace SoundCategories {

const StringMap<std::string>& displayNames() {
    static const StringMap<std::string> table = untranslated(names());
    return table;
}

std::string displayName(std::string_view name) { return lookUp(displayNames(), name); }

// If two different names compare equal under the localized rule, the plain comparison decides, so
// only identical names tie. NameSet relies on this to find duplicates at its insertion point.
bool displayIsBefore(std::string_view a, std::string_view b) {
    int order = localizedStandardCompare(displayName(a), displayName(b));
    if (order != 0) return order < 0;
    return a < b;
}

const std::vector<std::string>& displayOrder() {
    static const std::vector<std::string> order = [] {
        std::vector<std::string> rest;
        for (const auto& name : names()) {
            if (name != fieldRecording) rest.push_back(name);
        }
        std::stable_sort(rest.begin(), rest.end(),
                         [](const std::string& a, const std::string& b) { return displayIsBefore(a, b); });
        // Goes in after the sort, so it takes rank 0 whatever the locale would put first.
        rest.insert(rest.begin(), std::string(fieldRecording));
        return rest;
    }();
    return order;
}

const StringMap<int>& displayRank() {
    static const StringMap<int> ranks = [] {
        StringMap<int> map;
        const auto& order = displayOrder();
        for (std::size_t i = 0; i < order.size(); ++i) map.emplace(order[i], static_cast<int>(i));
        return map;
    }();
    return ranks;
}

// The two-letter code leads, so sorting the keys as plain text reproduces displayOrder(): its
// first entry gets AA, its second AB.
const StringMap<std::string>& sortKeys() {
    static const StringMap<std::string> keys = [] {
        StringMap<std::string> map;
        const auto& order = displayOrder();
        for (std::size_t i = 0; i < order.size(); ++i) {
            map.emplace(order[i], rankCode(static_cast<int>(i)) + " " + displayName(order[i]));
        }
        return map;
    }();
    return keys;
}

std::string sortKey(std::string_view name) {
    auto found = sortKeys().find(name);
    if (found != sortKeys().end()) return found->second;
    // Names outside the vocabulary share the code after the last rank: with 46 names those run
    // from AA to BT, and the others get BU and sort behind them, among themselves by display text.
    return rankCode(static_cast<int>(displayOrder().size())) + " " + displayName(name);
}

std::vector<std::string> sortedSounds(std::vector<std::string> sounds) {
    const auto& ranks = displayRank();
    auto rank = [&](const std::string& name) {
        auto found = ranks.find(name);
        // INT_MAX puts unranked names behind the vocabulary; they tie there, and displayIsBefore
        // orders them.
        return found == ranks.end() ? INT_MAX : found->second;
    };
    std::stable_sort(sounds.begin(), sounds.end(), [&](const std::string& a, const std::string& b) {
        int ra = rank(a), rb = rank(b);
        return ra != rb ? ra < rb : displayIsBefore(a, b);
    });
    return sounds;
}

}  // namespace SoundCategories

namespace SoundMoods {

const StringMap<std::string>& displayNames() {
    static const StringMap<std::string> table = untranslated(names());
    return table;
}

std::string displayName(std::string_view name) { return lookUp(displayNames(), name); }

}  // namespace SoundMoods

}  // namespace velk
