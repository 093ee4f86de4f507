#pragma once

// What the field-recording sections of the inspector show: its place, noise
// reduction, species and sounds. Pure decisions, tested without widgets.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Audio/Denoise/NoiseJobPhase.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Model/Records/SpeciesKinds.hpp"
#include "VelkCore/Storage/Store/SoundOccurrence.hpp"
#include "VelkCore/Storage/Store/SoundTags.hpp"
#include "VelkCore/Support/Text/TimestampDisclosure.hpp"

namespace velk {

class DescriptorFilter;
struct SampleRecord;
struct SampleTrim;

// "50%": a fraction as whole per cent, rounded half away from zero.
std::string wholePercent(double fraction);

namespace FieldPlace {

inline constexpr std::string_view title = "Recorded at";
inline constexpr std::string_view failure = "Could not save the place.";
inline constexpr std::string_view regionNote = "Set a place to filter species by region.";
inline constexpr std::string_view openInMaps = "Open in Maps";
inline constexpr std::string_view changePlace = "Change Place…";
inline constexpr std::string_view useLibraryPlace = "Use the Library's Place";
// The preview map's span, in degrees of latitude and of longitude.
inline constexpr double previewSpan = 0.6;

struct Values {
    std::optional<GeoPoint> shown;  // the own place, else the library's
    bool own = false;
    std::string button;       // "1.5000, 2.0000", "… (library)" or "Choose on Map…"
    std::string markerTitle;  // "Recorded here" or "Library's place"; empty without a point
    std::vector<std::string> previewMenu;
    bool showsClear = false;
    bool showsMaps = false;
    bool showsNote = false;

    bool operator==(const Values&) const = default;
};

Values values(const std::optional<GeoPoint>& own, const std::optional<GeoPoint>& libraryPlace, bool speciesReady);

}  // namespace FieldPlace

namespace FieldNoise {

// The amount slider's lowest value: only "Turn Off" reaches 0.
inline constexpr double minimumAmount = 0.05;

enum class State { none, running, active };

struct Values {
    State state = State::none;
    std::string title;  // "Noise reduction" or "Noise reduction: 50%"
    bool accentTitle = false;
    // Running: waiting, or the progress with its cut percentage.
    bool queued = false;
    double progress = 0;
    std::string progressText;
    // Active: the stored amount.
    double amount = 0;
    // None: the note under "Reduce Noise", and whether it can be clicked
    // (not while this build cannot obtain the model).
    std::string note;
    bool canReduce = true;

    bool operator==(const Values&) const = default;
};

// Shown for a field recording of positive length.
bool isShown(const SampleRecord& sample);
// The amount stored in the trim, once made valid for the file; 0 without one.
double storedAmount(const std::optional<SampleTrim>& trim, double duration);
// `notOffered`: why this build cannot obtain the model, while it is missing.
Values values(const std::optional<NoiseJobPhase>& job, double storedAmount, bool modelReady,
              const std::optional<std::string>& notOffered = std::nullopt);

}  // namespace FieldNoise

// A slider that writes once per finished change: a drag only moves it, the
// release writes its last value; a keyboard step writes at once.
class ReleasedValue {
public:
    void press() { held_ = true; }
    // The value to write now, if any.
    std::optional<double> change(double value);
    std::optional<double> release();
    const std::optional<double>& dragged() const { return dragged_; }

private:
    bool held_ = false;
    std::optional<double> dragged_;
};

namespace TimestampChips {

// The chips shown by default before the rest are offered.
inline constexpr int limit = 4;

struct Layout {
    enum class Button { none, more, fewer };
    int shown = 0;
    Button button = Button::none;
    std::string title;  // "+3" or "Show Fewer"
    std::string help;   // "Show all 7 timestamps" or "Show fewer timestamps"

    bool operator==(const Layout&) const = default;
};

Layout layout(const TimestampDisclosure& disclosure);
using Disclosures = std::map<std::string, TimestampDisclosure>;
// One entry per key with its new total; an expanded row stays expanded.
Disclosures reconcile(const Disclosures& old, const std::vector<std::pair<std::string, int>>& totals);
// The entry of `key`, or a collapsed one of `total`.
TimestampDisclosure of(const Disclosures& disclosures, const std::string& key, int total);
// "Play from 1:05", or "Your tag: play from 1:05".
std::string help(double start, bool tagged);

inline constexpr std::string_view dismiss = "Dismiss This Timestamp";
inline constexpr std::string_view removeTag = "Remove Tag";

}  // namespace TimestampChips

namespace FieldSpecies {

inline constexpr double minimumConfidence = 0.8;
inline constexpr std::string_view title = "Species in this recording";
inline constexpr std::string_view offer = "Download Species Model…";
inline constexpr std::string_view allKinds = "All Kinds";

// `notOffered` stands for the offer while this build cannot obtain the model.
enum class Content { list, offer, notOffered, nothing };
Content content(bool hasOccurrences, bool speciesReady, bool indexing, bool listening, bool obtainable = true);

using Kinds = std::map<std::string, SpeciesKind>;
SpeciesKind kindOf(const Kinds& kinds, const std::string& scientific);
// In the order of all kinds, whatever the order of the rows.
std::vector<SpeciesKind> kindsHeard(const Kinds& kinds);
// "All Kinds", an empty divider, then the plural of each kind heard; empty
// below two kinds.
std::vector<std::string> kindMenu(const std::vector<SpeciesKind>& heard);
std::vector<SpeciesOccurrence> listed(const std::vector<SpeciesOccurrence>& occurrences, const Kinds& kinds,
                                      const std::optional<SpeciesKind>& shownKind);
// The chosen kind while still heard, else all kinds.
std::optional<SpeciesKind> keptKind(const std::optional<SpeciesKind>& shownKind, const std::vector<SpeciesKind>& heard);
// The kind beside a name: none for birds.
std::optional<std::string> kindText(SpeciesKind kind);

}  // namespace FieldSpecies

namespace FieldSounds {

inline constexpr std::string_view title = "Sounds in this recording";

// Once species are named, a "Birds" row holding none of the user's tags
// repeats them and is left out.
std::vector<SoundOccurrence> shown(const std::vector<SoundOccurrence>& occurrences, bool speciesNamed);
bool isShown(bool speciesNamed, bool anyShown);
// "Listening…" or "No sounds identified." when no row is shown.
std::optional<std::string> emptyText(bool anyShown, bool indexing);
// "Show every recording with birds"
std::string nameHelp(std::string_view name);
// The library's filter with only its category changed.
DescriptorFilter narrowed(DescriptorFilter filter, const std::string& name);

// What a chip's menu offers.
struct StampMenu {
    enum class Item { none, dismiss, removeTag };
    Item item = Item::none;
    std::optional<SoundTag> tag;  // the tag "Remove Tag" removes
};
StampMenu menu(const SoundStamp& stamp, const std::vector<SoundTag>& editorTags);

}  // namespace FieldSounds

}  // namespace velk
