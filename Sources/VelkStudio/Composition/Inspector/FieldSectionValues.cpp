/*
 * Decides what the inspector's field-recording sections show, from plain inputs and without
 * touching a widget. The place and noise functions each fill one Values struct by testing their
 * cases in order of priority, and the species and sounds functions filter rows and build menus and
 * texts for them. The functions keep no state between calls. The exception is the released slider
 * value, whose press, change and release calls have to arrive in that order for a drag to be
 * written once.
 */
#include "VelkStudio/Composition/Inspector/FieldSectionValues.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "VelkCore/Features/Audio/Descriptors/DescriptorFilter.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"
#include "VelkStudio/Composition/Format.hpp"

namespace velk {

std::string wholePercent(double fraction) { return std::to_string(std::llround(fraction * 100)) + "%"; }

namespace FieldPlace {

// The sample's own place wins over the library's, and the button names which one is in use. With
// neither, the marker title and preview menu stay empty and only the button, and perhaps the note,
// is left.
Values values(const std::optional<GeoPoint>& own, const std::optional<GeoPoint>& libraryPlace, bool speciesReady) {
    Values out;
    out.own = own.has_value();
    out.shown = own ? own : libraryPlace;
    if (own) {
        out.button = own->text();
    } else if (libraryPlace) {
        out.button = libraryPlace->text() + " (library)";
    } else {
        out.button = "Choose on Map…";
    }
    if (out.shown) {
        out.markerTitle = out.own ? "Recorded here" : "Library's place";
        out.previewMenu = {std::string(openInMaps), std::string(changePlace)};
        // Only an own place can be given up for the library's, so this entry goes with the clear
        // button.
        if (out.own) out.previewMenu.emplace_back(useLibraryPlace);
    }
    out.showsClear = out.own;
    out.showsMaps = out.shown.has_value();
    // The note asks for a place to filter species by, so it waits until species are ready and no
    // place of either sort is known.
    out.showsNote = !out.shown && speciesReady;
    return out;
}

}  // namespace FieldPlace

namespace FieldNoise {

bool isShown(const SampleRecord& sample) { return sample.isFieldRecording() && sample.duration > 0; }

double storedAmount(const std::optional<SampleTrim>& trim, double duration) {
    if (!trim) return 0;
    // The trim is checked against the real length first; one that clamps to nothing counts as no
    // noise reduction, even if it stores an amount.
    const std::optional<SampleTrim> valid = trim->clamped(duration);
    return valid ? valid->edit.noiseReduction : 0;
}

// The cases are tested by priority: a job hides the stored amount, and a stored amount hides any
// trouble with the model. A sample stored at 0.5 with a new job therefore reads as running under
// the plain title, while amount still holds 0.5.
Values values(const std::optional<NoiseJobPhase>& job, double storedAmount, bool modelReady,
              const std::optional<std::string>& notOffered) {
    Values out;
    out.amount = storedAmount;
    out.title = "Noise reduction";
    if (job) {
        out.state = State::running;
        out.queued = job->isQueued();
        out.progress = job->progress();
        // Cut, not rounded: a job at 99.6% has not finished.
        if (!out.queued) out.progressText = std::to_string(static_cast<int>(std::floor(out.progress * 100))) + "%";
    } else if (storedAmount > 0) {
        out.state = State::active;
        out.title = "Noise reduction: " + wholePercent(storedAmount);
        out.accentTitle = true;
    } else if (!modelReady && notOffered) {
        // The button is blocked only when the model is missing and a reason is given. A missing
        // model without a reason keeps the button usable and shows the "Needs" note instead.
        out.note = *notOffered;
        out.canReduce = false;
    } else {
        out.note = modelReady ? "Best for voices; use lower amounts for nature sounds."
                              : "Needs the noise reduction model.";
    }
    return out;
}

}  // namespace FieldNoise

// While held, the value is only remembered and nothing is returned to write. Press, change(0.3),
// change(0.5) and release thus give a single write of 0.5, whereas a change without a press is
// returned at once.
std::optional<double> ReleasedValue::change(double value) {
    if (!held_) return value;
    dragged_ = value;
    return std::nullopt;
}

std::optional<double> ReleasedValue::release() {
    held_ = false;
    // Taken out before the reset, so the next drag starts empty. A press and release without a
    // move returns nothing, and no write follows.
    std::optional<double> value = dragged_;
    dragged_.reset();
    return value;
}

namespace TimestampChips {

Layout layout(const TimestampDisclosure& disclosure) {
    Layout out;
    out.shown = disclosure.shownCount();
    const int hidden = disclosure.hiddenCount();
    // Hidden chips decide first: with 7 in total and 3 hidden the button reads "+3" and its help
    // names all 7. Only a row with nothing hidden can offer to show fewer, and a row that cannot
    // expand gets no button.
    if (hidden >= 1) {
        out.button = Layout::Button::more;
        out.title = "+" + std::to_string(hidden);
        out.help = "Show all " + std::to_string(disclosure.total) + " timestamps";
    } else if (disclosure.isExpanded && disclosure.canExpand()) {
        out.button = Layout::Button::fewer;
        out.title = "Show Fewer";
        out.help = "Show fewer timestamps";
    }
    return out;
}

Disclosures reconcile(const Disclosures& old, const std::vector<std::pair<std::string, int>>& totals) {
    // Built afresh from the totals, so keys that are no longer listed drop out. Only the expanded
    // flag is carried over from the old entry; the total and the limit are always set anew.
    Disclosures out;
    for (const auto& [key, total] : totals) {
        const auto found = old.find(key);
        out[key] = TimestampDisclosure{total, limit, found != old.end() && found->second.isExpanded};
    }
    return out;
}

// Looks up without inserting. The total passed in matters only when the key has no entry yet.
TimestampDisclosure of(const Disclosures& disclosures, const std::string& key, int total) {
    const auto found = disclosures.find(key);
    return found != disclosures.end() ? found->second : TimestampDisclosure{total, limit, false};
}

std::string help(double start, bool tagged) {
    return (tagged ? "Your tag: play from " : "Play from ") + Format::timestamp(start);
}

}  // namespace TimestampChips

namespace FieldSpecies {

Content content(bool hasOccurrences, bool speciesReady, bool indexing, bool listening, bool obtainable) {
    // Rows already found are listed even if the model is not ready. Without rows, a ready model
    // shows the list while work is running and "nothing" once it is idle; obtainable counts only
    // when the model is not ready.
    if (hasOccurrences || (speciesReady && (indexing || listening))) return Content::list;
    if (speciesReady) return Content::nothing;
    return obtainable ? Content::offer : Content::notOffered;
}

SpeciesKind kindOf(const Kinds& kinds, const std::string& scientific) {
    const auto found = kinds.find(scientific);
    return found != kinds.end() ? found->second : SpeciesKind::other;
}

std::vector<SpeciesKind> kindsHeard(const Kinds& kinds) {
    std::set<SpeciesKind> heard;
    for (const auto& [name, kind] : kinds) heard.insert(kind);
    // The set removes duplicates, and walking allCases rather than the set fixes the order.
    std::vector<SpeciesKind> out;
    for (const SpeciesKind kind : SpeciesKinds::allCases)
        if (heard.contains(kind)) out.push_back(kind);
    return out;
}

std::vector<std::string> kindMenu(const std::vector<SpeciesKind>& heard) {
    if (heard.size() < 2) return {};
    // The two leading entries shift the kinds: heard[i] sits at index i + 2 of the menu, so
    // anything that maps a menu index back to a kind depends on this layout.
    std::vector<std::string> out = {std::string(allKinds), ""};
    for (const SpeciesKind kind : heard) out.emplace_back(SpeciesKinds::pluralName(kind));
    return out;
}

// No chosen kind means every row. A species without an entry in kinds counts as other, and is
// listed when that kind is chosen.
std::vector<SpeciesOccurrence> listed(const std::vector<SpeciesOccurrence>& occurrences, const Kinds& kinds,
                                      const std::optional<SpeciesKind>& shownKind) {
    if (!shownKind) return occurrences;
    std::vector<SpeciesOccurrence> out;
    for (const SpeciesOccurrence& occurrence : occurrences)
        if (kindOf(kinds, occurrence.scientific) == *shownKind) out.push_back(occurrence);
    return out;
}

std::optional<SpeciesKind> keptKind(const std::optional<SpeciesKind>& shownKind,
                                    const std::vector<SpeciesKind>& heard) {
    // Dropping a kind that is no longer heard keeps the list from being filtered by a choice its
    // menu does not offer.
    if (shownKind && std::find(heard.begin(), heard.end(), *shownKind) != heard.end()) return shownKind;
    return std::nullopt;
}

std::optional<std::string> kindText(SpeciesKind kind) {
    if (kind == SpeciesKind::bird) return std::nullopt;
    return std::string(SpeciesKinds::name(kind));
}

}  // namespace FieldSpecies

namespace FieldSounds {

namespace {

// A stamp that carries a tag ID is the user's own, and one such stamp is enough to keep the row.
bool holdsUserTag(const SoundOccurrence& occurrence) {
    return std::any_of(occurrence.stamps.begin(), occurrence.stamps.end(),
                       [](const SoundStamp& stamp) { return stamp.tagID.has_value(); });
}

}  // namespace

std::vector<SoundOccurrence> shown(const std::vector<SoundOccurrence>& occurrences, bool speciesNamed) {
    if (!speciesNamed) return occurrences;
    std::vector<SoundOccurrence> out;
    for (const SoundOccurrence& occurrence : occurrences)
        if (occurrence.name != "Birds" || holdsUserTag(occurrence)) out.push_back(occurrence);
    return out;
}

// Before species are named the section stays even without rows, which leaves room for the empty
// text. Afterwards it needs at least one row.
bool isShown(bool speciesNamed, bool anyShown) { return !speciesNamed || anyShown; }

std::optional<std::string> emptyText(bool anyShown, bool indexing) {
    if (anyShown) return std::nullopt;
    return indexing ? "Listening…" : "No sounds identified.";
}

std::string nameHelp(std::string_view name) {
    return "Show every recording with " + UnicodeText::lowercased(SoundCategories::displayName(name));
}

// The filter is taken by value, so the caller's own stays unchanged.
DescriptorFilter narrowed(DescriptorFilter filter, const std::string& name) {
    filter.setCategory(name);
    return filter;
}

// A stamp without a tag ID can only be dismissed. A tagged one can be removed if its tag is among
// the editor's tags, and the result then carries a copy of that tag.
StampMenu menu(const SoundStamp& stamp, const std::vector<SoundTag>& editorTags) {
    if (!stamp.tagID) return {StampMenu::Item::dismiss, std::nullopt};
    const auto found = std::find_if(editorTags.begin(), editorTags.end(),
                                    [&](const SoundTag& tag) { return tag.id == *stamp.tagID; });
    // The default menu has the item none, so a chip whose tag is not in the list offers nothing.
    if (found == editorTags.end()) return {};
    return {StampMenu::Item::removeTag, *found};
}

}  // namespace FieldSounds

}  // namespace velk
