#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"
#include "VelkCore/Features/Music/Project/ProjectSettings.hpp"
#include "VelkStudio/Composition/Window/MenuValues.hpp"

namespace velk {

// The main toolbar's decisions: which items it holds at a width, the six
// toggles with their texts and disabling rule, the project summary, the
// volume button's face and clicks, and the view picker. Widgets only read
// these and call the model.

// ---- The six toggles.

enum class SecondaryControlID : std::uint8_t { effects, drumMachine, melody, sampleEditor, matchLoudness, autoplay };

struct SecondaryControl {
    SecondaryControlID id = SecondaryControlID::effects;
    std::string title;
    std::string systemImage;  // also its identity
    std::string help;
    // Disabled while the effects drawer asks where to bounce.
    bool offWhileBouncePanelOpen = false;
    // Shown beside the menu row, never bound: the menu bar owns the keys.
    std::optional<MenuKey> shortcut;

    bool operator==(const SecondaryControl&) const = default;
};

namespace SecondaryControls {
const SecondaryControl& control(SecondaryControlID id);
// The menu's order: sample editor, effects, melody, drum machine, loudness
// matching, autoplay.
std::vector<SecondaryControl> menuOrder();
// The same rule for a toolbar toggle and its menu row.
bool isDisabled(const SecondaryControl& control, bool choosingBounceTarget, bool libraryFrozen);
// The menu row's text: the title, and the shortcut after a tab (the menu
// draws it right-aligned as text).
std::string menuText(const SecondaryControl& control);
}  // namespace SecondaryControls

// ---- The layout.

enum class ToolbarItem : std::uint8_t {
    viewPicker,
    searchField,
    project,
    volume,
    effects,
    drumMachine,
    melody,
    matchLoudness,
    autoplay,
    sampleEditor,
    viewOptions,
    inspectorToggle,
};
std::string_view toString(ToolbarItem item);

struct ToolbarLayout {
    enum class Kind : std::uint8_t { grouped, menu };
    Kind kind = Kind::menu;
    std::vector<ToolbarItem> items;  // leading to trailing

    static constexpr double searchFieldWidth = 240;
    // The width the toolbar assumes before the main column is measured.
    static constexpr double unmeasuredWidth = 750;

    bool operator==(const ToolbarLayout&) const = default;
};
std::string_view toString(ToolbarLayout::Kind kind);  // "grouped" or "menu"
// From 1400 points of main column up the toggles stand in three groups;
// below, or for a width that is not a number, they fold into one menu.
ToolbarLayout toolbarLayout(double mainWidth, bool showsInspectorToggle);

// ---- The view picker.

namespace ViewPickerValues {
// No segment while a drive area is shown with drives connected.
std::optional<ViewMode> selection(ViewMode viewMode, bool driveAreaSelected, bool hasDevices);
// Choosing a mode there also selects "All Samples" in the sidebar.
bool choosingSelectsAllSamples(bool driveAreaSelected, bool hasDevices);
}  // namespace ViewPickerValues

// ---- The inspector toggle.

namespace InspectorToggleValues {
std::string help(bool shown);              // "Hide the inspector" / "Show the inspector"
std::string accessibilityValue(bool shown);  // "Shown" / "Hidden"
// The show or hide animation in milliseconds (ease-out); 0 with reduced motion.
int animationMilliseconds(bool reduceMotion);
}  // namespace InspectorToggleValues

// ---- Project tempo and key.

namespace ProjectValues {
inline constexpr std::string_view title = "Project tempo and key";
// "120 BPM · A", "92.5 BPM", "A"; none with neither tempo nor key.
std::optional<std::string> summary(const ProjectSettings& project);
// The tempo field's text in the user's locale, 0 or 1 fraction digits.
std::string tempoText(std::optional<double> bpm);

// What committing the tempo field does.
struct TempoEdit {
    enum class Kind : std::uint8_t { unchanged, clear, set };
    Kind kind = Kind::unchanged;
    double bpm = 0;  // with `set`
    bool operator==(const TempoEdit&) const = default;
};
// An empty field clears; a finite number above 0 is stored; 0 or less
// clears (the next start reads such a tempo as unset); anything else, infinity
// included, changes nothing. Read in the user's locale, the whole text.
TempoEdit tempoEdit(std::string_view text);
// The tempo "From selected" takes: the manual one, else the detected one,
// rounded to one decimal; none without either.
std::optional<double> selectedTempo(std::optional<double> bpm, std::optional<double> bpmManual);
}  // namespace ProjectValues

// ---- The volume button.

namespace VolumeValues {
inline constexpr float mutedAtMost = 0.0001f;
inline constexpr float restoredLevel = 0.9f;
// The four symbols, quietest first; the button lays out all of them.
const std::vector<std::string>& symbols();
bool isMuted(float level);
std::string symbol(float level);
std::string help(float level, bool sliderShown);
std::string accessibilityValue(float level);  // "26 percent"

// The button's own memory between clicks.
struct ButtonState {
    bool sliderShown = false;
    std::optional<float> levelBeforeMute;
    bool operator==(const ButtonState&) const = default;
};
// One click: the first only opens the panel; while it is open, clicks mute
// and unmute. Returns the new level, none when the level stays.
std::optional<float> press(ButtonState& state, float level);

// The panel: its size, the gap under the button and the slider's length.
inline constexpr int panelWidth = 48;
inline constexpr int panelHeight = 160;
inline constexpr int panelGap = 12;
}  // namespace VolumeValues

}  // namespace velk
