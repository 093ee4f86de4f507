/*
 * Tests sound records against the browse filter and turns the filter's set parts into titled
 * chips. activeFilters gives each chip a subject, and remove takes that subject back to clear just
 * the part it stands for. Mood names and their mask change together in setMoods: matches reads the
 * mask, the chips read the names. Tonics are compared as sharp-spelled text, so typed names go
 * through tonicNamed and stored key names through tonicOf before they meet.
 */
#include "VelkCore/Features/Audio/Descriptors/DescriptorFilter.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/Support/Text/LocaleNumber.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

// Keeps the conversion to int64 in tempoText defined, since casting a huge double would not be.
// Only the shown text is clamped; matches uses the bounds as set.
constexpr double boundLimit = 1'000'000;

double shownBound(double value) {
    if (!std::isfinite(value)) return 0;
    return std::clamp(value, -boundLimit, boundLimit);
}

// Cuts the fraction off instead of rounding: 120.9 is shown as 120.
std::string tempoText(double value) {
    return Plural::grouped(static_cast<std::int64_t>(std::trunc(shownBound(value))));
}

// A decimal with at most two fraction digits in the current locale.
std::string seconds(double value) { return LocaleNumber::decimal(shownBound(value), 2); }

// With the unit "BPM", 90 and 120 give "90–120 BPM", a minimum of 90 alone "≥ 90 BPM" and a
// maximum of 120 alone "≤ 120 BPM". `none` is returned only when both bounds are absent.
std::string rangeTitle(std::optional<double> min, std::optional<double> max, std::string_view unit,
                       std::string_view none, std::string (*number)(double)) {
    if (!min && !max) return std::string(none);
    // Appended piece by piece: chains of string + string trip a false
    // warning of GCC 12 at -O3.
    std::string title;
    if (min && max) {
        title.append(number(*min)).append("\u2013").append(number(*max));
    } else {
        title.append(min ? "\u2265 " : "\u2264 ").append(number(min ? *min : *max));
    }
    title.append(" ").append(unit);
    return title;
}

// The sharp-spelled tonic a flattened letter names.
std::string_view flattened(char letter) {
    switch (letter) {
        case 'C': return "B";
        case 'D': return "C#";
        case 'E': return "D#";
        case 'F': return "E";
        case 'G': return "F#";
        case 'A': return "G#";
        default: return "A#";  // B
    }
}

}  // namespace

