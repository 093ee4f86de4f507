#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Library/List/Table/SelectionSummary.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Composition/Library/MultiEditValues.hpp"

namespace velk {

struct SampleRowList;

// What the inspector of several selected samples shows and the changes its
// controls make, decided without widgets.
namespace MultiSelection {

// The samples' records, by pointer into the list they came from.
using Records = std::vector<const SampleRecord*>;

// A value the samples share, taken a sample at a time: the first one, until
// another differs.
template <class T, class Same = std::equal_to<>>
class SharedGather {
public:
    void add(const T& value) {
        if (!first_)
            first_ = value;
        else if (!differs_ && !Same()(*first_, value))
            differs_ = true;
    }
    std::optional<T> value() const { return differs_ ? std::nullopt : first_; }

private:
    std::optional<T> first_;
    bool differs_ = false;
};

// What the property grid, the tempo and the place controls compare, read
// in one pass over the samples (which must outlive it).
struct Gathered {
    struct SameExtension {
        bool operator()(std::string_view a, std::string_view b) const;
    };
    struct SameMoods {
        bool operator()(const MoodSet* a, const MoodSet* b) const { return *a == *b; }
    };

    Gathered() = default;
    explicit Gathered(const std::vector<SampleRecord>& samples);
    explicit Gathered(const SampleRowList& samples);
    void add(const SampleRecord& sample);

    const SampleRecord* first = nullptr;
    SharedGather<int> type;
    SharedGather<std::string_view> key;
    SharedGather<std::string_view, SameExtension> format;
    SharedGather<std::optional<std::string_view>> category;
    SharedGather<const MoodSet*, SameMoods> moods;
    Records loops;
    Records recordings;
};

// ---- Header ----------------------------------------------------------------

// "3 samples selected".
std::string countLine(std::int64_t count);
// "2:03 in total".
std::string lengthLine(double totalDuration);

struct FavoriteButton {
    std::string label;
    std::string symbol;
    std::string help;
    bool yellow = false;
    bool operator==(const FavoriteButton&) const = default;
};
FavoriteButton favoriteButton(bool allFavorite);

// ---- Property grid ---------------------------------------------------------

// A grid value as shown: "Mixed" when the samples differ, the en dash when
// they share an empty value.
std::string gridText(const std::optional<std::string>& value);

std::optional<std::string> sharedType(const Gathered& gathered);
std::optional<std::string> sharedKey(const Gathered& gathered);
// The extension in upper case, so wav and WAV agree.
std::optional<std::string> sharedFormat(const Gathered& gathered);

// The category menu's title: the display name all share ("None" for no
// category), else "Mixed".
std::string categoryTitle(const Gathered& gathered);

struct CategoryEntry {
    std::string title;
    // None: "Use automatic".
    std::optional<std::string> category;
    bool dividerAfter = false;
    bool operator==(const CategoryEntry&) const = default;
};
// Every category in display order, a divider after field recordings, and
// "Use automatic" last while some sample has a manual category.
std::vector<CategoryEntry> categoryEntries(bool hasManualCategory);

// "Mixed", "None" or the shared moods' display names joined with ", ".
std::string moodSummary(const Gathered& gathered);

enum class MoodMark { none, checkmark, minus };
struct MoodEntry {
    std::string mood;
    std::string title;
    MoodMark mark = MoodMark::none;
    bool operator==(const MoodEntry&) const = default;
};
std::vector<MoodEntry> moodEntries(const SelectionSummary& summary);

// What choosing a mood does: the undo name and the new manual moods of each
// sample from its shown ones.
struct MoodChange {
    std::string name;
    std::function<std::optional<std::vector<std::string>>(const std::vector<std::string>&)> transform;
};
// Removes the mood from all when every sample has it, else adds it where missing.
MoodChange moodChange(const SelectionSummary& summary, const std::string& mood);
// Every sample back to its detected moods.
MoodChange automaticMoods();

// ---- Tempo -----------------------------------------------------------------

// Changes whenever the number of loops or a loop's tempo does.
std::vector<double> tempoKey(const Records& loops);
// The tempo field's text: the common tempo ("120", "99.5"), else empty.
std::string tempoText(const Records& loops);
bool hasManualTempo(const Records& loops);
// "Applies to the 2 loops only" when not every sample is a loop.
std::optional<std::string> loopNote(std::int64_t loopCount, std::int64_t sampleCount);

// ---- Place of the field recordings ------------------------------------------


struct Place {
    bool mixed = false;
    std::optional<GeoPoint> common;  // only when not mixed
    bool operator==(const Place&) const = default;
};
// The places of the recordings (none: no place of its own) as one.
Place commonPlace(const std::vector<std::optional<GeoPoint>>& places);
// "Mixed", "Choose on Map…" or the place's "%.4f, %.4f".
std::string placeTitle(const Place& place);
// The reset button shows unless every recording is without a place.
bool showsPlaceReset(const Place& place);
// Where the picker starts: the common place, else the library's default.
std::optional<GeoPoint> pickerStart(const Place& place, const std::optional<GeoPoint>& libraryDefault);
// "Applies to the 2 field recordings only" when not every sample is one.
std::optional<std::string> fieldRecordingNote(std::int64_t recordingCount, std::int64_t sampleCount);

// ---- Tags --------------------------------------------------------------------

struct Chip {
    std::string text;
    double opacity = 1;
    std::string removeLabel;
    bool operator==(const Chip&) const = default;
};
// A tag on every sample reads plainly at full opacity; on some of them, with
// its count ("drums (2)") and faded.
Chip chip(const SelectionSummary::TagCount& tag, std::int64_t sampleCount);

// The samples whose tags can be written into the files themselves, in order.
std::vector<std::int64_t> writableSamples(const std::vector<SampleRecord>& samples,
                                          const std::function<bool(std::int64_t)>& isOnStick);
// One sample's part of that.
bool isWritable(const SampleRecord& sample, bool onStick);

}  // namespace MultiSelection

// Everything the inspector of several samples shows, read in one go.
struct MultiSelectionShown {
    struct GridRow {
        std::string label;
        std::string value;  // as shown: "Mixed", the en dash or the value
        bool operator==(const GridRow&) const = default;
    };
    std::int64_t count = 0;
    std::string countLine;
    std::string lengthLine;
    MultiSelection::FavoriteButton favorite;
    // Type, Category, Mood, Tempo (with loops only), Key, Format.
    std::vector<GridRow> grid;
    bool hasManualCategory = false;
    bool hasManualMoods = false;
    // The loops, which the tempo controls act on, and the field's text.
    std::vector<std::int64_t> loopIDs;
    std::string tempoText;
    std::vector<double> tempoKey;
    bool hasManualTempo = false;
    std::optional<std::string> loopNote;
    MultiEdit::Values edits;
    // The samples not on a USB drive, for the device settings.
    std::vector<std::int64_t> onThisMac;
    // The field recordings, which the place controls act on; no place
    // section without them.
    std::vector<std::int64_t> recordingIDs;
    MultiSelection::Place place;
    std::optional<std::string> fieldRecordingNote;
    std::vector<SelectionSummary::TagCount> tags;
    std::vector<MultiSelection::Chip> chips;
    std::vector<std::int64_t> writable;
};

}  // namespace velk
