/*
 * Runs MovePairing::pair over a table of path groups and compares the map it returns, from new
 * path to vanished path. Within one key, equal file names are paired first, and what is left is
 * then paired in sorted order. Paths that find no partner are simply missing from the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_map>

#include "VelkCore/Features/Library/Scanning/MovePairing.hpp"

namespace velk {
namespace {

using Pairs = std::unordered_map<std::string, std::string>;

// Both groups map a content key to its paths, mostly listed out of order so that a result relying
// on input order would fail. In expected, the new path is the key and the vanished path the value.
struct PairingCase {
    const char* label;
    MovePairing::PathGroups vanished;
    MovePairing::PathGroups newPaths;
    Pairs expected;
};

// In the first case D/kick.wav is matched by name and takes A/kick.wav, which sorts before
// B/kick.wav. E/other.wav has no namesake, so it takes the first path still free, B/kick.wav, and
// C/snare.wav stays unpaired.
TEST(MovePairing, PairsByNameThenLeftoversInSortedOrder) {
    const std::vector<PairingCase> cases = {
        {"example: name first, then first free position",
         {{"k", {"C/snare.wav", "B/kick.wav", "A/kick.wav"}}},
         {{"k", {"E/other.wav", "D/kick.wav"}}},
         {{"D/kick.wav", "A/kick.wav"}, {"E/other.wav", "B/kick.wav"}}},
        {"moved folder keeps its name among equal contents",
         {{"k", {"a/x.wav", "a/y.wav", "a/z.wav"}}},
         {{"k", {"b/y.wav"}}},
         {{"b/y.wav", "a/y.wav"}}},
        {"identical files that both moved keep their names, in sorted order",
         {{"k", {"b/hit.wav", "a/hit.wav", "a/tom.wav"}}},
         {{"k", {"z/tom.wav", "y/hit.wav", "x/hit.wav"}}},
         {{"x/hit.wav", "a/hit.wav"}, {"y/hit.wav", "b/hit.wav"}, {"z/tom.wav", "a/tom.wav"}}},
        {"renamed and moved at once pair only through leftovers",
         {{"k", {"old/b.wav", "old/a.wav"}}},
         {{"k", {"new/d.wav", "new/c.wav"}}},
         {{"new/c.wav", "old/a.wav"}, {"new/d.wav", "old/b.wav"}}},
        {"more new than vanished: the last leftovers stay unpaired",
         {{"k", {"v.wav"}}},
         {{"k", {"c.wav", "a.wav", "b.wav"}}},
         {{"a.wav", "v.wav"}}},
        {"more vanished than new",
         {{"k", {"c.wav", "b.wav", "a.wav"}}},
         {{"k", {"n.wav"}}},
         {{"n.wav", "a.wav"}}},
        {"keys only on one side pair nothing",
         {{"k", {"a.wav"}}},
         {{"j", {"b.wav"}}},
         {}},
        {"pairs never cross keys",
         {{"k", {"a.wav"}}, {"j", {"b.wav"}}},
         {{"j", {"c.wav"}}, {"k", {"d.wav"}}},
         {{"c.wav", "b.wav"}, {"d.wav", "a.wav"}}},
        {"empty inputs", {}, {}, {}},
        // Sorted by scalar values after composition: "e\u0301" composes to
        // U+00E9, which sorts after "f"; uncomposed it would sort before.
        {"order after canonical composition",
         {{"k", {"v/f.wav", "v/e\xCC\x81.wav"}}},
         {{"k", {"n/1.wav"}}},
         {{"n/1.wav", "v/f.wav"}}},
        {"file names match after composition",
         {{"k", {"a/x.wav", "a/\xC3\xA9.wav"}}},
         {{"k", {"b/e\xCC\x81.wav"}}},
         {{"b/e\xCC\x81.wav", "a/\xC3\xA9.wav"}}},
        {"upper case sorts before lower case (no locale)",
         {{"k", {"b.wav", "B.wav"}}},
         {{"k", {"n.wav"}}},
         {{"n.wav", "B.wav"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The maps are unordered, so only the pairs themselves are compared, not the order in
        // which they were made.
        EXPECT_EQ(MovePairing::pair(c.vanished, c.newPaths), c.expected);
    }
}

}  // namespace
}  // namespace velk