// Built once, on the first call. tonicNamed returns only entries of this list.
const std::vector<std::string>& DescriptorFilter::tonics() {
    static const std::vector<std::string> names{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return names;
}

// These texts are also what descriptorKindFrom parses, so changing one changes the accepted input
// as well as the chip title.
std::string_view toString(DescriptorFilter::Kind kind) {
    switch (kind) {
        case DescriptorFilter::Kind::any: return "All";
        case DescriptorFilter::Kind::oneShot: return "One-shots";
        case DescriptorFilter::Kind::loop: return "Loops";
        case DescriptorFilter::Kind::fieldRecording: return "Field recordings";
        case DescriptorFilter::Kind::joined: return "Joined";
    }
    // Reached only by a value outside the enumerators.
    return "All";
}

std::optional<DescriptorFilter::Kind> descriptorKindFrom(std::string_view text) {
    for (const auto kind : DescriptorFilter::allKinds) {
        if (toString(kind) == text) return kind;
    }
    return std::nullopt;
}

// English is the application's only language so far: the title is the raw text.
std::string title(DescriptorFilter::Kind kind) { return std::string(toString(kind)); }

void DescriptorFilter::setBPM(std::optional<double> min, std::optional<double> max) {
    bpmMin_ = min;
    bpmMax_ = max;
}

void DescriptorFilter::setLength(std::optional<double> min, std::optional<double> max) {
    lengthMin_ = min;
    lengthMax_ = max;
}

void DescriptorFilter::setMoods(std::set<std::string> moods) {
    moods_ = std::move(moods);
    // Built from the member, because the parameter has just been moved from. Code that changes
    // moods_ without coming through here would leave matches testing the old moods.
    moodMask_ = MoodSet(moods_);
}

void DescriptorFilter::clearCategoryAndMoods() {
    category_.reset();
    setMoods({});
}

void DescriptorFilter::remove(const ActiveFilter::Subject& subject) {
    std::visit(
        [this](const auto& part) {
            using Part = std::decay_t<decltype(part)>;
            if constexpr (std::is_same_v<Part, ActiveFilter::Kind>) {
                kind_ = Kind::any;
            } else if constexpr (std::is_same_v<Part, ActiveFilter::Tempo>) {
                setBPM(std::nullopt, std::nullopt);
            } else if constexpr (std::is_same_v<Part, ActiveFilter::Length>) {
                setLength(std::nullopt, std::nullopt);
            } else if constexpr (std::is_same_v<Part, ActiveFilter::Key>) {
                tonic_.reset();
            } else if constexpr (std::is_same_v<Part, ActiveFilter::Category>) {
                category_.reset();
            } else {
                // Edits a copy and hands it to setMoods so that the mask follows. A name that is
                // not in the set changes nothing.
                auto moods = moods_;
                moods.erase(part.name);
                setMoods(std::move(moods));
            }
        },
        subject);
}

// An unset part is skipped, and a set part fails records that lack the value it tests.
bool DescriptorFilter::matches(const SampleRecord& record) const {
    switch (kind_) {
        case Kind::any: break;
        case Kind::oneShot:
            // An unknown loop flag counts as not looping, so such a record passes as a one-shot
            // here although kindOf gives it no kind.
            if (record.isJoined || record.isLoop.value_or(false) || record.isFieldRecording()) return false;
            break;
        case Kind::loop:
            if (record.isJoined || !record.isLoop.value_or(false) || record.isFieldRecording()) return false;
            break;
        case Kind::fieldRecording:
            if (record.isJoined || !record.isFieldRecording()) return false;
            break;
        case Kind::joined:
            if (!record.isJoined) return false;
            break;
    }
    // Both bounds are inclusive: a minimum of 120 keeps a sound of exactly 120 BPM. A record
    // without a tempo fails as soon as one bound is set.
    if (bpmMin_ || bpmMax_) {
        const auto bpm = record.effectiveBPM();
        if (!bpm) return false;
        if (bpmMin_ && *bpmMin_ > *bpm) return false;
        if (bpmMax_ && *bpmMax_ < *bpm) return false;
    }
    if (lengthMin_ || lengthMax_) {
        const double duration = record.duration;
        // Written as a negation so that a NaN duration fails along with zero and negative ones.
        if (!(duration > 0)) return false;
        if (lengthMin_ && duration < *lengthMin_) return false;
        if (lengthMax_ && duration > *lengthMax_) return false;
    }
    if (tonic_) {
        if (!record.keyName) return false;
        // The mode plays no part: a filter on "A" keeps both "A minor" and "A major", but not "A#
        // minor".
        const auto tonic = tonicOf(*record.keyName);
        if (!tonic || *tonic != *tonic_) return false;
    }
    if (category_) {
        const auto effective = record.effectiveCategory();
        // Passes when the wanted category is the effective one or is merely contained in the sound
        // set.
        if (!(effective && *effective == *category_) && !record.soundSet.contains(*category_)) return false;
    }
    // One shared mood is enough; the record need not carry all the chosen ones.
    if (!moodMask_.isEmpty() && !record.moodSet().intersects(moodMask_)) return false;
    return true;
}

bool DescriptorFilter::keepsASound(const SampleTable& table) const {
    // The inactive filter answers true even for an empty table, while an active one answers false
    // there.
    if (!isActive()) return true;
    const auto records = table.records();
    return std::any_of(records.begin(), records.end(),
                       [this](const SampleRecord& record) { return !record.hidden && matches(record); });
}

// Joined is tested before field recording, and both before the loop flag, which agrees with the
// exclusions in matches: a joined loop is reported as joined.
std::optional<DescriptorFilter::Kind> DescriptorFilter::kindOf(const SampleRecord& record) {
    if (record.isJoined) return Kind::joined;
    if (record.isFieldRecording()) return Kind::fieldRecording;
    if (!record.isLoop) return std::nullopt;
    return *record.isLoop ? Kind::loop : Kind::oneShot;
}

// Length, category and moods are carried over unchanged.
DescriptorFilter DescriptorFilter::fieldRecordingScope() const {
    DescriptorFilter scope = *this;
    scope.kind_ = Kind::fieldRecording;
    scope.setBPM(std::nullopt, std::nullopt);
    scope.tonic_.reset();
    return scope;
}

std::vector<ActiveFilter> DescriptorFilter::activeFilters() const {
    std::vector<ActiveFilter> chips;
    if (kind_ != Kind::any) chips.push_back({ActiveFilter::Kind{}, title(kind_)});
    if (bpmMin_ || bpmMax_) chips.push_back({ActiveFilter::Tempo{}, rangeTitle(bpmMin_, bpmMax_, "BPM", "Tempo", tempoText)});
    if (lengthMin_ || lengthMax_) {
        chips.push_back({ActiveFilter::Length{}, rangeTitle(lengthMin_, lengthMax_, "s", "Length", seconds)});
    }
    if (tonic_) chips.push_back({ActiveFilter::Key{}, "Key: " + *tonic_});
    if (category_) chips.push_back({ActiveFilter::Category{}, SoundCategories::displayName(*category_)});
    for (const auto& mood : SoundMoods::sorted({moods_.begin(), moods_.end()})) {
        // The subject keeps the raw mood name, which remove needs to erase it; only the title uses
        // the display name.
        chips.push_back({ActiveFilter::Mood{mood}, SoundMoods::displayName(mood)});
    }
    return chips;
}

std::optional<std::string> DescriptorFilter::tonicOf(std::string_view keyName) {
    if (keyName.empty()) return std::nullopt;
    const std::string_view first = UnicodeText::prefixCharacters(keyName, 1);
    int32_t at = 0;
    UChar32 c = 0;
    // Decodes the whole code point, since the first character may take several bytes. Malformed
    // UTF-8 gives a negative c and so no tonic.
    U8_NEXT(first.data(), at, static_cast<int32_t>(first.size()), c);
    // Accepts letters outside A to G too, so "H minor" gives "H", which equals none of the
    // canonical tonics.
    if (c < 0 || !u_isalpha(c)) return std::nullopt;
    const bool sharp = UnicodeText::prefixCharacters(keyName.substr(first.size()), 1) == "#";
    return std::string(keyName.substr(0, first.size() + (sharp ? 1 : 0)));
}

std::optional<std::string> DescriptorFilter::tonicNamed(std::string_view name) {
    const std::string_view trimmed = UnicodeText::trimmingWhitespacesAndNewlines(name);
    if (trimmed.empty()) return std::nullopt;
    // Only the first two characters count, and only ASCII letters among them
    // change case, so upper-casing those is the whole conversion.
    const auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; };
    // Looks at one byte only: the lead byte of a non-ASCII character falls outside A to G and is
    // refused by the next test.
    const char letter = upper(trimmed.front());
    if (letter < 'A' || letter > 'G') return std::nullopt;
    const std::string_view next = UnicodeText::prefixCharacters(trimmed.substr(1), 1);
    const char letters[] = {letter, '#'};
    // The explicit length matters because the array has no terminating zero. The view is used only
    // within this function; the result is a copy of the list's entry.
    std::string_view tonic(letters, 1);
    if (next == "#" || next == "\u266F") {
        // E and B have no sharp of their own in the list, so "E#" becomes "F" and "B#" becomes
        // "C".
        tonic = letter == 'E' ? "F" : letter == 'B' ? "C" : std::string_view(letters, 2);
    } else if ((next.size() == 1 && upper(next.front()) == 'B') || next == "\u266D") {
        tonic = flattened(letter);
    }
    const auto& all = tonics();
    const auto found = std::find(all.begin(), all.end(), tonic);
    if (found == all.end()) return std::nullopt;
    return *found;
}

}  // namespace velk
