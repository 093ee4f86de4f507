/*
 * Reads the browse-filter options into a FilterOptions value and turns that into a filter in two
 * ways. `descriptor` builds a fresh DescriptorFilter directly, while `applyThroughBarEdits`
 * changes an existing LibraryState through the filter bar's own edit functions. Both skip options
 * that were not given. Unknown kinds and keys and malformed ranges throw in `read`, before either
 * is reached; categories and moods are taken as written.
 */
#include "FilterOptions.hpp"

#include <stdexcept>

#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkStudio/Composition/Library/FilterBarValues.hpp"

namespace velkdev {

double number(std::string_view text) {
    if (auto parsed = velk::NumberText::parseDouble(text)) return *parsed;
    throw std::runtime_error("Not a number: " + std::string(text));
}

namespace {

// An empty side becomes an open bound: "90:120" gives 90 and 120, "120:" gives 120 and no maximum,
// and ":" leaves both open. The colon is required even for one bound.
FilterOptions::Range range(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) throw std::runtime_error("A range is MIN:MAX: " + text);
    const std::string min = text.substr(0, colon), max = text.substr(colon + 1);
    return {min.empty() ? std::nullopt : std::optional<double>(number(min)),
            max.empty() ? std::nullopt : std::optional<double>(number(max))};
}

}  // namespace

FilterOptions FilterOptions::read(const Options& options) {
    FilterOptions read;
    if (auto kind = options.value("--kind")) read.kind = parsed(velk::descriptorKindFrom(*kind), "kind", *kind);
    if (auto bpm = options.value("--bpm")) read.bpm = range(*bpm);
    if (auto length = options.value("--length")) read.length = range(*length);
    if (auto key = options.value("--key")) read.tonic = parsed(velk::DescriptorFilter::tonicNamed(*key), "key", *key);
    read.category = options.value("--category");
    read.moods = options.values("--mood");
    return read;
}

velk::DescriptorFilter FilterOptions::descriptor() const {
    velk::DescriptorFilter descriptor;
    if (kind) descriptor.setKind(*kind);
    if (bpm) descriptor.setBPM(bpm->first, bpm->second);
    if (length) descriptor.setLength(length->first, length->second);
    if (tonic) descriptor.setTonic(*tonic);
    if (category) descriptor.setCategory(*category);
    if (!moods.empty()) descriptor.setMoods({moods.begin(), moods.end()});
    return descriptor;
}

void FilterOptions::applyThroughBarEdits(velk::LibraryState& state) const {
    namespace edits = velk::FilterEdits;
    using velk::DescriptorFilter;
    // Each edit takes a filter by value and returns the changed one; edits::apply runs it against
    // the state.
    const auto apply = [&state](const edits::Edit& edit) { edits::apply(state, edit); };
    if (kind) apply([this](DescriptorFilter f) { return edits::chooseKind(std::move(f), *kind); });
    // The two ends are separate edits, minimum first, and both run even when one is empty: "120:"
    // still calls tempoMax, with no value.
    if (bpm) {
        apply([this](DescriptorFilter f) { return edits::tempoMin(std::move(f), bpm->first); });
        apply([this](DescriptorFilter f) { return edits::tempoMax(std::move(f), bpm->second); });
    }
    if (length) {
        apply([this](DescriptorFilter f) { return edits::lengthMin(std::move(f), length->first); });
        apply([this](DescriptorFilter f) { return edits::lengthMax(std::move(f), length->second); });
    }
    if (tonic) apply([this](DescriptorFilter f) { return edits::chooseKey(std::move(f), *tonic); });
    if (category) apply([this](DescriptorFilter f) { return edits::chooseCategory(std::move(f), *category); });
    // One edit for each mood, with true to switch it on, where `descriptor` sets them all at once.
    for (const auto& mood : moods) {
        apply([&mood](DescriptorFilter f) { return edits::switchMood(std::move(f), mood, true); });
    }
}

}  // namespace velkdev
