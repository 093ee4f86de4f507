/*
 * Gathers in one pass what the selected samples have in common, then turns it into the titles,
 * menu entries, notes and changes offered for the selection. Gathered::add feeds one agreement
 * tracker for each property, and the shared texts are made from the first sample once its tracker
 * reports agreement. Gathered keeps pointers to the records, not copies, so the records must
 * outlive it and stay where they are.
 */
#include "VelkStudio/Composition/Library/MultiSelectionValues.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Cues/CueStorage.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/Support/Text/ASCIICase.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Composition/Format.hpp"
#include "VelkStudio/Composition/Inspector/InspectorValues.hpp"
#include "VelkStudio/Composition/Library/LibraryColumn.hpp"

namespace velk::MultiSelection {

namespace {

std::string appliesOnly(std::int64_t count, std::string_view one, std::string_view other) {
    return "Applies to the " + Plural::count(count, one, other) + " only";
}

}  // namespace

std::string countLine(std::int64_t count) { return Plural::count(count, "%lld sample", "%lld samples") + " selected"; }

std::string lengthLine(double totalDuration) { return Format::duration(totalDuration) + " in total"; }

FavoriteButton favoriteButton(bool allFavorite) {
    FavoriteFace face = favoriteFace(allFavorite);
    return {std::move(face.title), std::move(face.symbol), std::move(face.help), allFavorite};
}

// No value means the samples differ, while an empty one means they agree on having nothing, which
// shows as a dash.
std::string gridText(const std::optional<std::string>& value) {
    if (!value) return "Mixed";
    return value->empty() ? "\u2013" : *value;
}

// Extensions that differ only in ASCII case, such as "WAV" and "wav", count as one format.
bool Gathered::SameExtension::operator()(std::string_view a, std::string_view b) const {
    return equalsIgnoringASCIICase(a, b);
}

Gathered::Gathered(const std::vector<SampleRecord>& samples) {
    for (const SampleRecord& sample : samples) add(sample);
}

Gathered::Gathered(const SampleRowList& samples) {
    for (const SampleRecord& sample : samples) add(sample);
}

void Gathered::add(const SampleRecord& sample) {
    if (!first) first = &sample;
    // Compared by what decides the text, so no text is made per sample.
    const bool recording = sample.isFieldRecording();
    // Field recording gives 3 whatever the loop flag says; otherwise an unset flag gives 0, false
    // gives 1 and true gives 2. Unset and false therefore count as different types.
    type.add(recording ? 3 : sample.isLoop ? int(*sample.isLoop) + 1 : 0);
    // A missing key is compared as empty text, so samples without a key agree with each other.
    key.add(sample.keyName ? std::string_view(*sample.keyName) : std::string_view());
    format.add(sample.ext);
    // The effective category without copying it: manual, else read from
    // the names, else detected.
    std::optional<std::string_view> effective;
    // The order is the precedence: the first name that is set ends the search, even if it is
    // empty.
    for (const auto* name : {&sample.categoryManual, &sample.resolvedCategory, &sample.category})
        if (*name) {
            effective = **name;
            break;
        }
    // Having no category is a value too: samples that all lack one agree, but one with and one
    // without are mixed.
    category.add(effective);
    moods.add(&sample.moodSet());
    // The two lists can overlap, as a field recording flagged as a loop goes into both.
    if (sample.isLoop.value_or(false)) loops.push_back(&sample);
    if (recording) recordings.push_back(&sample);
}

std::optional<std::string> sharedType(const Gathered& gathered) {
    if (!gathered.type.value()) return std::nullopt;
    return SampleTexts::typeText(*gathered.first);
}

std::optional<std::string> sharedKey(const Gathered& gathered) {
    // The tracked key is a view into a record, so the caller gets its own string.
    const auto key = gathered.key.value();
    return key ? std::optional<std::string>(*key) : std::nullopt;
}

std::optional<std::string> sharedFormat(const Gathered& gathered) {
    if (!gathered.format.value()) return std::nullopt;
    return gathered.first->formatText();
}

std::string categoryTitle(const Gathered& gathered) {
    // Two optionals are nested here: an empty outer one means mixed, an empty inner one means a
    // shared lack of category.
    const auto category = gathered.category.value();
    if (!category) return "Mixed";
    return *category ? SoundCategories::displayName(**category) : std::string("None");
}

std::vector<CategoryEntry> categoryEntries(bool hasManualCategory) {
    std::vector<CategoryEntry> entries;
    for (const std::string& name : SoundCategories::displayOrder())
        entries.push_back({SoundCategories::displayName(name), name, name == SoundCategories::fieldRecording});
    if (hasManualCategory) {
        // The check matters because back() on an empty list is undefined.
        if (!entries.empty()) entries.back().dividerAfter = true;
        entries.push_back({"Use automatic", std::nullopt, false});
    }
    return entries;
}

std::string moodSummary(const Gathered& gathered) {
    const auto moods = gathered.moods.value();
    if (!moods) return "Mixed";
    if ((*moods)->isEmpty()) return "None";
    return gathered.first->moodText();
}

std::vector<MoodEntry> moodEntries(const SelectionSummary& summary) {
    std::vector<MoodEntry> entries;
    for (const std::string& mood : SoundMoods::names()) {
        MoodMark mark = MoodMark::none;
        // With three samples, a mood held by none gets no mark, by two a minus and by all three a
        // checkmark.
        if (summary.moodCount(mood) > 0) mark = summary.hasEvery(mood) ? MoodMark::checkmark : MoodMark::minus;
        entries.push_back({mood, SoundMoods::displayName(mood), mark});
    }
    return entries;
}

MoodChange moodChange(const SelectionSummary& summary, const std::string& mood) {
    // A mood held by only some samples is switched on for all; it is switched off only when every
    // sample has it.
    const bool on = !summary.hasEvery(mood);
    // The direction is fixed and captured by copy, so each mood list is switched the same way
    // whatever it held before.
    return {moodStepName(mood, on), [mood, on](const std::vector<std::string>& moods) {
                return std::optional(switchedMoods(moods, mood, on));
            }};
}

MoodChange automaticMoods() {
    // Returns no list at all, which is distinct from the empty list that would mean no moods.
    return {std::string(automaticMoodsStep), [](const std::vector<std::string>&) { return std::nullopt; }};
}

std::vector<double> tempoKey(const Records& loops) {
    // The count comes first, then the tempos in order with -1 for a missing one: two loops at 120
    // and unknown give 2, 120, -1.
    std::vector<double> key{static_cast<double>(loops.size())};
    key.reserve(loops.size() + 1);
    for (const SampleRecord* loop : loops) key.push_back(loop->effectiveBPM().value_or(-1));
    return key;
}

// Empty when there are no loops, when the first has no tempo, or when another differs from it,
// including one without a tempo.
std::string tempoText(const Records& loops) {
    if (loops.empty()) return {};
    const auto first = loops.front()->effectiveBPM();
    if (!first) return {};
    for (const SampleRecord* loop : loops)
        if (loop->effectiveBPM() != first) return {};
    return velk::tempoText(*loops.front());
}

bool hasManualTempo(const Records& loops) {
    return std::any_of(loops.begin(), loops.end(), [](const SampleRecord* s) { return s->bpmManual.has_value(); });
}

std::optional<std::string> loopNote(std::int64_t loopCount, std::int64_t sampleCount) {
    // Five loops among five samples need no note; three among five are told that only those three
    // are affected.
    if (loopCount == sampleCount) return std::nullopt;
    return appliesOnly(loopCount, "%lld loop", "%lld loops");
}

// A missing place takes part in the comparison: all missing is not mixed, but one placed and one
// unplaced sample are. An empty list gives the default Place.
Place commonPlace(const std::vector<std::optional<GeoPoint>>& places) {
    if (places.empty()) return {};
    for (const auto& place : places)
        if (!(place == places.front())) return {true, std::nullopt};
    return {false, places.front()};
}

std::string placeTitle(const Place& place) {
    // Checked first because a mixed place has no common point either and would otherwise read as a
    // prompt to choose one.
    if (place.mixed) return "Mixed";
    return place.common ? place.common->text() : "Choose on Map\u2026";
}

// Mixed is enough, since places can only differ when at least one sample has one.
bool showsPlaceReset(const Place& place) { return place.mixed || place.common.has_value(); }

std::optional<GeoPoint> pickerStart(const Place& place, const std::optional<GeoPoint>& libraryDefault) {
    // A mixed selection has no common point, so it starts from the library default, which may
    // itself be none.
    return place.common ? place.common : libraryDefault;
}

std::optional<std::string> fieldRecordingNote(std::int64_t recordingCount, std::int64_t sampleCount) {
    if (recordingCount == sampleCount) return std::nullopt;
    return appliesOnly(recordingCount, "%lld field recording", "%lld field recordings");
}

Chip chip(const SelectionSummary::TagCount& tag, std::int64_t sampleCount) {
    // A tag on three of five samples reads "rain (3)" at 0.6, one on all five plain "rain" at 1.0;
    // the help text keeps the bare tag either way.
    const bool complete = tag.count == sampleCount;
    return {complete ? tag.tag : tag.tag + " (" + NumberText::integer(tag.count) + ")", complete ? 1.0 : 0.6,
            "Remove " + tag.tag};
}

std::vector<std::int64_t> writableSamples(const std::vector<SampleRecord>& samples,
                                          const std::function<bool(std::int64_t)>& isOnStick) {
    std::vector<std::int64_t> ids;
    for (const SampleRecord& sample : samples)
        if (isWritable(sample, isOnStick(sample.id))) ids.push_back(sample.id);
    return ids;
}

bool isWritable(const SampleRecord& sample, bool onStick) {
    // Only the extension and the stick flag decide this; any storage other than inFile counts as
    // not writable.
    return CueStorages::make(sample.ext, onStick) == CueStorage::inFile;
}

}  // namespace velk::MultiSelection
