#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Music/Drums/DrumSwap.hpp"

namespace velk {

struct CollectionNode;
struct DrumPattern;
struct DrumPreset;

// What the drum panel's pattern controls, groove menu, loaded-sounds menu
// and kit sheet show, worked out without a display.

namespace DrumControlsText {
inline constexpr std::string_view shuffle = "Shuffle Kit";
inline constexpr std::string_view shuffleHelp =
    "Swap every unlocked track for a similar sound from the library. Lock the tracks you want to keep.";
inline constexpr std::string_view soundVariety = "Sound variety";
inline constexpr std::string_view soundVarietyHelp =
    "Similar stays close to the current sound. Balanced offers more options, and Adventurous reaches further. "
    "All keep the same instrument and one-shot or loop.";
inline constexpr std::string_view swing = "Swing";
inline constexpr std::string_view swingHelp =
    "50% is straight. Higher pushes every second step late, lower pulls it early. Double-click the value to reset.";
inline constexpr std::string_view changeSwing = "Change Swing";
inline constexpr std::string_view resetSwing = "Reset Swing";
inline constexpr std::string_view loadedSoundsHelp =
    "Keep the sounds loaded in the drum machine and the melody in a collection or sub-collection";
inline constexpr std::string_view saveSounds = "Save Sounds to Collection";
inline constexpr std::string_view saveToCollection = "Save to Collection";
inline constexpr std::string_view exportLoop = "Export Loop";
inline constexpr std::string_view exportLoopHelp = "Bounce the drum machine and the melody into one WAV loop";
inline constexpr std::string_view removeAll = "Remove All Tracks";
inline constexpr std::string_view removeAllHelp =
    "Take every sound and its steps out of the drum machine; the samples stay in your library. Edit > Undo brings "
    "them back.";

inline constexpr std::string_view starterRhythms = "Starter rhythms";
inline constexpr std::string_view grooveHelp =
    "A groove sets the project tempo and swing and gives each sound a rhythm that fits its category. Save your own "
    "from the pattern on screen.";
inline constexpr std::string_view saveGroove = "Save Pattern as Groove…";
inline constexpr std::string_view deleteGroove = "Delete Groove";
inline constexpr std::string_view saveAlertTitle = "Save Groove";
inline constexpr std::string_view saveAlertPlaceholder = "Name";
inline constexpr std::string_view saveAlertMessage =
    "Keeps these rhythms, the swing and the project tempo. Saving under an existing name replaces it.";
inline constexpr std::string_view save = "Save";
inline constexpr std::string_view cancel = "Cancel";
// The groove menu's label is cut to one line this wide.
inline constexpr int grooveLabelWidth = 160;

inline constexpr std::string_view newCollection = "New Collection…";
inline constexpr std::string_view newSubcollectionIn = "New Sub-collection In";
}  // namespace DrumControlsText

// "Similar", "Balanced", "Adventurous".
std::string_view soundVarietyTitle(DrumVariation variation);

// The forms of the row, widest first; the first that fits shows. Below the
// narrowest the tightest gives the kit shuffle its icon alone and the send
// buttons their sampler's short name, so a window near its least width
// still shows every title whole.
struct DrumControlsForm {
    enum class Row { full, compact, narrowest, tightest };
    Row row = Row::full;
    bool compact = false;
    std::optional<std::string_view> saveTitle;
    bool shortTitles = false;
};
const std::array<DrumControlsForm, 4>& drumControlsForms();
std::string_view toString(DrumControlsForm::Row row);
// The first form whose width fits `available`; the last when none does.
std::size_t firstFitting(const std::vector<int>& widths, int available);

// The swing slider works in hundredths of a percent (2500 ... 7500) so that
// the half percents a swing can show are reachable.
namespace DrumSwing {
inline constexpr int sliderScale = 100;
inline constexpr int sliderMinimum = 25 * sliderScale;
inline constexpr int sliderMaximum = 75 * sliderScale;
// 50 × s + 50, unrounded.
double sliderValue(double swing);
// The whole percent shown, halves away from zero.
std::int64_t percent(double swing);
std::string percentText(double swing);
// The swing a slider value writes: (round(v) − 50) ÷ 50.
double stored(double sliderValue);
}  // namespace DrumSwing

struct DrumControlItem {
    std::string title;
    bool enabled = true;
    std::string help;
    bool operator==(const DrumControlItem&) const = default;
};
struct DrumControlsInputs {
    struct Profile {
        std::string id;
        std::string name;
        std::string shortName;
    };
    std::size_t tracks = 0;
    bool canShuffle = false;
    bool loopHasContent = false;
    bool loopExportRunning = false;
    std::vector<Profile> profiles;  // connected, in their order
};
struct DrumControls {
    DrumControlItem shuffle;
    std::vector<DrumControlItem> send;  // one per profile, in order
    std::vector<std::string> sendShort;  // "Squid…": the titles of the tightest form
    DrumControlItem exportLoop;
    DrumControlItem removeAll;
};
DrumControls drumControls(const DrumControlsInputs& inputs);
// Every track's sample, in pattern order, duplicates kept: what a send takes.
std::vector<std::int64_t> drumSendIDs(const DrumPattern& pattern);

// The groove menu: choices with the one in use checked, then saving and
// deleting.
struct GrooveMenuEntry {
    enum class Kind { choice, divider, save, submenu, remove };
    Kind kind = Kind::divider;
    std::string title;
    std::optional<std::string> id;  // a choice's groove; none: the starter rhythms
    bool checked = false;
    bool enabled = true;
    std::vector<GrooveMenuEntry> children;
    bool operator==(const GrooveMenuEntry&) const = default;
};
struct GrooveMenu {
    std::string label;
    std::vector<GrooveMenuEntry> entries;
};
GrooveMenu grooveMenu(const std::optional<std::string>& presetID, const std::vector<DrumPreset>& userPresets,
                      const DrumPattern& pattern);

// The loaded-sounds menu over the collection tree.
struct LoadedSoundsEntry {
    enum class Kind { add, divider, newCollection, newIn, parent };
    Kind kind = Kind::divider;
    std::string title;
    std::optional<std::int64_t> collection;
    std::vector<LoadedSoundsEntry> children;
    bool operator==(const LoadedSoundsEntry&) const = default;
};
std::vector<LoadedSoundsEntry> loadedSoundsEntries(const std::vector<CollectionNode>& tree);

// One row of the kit sheet.
namespace KitSheetText {
inline constexpr std::string_view title = "Kit builder";
inline constexpr std::string_view emptyTitle = "No kit to suggest";
inline constexpr std::string_view emptyDescription =
    "Categories are needed to find matching sounds. They appear once indexing finishes.";
inline constexpr std::string_view cancel = "Cancel";
inline constexpr std::string_view tryInDrums = "Try in Drum Machine";
inline constexpr std::string_view saveAsCollection = "Save as Collection…";
inline constexpr std::string_view yourPick = "Your pick";
inline constexpr std::string_view chooseAnySound = "Choose Any Sound";
inline constexpr std::string_view previousHelp = "Try the previous suggestion";
inline constexpr std::string_view nextHelp = "Try the next suggestion";
inline constexpr std::string_view previewHelp = "Preview";
inline constexpr std::string_view ruleOutHelp = "Leave this sound out of the suggestions";
inline constexpr int width = 560;
inline constexpr int height = 480;
}  // namespace KitSheetText

struct KitRowInputs {
    std::string title;
    bool isAnchor = false;
    std::size_t candidates = 0;
    std::int64_t choice = 0;
    bool anySound = false;
    std::optional<std::string> pickName;
    std::optional<std::string> pickFolder;  // the folder part of its path; "" at the top
};
struct KitRowButton {
    enum class Action { previous, next, chooseAnySound, preview, useCategory, ruleOut };
    Action action = Action::preview;
    std::string title;
    std::string help;
    bool operator==(const KitRowButton&) const = default;
};
struct KitRowValues {
    std::string title;
    std::optional<std::string> pick;
    std::optional<std::string> folder;    // "/" for a pick at the top of its folder
    std::optional<std::string> missing;   // "No Snare in this library"
    std::optional<std::string> position;  // "Your pick" or "2 of 12"
    std::vector<KitRowButton> buttons;    // left to right
};
KitRowValues kitRow(const KitRowInputs& inputs);

}  // namespace velk
