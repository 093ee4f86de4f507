#pragma once

#include <vector>

#include "VelkCore/Features/Music/Editor/EditorTag.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/SpeciesKinds.hpp"
#include "VelkCore/Storage/Store/SoundOccurrence.hpp"

namespace velk {

namespace EditorTags {

// The tags of one recording's timeline: one per sound stamp (the user's own
// when the stamp has a tag id, else detected) and one per species span.
// Where species were found, detected "Birds" stamps are left out: the
// species say more. Sorted stably by start, the user's tags first at equal
// starts, then by name.
std::vector<EditorTag> items(const std::vector<SoundOccurrence>& sounds, const std::vector<SpeciesOccurrence>& species);

// The order of `items`: start, the user's tags first, then name.
bool isBefore(const EditorTag& a, const EditorTag& b);

}  // namespace EditorTags

// Tags gathered at one place of the rail: `fraction` 0 at the visible
// range's start and 1 at its end, that of the first of `tags` (never empty).
struct TagRailSlot {
    double fraction = 0;
    std::vector<EditorTag> tags;
    bool operator==(const TagRailSlot&) const = default;
};

namespace TagRailLayout {

// The tags overlapping `visible` (strictly), in the order of
// EditorTags::items, each joining the last slot while it starts less than
// `minimumSpacing` (a fraction of the range) after that slot's first tag;
// none for a range of no width.
std::vector<TagRailSlot> slots(const std::vector<EditorTag>& tags, ClosedRange visible, double minimumSpacing);

}  // namespace TagRailLayout

}  // namespace velk
