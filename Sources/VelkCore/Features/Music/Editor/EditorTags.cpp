/*
 * Builds the tags of a timeline rail and places those in view. Stamps and species spans are
 * flattened into one list sorted by start; the layout then filters its tags to the visible range,
 * sorts them with the same order and walks them once, folding a tag into the last slot or opening
 * a new one. Stored kind names are read back by comparing with the written ones, so both
 * directions rest on one switch.
 */
#include "VelkCore/Features/Music/Editor/EditorTags.hpp"

#include <algorithm>

#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"

namespace velk {

namespace {

// The sound whose detected stamps yield to species.
constexpr std::string_view birdsSound = "Birds";

}  // namespace

std::string EditorTag::displayName() const {
    if (kind == EditorTagKind::species) return common && !common->empty() ? *common : name;
    return SoundCategories::displayName(name);
}

std::optional<EditorTagAction> EditorTag::action() const {
    switch (kind) {
    case EditorTagKind::detectedSound:
        return EditorTagActions::DismissDetectedSound{name, span};
    case EditorTagKind::manualSound:
        if (!tagID) return std::nullopt;
        return EditorTagActions::RemoveManualTag{*tagID};
    case EditorTagKind::species:
        return EditorTagActions::DismissSpecies{name, span};
    }
    return std::nullopt;
}

std::string_view toString(EditorTagKind kind) {
    switch (kind) {
    case EditorTagKind::detectedSound:
        return "detectedSound";
    case EditorTagKind::manualSound:
        return "manualSound";
    case EditorTagKind::species:
        return "species";
    }
    return "detectedSound";
}

std::optional<EditorTagKind> EditorTagKinds::from(std::string_view rawValue) {
    for (const EditorTagKind kind : {EditorTagKind::detectedSound, EditorTagKind::manualSound, EditorTagKind::species})
        if (toString(kind) == rawValue) return kind;
    return std::nullopt;
}

// Tags alike in start, rank and name compare as neither before the other, so the stable sort in
// items leaves detected sounds ahead of species.
bool EditorTags::isBefore(const EditorTag& a, const EditorTag& b) {
    if (a.span.start != b.span.start) return a.span.start < b.span.start;
    const bool aManual = a.kind == EditorTagKind::manualSound;
    const bool bManual = b.kind == EditorTagKind::manualSound;
    if (aManual != bManual) return aManual;
    return a.name < b.name;
}

std::vector<EditorTag> EditorTags::items(const std::vector<SoundOccurrence>& sounds,
                                         const std::vector<SpeciesOccurrence>& species) {
    std::vector<EditorTag> tags;
    const bool speciesFound = !species.empty();
    for (const SoundOccurrence& sound : sounds)
        for (const SoundStamp& stamp : sound.stamps) {
            // The user's own stamps of this sound stay. One entry in species is enough to drop the
            // detected ones, even an entry without spans.
            if (speciesFound && sound.name == birdsSound && !stamp.tagID) continue;
            const EditorTagKind kind = stamp.tagID ? EditorTagKind::manualSound : EditorTagKind::detectedSound;
            tags.push_back({kind, sound.name, std::nullopt, stamp.span, stamp.tagID});
        }
    for (const SpeciesOccurrence& found : species)
        for (const TimeSpan& span : found.spans)
            tags.push_back({EditorTagKind::species, found.scientific, found.common, span, std::nullopt});
    std::stable_sort(tags.begin(), tags.end(), isBefore);
    return tags;
}

std::vector<TagRailSlot> TagRailLayout::slots(const std::vector<EditorTag>& tags, ClosedRange visible,
                                              double minimumSpacing) {
    const double lower = visible.lowerBound, upper = visible.upperBound;
    const double width = upper - lower;
    if (!(width > 0)) return {};
    std::vector<EditorTag> shown;
    std::copy_if(tags.begin(), tags.end(), std::back_inserter(shown),
                 [&](const EditorTag& tag) { return tag.span.end > lower && tag.span.start < upper; });
    std::stable_sort(shown.begin(), shown.end(), EditorTags::isBefore);
    const double spacing = std::max(minimumSpacing, 0.0);
    std::vector<TagRailSlot> result;
    for (EditorTag& tag : shown) {
        // A tag begun before the range sits at its edge: in a range of 10 to 20, a start of 8
        // gives 0 and 15 gives 0.5.
        const double fraction = (std::clamp(tag.span.start, lower, upper) - lower) / width;
        // Measured from the slot's first tag, so a chain of close tags cannot stretch a slot: with
        // spacing 0.1, fractions 0, 0.06 and 0.12 make two slots. With spacing 0 nothing joins,
        // not even equal starts.
        if (!result.empty() && spacing > fraction - result.back().fraction)
            result.back().tags.push_back(std::move(tag));
        else
            result.push_back({fraction, {std::move(tag)}});
    }
    return result;
}

}  // namespace velk
