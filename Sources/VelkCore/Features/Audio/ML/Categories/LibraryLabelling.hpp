#pragma once

#include <cstdint>

#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegmentSounds.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryCategories.hpp"

namespace velk {

class Categorizer;
class LibraryStore;
class MoodScorer;

// The classification of a library's stored embeddings: the categories of its
// sounds, the named sounds of its recordings' segments and its moods. The
// store keeps what they give and says when it is stale; these read the
// embeddings, run the classifier or scorer over them and hand the store the
// results, under the version of the installed listening model.
namespace LibraryLabelling {

// The installed listening model's embedding version with the category
// vocabulary's and what classifies its embeddings.
CategoryVersion categoryVersion();
std::int64_t categoryBacklog(LibraryCategories& categories);
// Classifies the backlog (LibraryCategories::categorize). Throws DBError.
std::int64_t categorize(LibraryCategories& categories, const Categorizer& categorizer);

// The same for the named sounds of segments.
SoundsVersion soundsVersion();
bool soundsAreStale(LibrarySegmentSounds& sounds);
// At most `limit` labels of at least `minimum` each on every segment
// (LibrarySegmentSounds::labelSegments). Throws DBError.
std::int64_t labelSegments(LibrarySegmentSounds& sounds, const Categorizer& categorizer, std::int64_t limit,
                           float minimum);

bool moodsAreStale(LibraryStore& store);
// Replaces every automatic mood: each regular sound's against the library's
// statistics, each long recording's best over its segments; none for silent
// sounds, and none at all in a library too small to have statistics. Returns
// the regular sounds scored. Throws DBError.
std::int64_t assignMoods(LibraryStore& store, const MoodScorer& scorer);

}  // namespace LibraryLabelling

}  // namespace velk
