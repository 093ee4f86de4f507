#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Composition/Music/MelodyTrackColors.hpp"

namespace velk {

struct MelodyTrack;

// What the melody panel and its track tabs show, worked out from the melody
// state without a display: the header's texts and enabling, the length
// choices, the current track's controls and each tab's face.

namespace MelodyPanelText {
inline constexpr std::string_view empty = "Drop a sound or MIDI file here.";
inline constexpr std::string_view play = "Play";
inline constexpr std::string_view stop = "Stop";
inline constexpr std::string_view playHelp = "Play the melody and the drum machine in a loop";
inline constexpr std::string_view stopHelp = "Stop";
inline constexpr std::string_view addSelected = "Add Selected";
inline constexpr std::string_view addSelectedHelp = "Give the melody another sound: the selected sample";
inline constexpr std::string_view openMidi = "Open MIDI…";
inline constexpr std::string_view openMidiHelp =
    "Replace the melody with a MIDI file, one track for each track in it. It follows the project tempo.";
inline constexpr std::string_view saveSounds = "Save Sounds to Collection";
inline constexpr std::string_view saveSoundsHelp = "Save the melody's sounds to a collection or sub-collection";
inline constexpr std::string_view length = "Length";
inline constexpr std::string_view lengthHelp =
    "How long the melody is before it starts again. Shortening it removes the notes past the end.";
inline constexpr std::string_view clearNotes = "Clear Notes";
inline constexpr std::string_view clearNotesHelp =
    "Take every note off every track; the sounds stay. Edit > Undo brings the notes back.";
inline constexpr std::string_view close = "Close Melody";
inline constexpr std::string_view closeHelp = "Close the melody";

inline constexpr std::string_view previewHelp = "Preview this sound";
inline constexpr std::string_view swap = "Use the Selected Sample";
inline constexpr std::string_view swapHelp = "Use the selected sample for this track";
inline constexpr std::string_view volumeGesture = "Change Track Volume";

inline constexpr std::string_view tabHelp = "%@. Drop a sample here to swap its sound.";
inline constexpr std::string_view removeHelp = "Remove this melody track";
inline constexpr std::string_view removeName = "Remove %@ from the melody";
inline constexpr std::string_view removeItem = "Remove Melody Track";
}  // namespace MelodyPanelText

// The panel's fixed sizes, in points.
namespace MelodyPanelLayout {
inline constexpr int rollHeight = 168;
// How short the roll grows where the window lacks room for it whole; it
// scrolls through the pitches either way.
inline constexpr int rollLeastHeight = 96;
inline constexpr int dropBorder = 2;
inline constexpr int dropInset = 2;
inline constexpr int soundWidth = 110;
inline constexpr int volumeWidth = 70;
inline constexpr int tabDot = 7;
inline constexpr int tabLabelWidth = 110;
inline constexpr int tabRemove = 14;
inline constexpr int tabRadius = 5;
inline constexpr int tabMargin = 7;   // a tab's sides
inline constexpr int tabSpacing = 4;  // between a tab's dot, label and remove button, and between tabs
// The label room each tab is sure of: where the tabs fill the room kept for
// them, longer labels give way to it.
inline constexpr int tabKeptLabelWidth = 40;
// The room a header keeps for `tracks` tabs, with their labels or without:
// the tabs fill it, so a tab added never moves "Add Selected" beside them,
// nor makes the full header give way to the compact one.
inline constexpr int keptTabsWidth(int tracks, bool labels) {
    const int tab = 2 * tabMargin + tabDot + (labels ? tabSpacing + tabKeptLabelWidth : 0) + tabSpacing + tabRemove;
    return tracks * tab + (tracks - 1) * tabSpacing;
}
inline constexpr int fadeMilliseconds = 120;
}  // namespace MelodyPanelLayout

// The header's two forms, widest first: the first that fits shows.
enum class MelodyHeaderForm { full, compact };
inline constexpr MelodyHeaderForm melodyHeaderForms[] = {MelodyHeaderForm::full, MelodyHeaderForm::compact};
std::string_view toString(MelodyHeaderForm form);

struct MelodyHeaderItem {
    std::string title;
    bool enabled = true;
    std::string help;
    bool operator==(const MelodyHeaderItem&) const = default;
};
struct MelodyHeaderInputs {
    std::size_t tracks = 0;
    bool hasNotes = false;
    std::size_t drumTracks = 0;
    bool playing = false;
    bool hasTargets = false;
};
// Play, Add Selected, Open MIDI…, the loaded-sounds menu, Length, Clear
// Notes and Close, in order. The loaded-sounds menu enables itself.
struct MelodyHeader {
    enum Item { play, addSelected, openMidi, loadedSounds, length, clearNotes, close, count };
    std::vector<MelodyHeaderItem> items;
};
MelodyHeader melodyHeader(const MelodyHeaderInputs& inputs);

// The length menu: 1, 2, 4 and the current bar count, distinct, ascending.
struct MelodyLengthChoice {
    std::int64_t bars = 1;
    std::string title;  // "1 bar", "16 bars"
    bool operator==(const MelodyLengthChoice&) const = default;
};
std::vector<MelodyLengthChoice> melodyLengthChoices(std::int64_t bars, std::string_view locale = {});

// The current track's controls.
struct MelodyControlsInputs {
    bool inLibrary = false;                 // its sample is in the library
    std::optional<std::int64_t> focused;    // the library's focused sample
};
struct MelodyTrackControls {
    bool soundEnabled = false;
    bool soundMissing = false;  // the name in orange
    bool swapEnabled = false;
    std::string volumeName;
};
MelodyTrackControls melodyTrackControls(const MelodyTrack& track, const MelodyControlsInputs& inputs);

// One track tab.
struct MelodyTabInputs {
    std::size_t position = 0;
    std::string soundName;
    std::optional<std::string> selectedTrack;
    std::optional<DropZone> hover;
    bool showsLabel = true;
};
struct MelodyTabValues {
    MelodyTrackColor color = MelodyTrackColor::accent;
    bool selected = false;
    bool dropTarget = false;
    std::optional<std::string> label;  // none in the compact header
    std::string name;                  // the select button's: the sound name
    std::string help;
    std::string removeName;
    bool operator==(const MelodyTabValues&) const = default;
};
MelodyTabValues melodyTab(const MelodyTrack& track, const MelodyTabInputs& inputs);
// How strongly the tab's background is filled: the track colour at 25 %
// when selected, the secondary colour at 12 % otherwise.
double melodyTabFill(bool selected);

}  // namespace velk
