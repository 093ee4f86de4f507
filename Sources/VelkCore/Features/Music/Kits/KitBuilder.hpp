#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Library/List/Table/SampleRecordsView.hpp"
#include "VelkCore/Features/Music/Kits/KitSlot.hpp"

namespace velk {

class KitSamples;
class VectorIndex;

// Proposes a drum kit around one sample: per category the sounds that go
// with it, close in sound (embedding cosine) and loudness, and preferably
// from its own folder. The anchor is scored against the index once.
namespace KitBuilder {

// Candidates each slot keeps in the application.
inline constexpr std::int64_t defaultPerSlot = 12;
// Weights of a candidate's score.
inline constexpr float cosineWeight = 0.65f;
inline constexpr float loudnessWeight = 0.25f;
inline constexpr float sameFolderBonus = 0.15f;
inline constexpr float sameTopFolderBonus = 0.08f;
// Loudness this far apart, or more, counts as not close at all.
inline constexpr double loudnessSpanDB = 12;

// "Kick", "Snare", "Clap", "Hi-hat", "Cymbal", "Tom", "Percussion": a kit's slot order.
const std::vector<std::string>& defaultCategories();

// One slot per category, the anchor's own in its category's place (or
// first when its category is not listed); nothing when the anchor has no
// row in the index. The forms taking the records build their KitSamples
// first; a caller suggesting more than once keeps one beside the records.
std::vector<KitSlot> suggest(const SampleRecord& anchor, SampleRecordsView samples,
                             const VectorIndex& index, const std::vector<std::string>& categories,
                             std::int64_t perSlot);
std::vector<KitSlot> suggest(const SampleRecord& anchor, const KitSamples& samples, const VectorIndex& index,
                             const std::vector<std::string>& categories, std::int64_t perSlot);
// The best sounds of any category.
std::vector<std::int64_t> anySoundCandidates(const SampleRecord& anchor, SampleRecordsView samples,
                                             const VectorIndex& index, std::int64_t perSlot);
std::vector<std::int64_t> anySoundCandidates(const SampleRecord& anchor, const KitSamples& samples,
                                             const VectorIndex& index, std::int64_t perSlot);

// The first component of a folder path, empty components skipped.
std::string_view topFolder(std::string_view folder);

}  // namespace KitBuilder

}  // namespace velk
