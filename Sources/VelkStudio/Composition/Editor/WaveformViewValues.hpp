#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Music/Editor/SampleEditorDrawer.hpp"
#include "VelkCore/Features/Music/Editor/WaveformPointerZones.hpp"
#include "VelkCore/Features/Music/Editor/WaveformViewport.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/State/Editor/EditorPicture.hpp"
#include "VelkStudio/Composition/Editor/EditorTimeline.hpp"

namespace velk {

// A cue as the waveform area places it: its stored time in seconds.
struct WaveformCue {
    std::int64_t id = 0;
    double seconds = 0;
    std::string label;
    bool operator==(const WaveformCue&) const = default;
};

// Everything the waveform area decides from, read once per redraw from the
// editor state and the model.
struct WaveformFacts {
    EditorTimeline timeline;
    double height = 0;
    SampleEditorDrawer drawer{SampleEditorDrawer::Presentation::compact, std::nullopt, WaveformDisplay::waveform,
                              false, false};
    bool hasSelection = false;
    double nativeRate = 44100;
    // The model's kept range (the trim, else the whole sound); none without a sample.
    std::optional<ClosedRange> keptRange;
    // The sound's own trim; none when it keeps the whole sound.
    std::optional<ClosedRange> selectedTrim;
    std::vector<WaveformCue> cues;
    std::optional<std::int64_t> selectedCueID;
    std::optional<std::int64_t> startMarkerFrame;
    std::vector<ClosedRange> selectedSoundTags;
    // The selected sample's playhead while it is the one playing.
    std::optional<double> playhead;
};

namespace WaveformViewValues {

// Half widths of the grab columns, in points, and how far a press must
// move before it counts as a drag.
inline constexpr double cueHalfWidth = 9;
inline constexpr double handleHalfWidth = 8;
inline constexpr double cueDragDistance = 3;
inline constexpr double handleDragDistance = 1;
inline constexpr double catcherDragDistance = 4;
inline constexpr double dimmingOpacity = 0.55;
inline constexpr double fadedCueOpacity = 0.4;
inline constexpr double cueTrimTolerance = 0.0005;
inline constexpr double pinchZoomNotch = 1.1;

inline constexpr std::string_view trimmingHelp = "Drag across the sound to choose the part to keep.";
inline constexpr std::string_view playingHelp = "Click to play from here. Drag into your DAW to use the file.";
inline constexpr std::string_view unreadableNotice = "This sound could not be read, so there is no picture to draw.";
inline constexpr std::string_view renderingLabel = "Drawing the sound through the effects";

// The drawer is open on the trim tool.
bool isTrimming(const SampleEditorDrawer& drawer);
std::string_view areaHelp(const WaveformFacts& facts);

// The zones of the drawer's tool across the width (none without a tool).
std::vector<WaveformPointerZone> pointerZones(const WaveformFacts& facts);
// The pointer to show at x: the zone's while the drawer is open with a
// tool, else none (the arrow).
std::optional<WaveformPointer> pointer(const WaveformFacts& facts, double x);

// A click at x belongs to a cue, a selected tag or a trim or cue handle.
bool tapHitsControl(const WaveformFacts& facts, double x);

// What a click on the area does, once no marker or handle took it.
struct AreaClick {
    enum class Kind { none, addCue, placeStartMarker };
    Kind kind = Kind::none;
    bool clearsTagSelection = false;
    std::int64_t frame = 0;  // addCue
    double seconds = 0;      // placeStartMarker
    bool operator==(const AreaClick&) const = default;
};
AreaClick areaClick(const WaveformFacts& facts, double x, bool option);

// The trim's dimming and handles.
struct TrimHandle {
    TrimMarker marker = TrimMarker::start;
    double x = 0;
    bool draggable = false;
    std::string_view help;
    std::string_view accessibleName;
    bool operator==(const TrimHandle&) const = default;
};
struct TrimOverlayValues {
    bool shown = false;
    double leftDimWidth = 0;   // 0 … leftDimWidth
    double rightDimStart = 0;  // rightDimStart … width
    std::vector<TrimHandle> handles;
    bool operator==(const TrimOverlayValues&) const = default;
};
TrimOverlayValues trimOverlay(const WaveformFacts& facts);

enum class CueColor { orange, yellow };
struct CueMarkerValues {
    std::int64_t id = 0;
    int number = 0;
    bool visible = false;
    double x = 0;
    CueColor color = CueColor::orange;
    double opacity = 1;
    bool draggable = false;
    std::string help;
    std::string accessibleName;
    std::string accessibleValue;
    bool operator==(const CueMarkerValues&) const = default;
};
std::string_view toString(CueColor color);  // "orange", "yellow"
// One per cue, in list order, numbered from 1.
std::vector<CueMarkerValues> cueMarkers(const WaveformFacts& facts);

// What a press at x grabs, in order of precedence: the topmost visible cue
// marker, then a draggable trim handle, else the area.
struct WaveformGrab {
    enum class Kind { area, cue, handle };
    Kind kind = Kind::area;
    std::size_t index = 0;  // into cues or the overlay's handles
    bool operator==(const WaveformGrab&) const = default;
};
WaveformGrab grab(const WaveformFacts& facts, double x);

// The start marker's x while its frame is set and visible.
std::optional<double> startMarkerX(const WaveformFacts& facts);
std::optional<double> playheadX(const WaveformFacts& facts);

// The range a sweep from t0 to t1 washes.
ClosedRange wash(double t0, double t1);

// The level and time under a pinch's start, kept for the whole pinch.
struct PinchAnchor {
    double level = 1;
    double seconds = 0;
    bool operator==(const PinchAnchor&) const = default;
};
PinchAnchor pinchAnchor(const WaveformViewport& editorViewport, const EditorTimeline& timeline, double startX);
// A Ctrl + wheel turn of `angleDelta` eighths of a degree as a magnification.
double wheelMagnification(double angleDelta);

// The inputs the drawn waveform depends on: equal inputs draw the same
// picture. With a revision the peaks are not compared.
struct WaveformViewInputs {
    std::vector<float> peaks;
    std::optional<std::int64_t> revision;
    WaveformViewport viewport;
    std::uint32_t color = 0;  // ARGB
    bool normalize = false;
    std::int64_t points = 1;
    double height = 0;
    double scale = 1;
    bool operator==(const WaveformViewInputs& other) const;
};
// One column per whole point, at least 1; the spectrogram rounds up.
std::int64_t waveformPoints(double width);
std::int64_t spectrogramPoints(double width);

// The delayed spinner: it belongs to one sample and one display.
struct SpinnerTarget {
    std::int64_t sampleID = 0;
    WaveformDisplay display = WaveformDisplay::waveform;
    bool operator==(const SpinnerTarget&) const = default;
};
// What the delayed call waits for: a selected sample whose picture is reading.
std::optional<SpinnerTarget> spinnerTarget(std::optional<std::int64_t> selectedID, EditorPicturePhase phase,
                                           WaveformDisplay display);
enum class PictureOverlay { none, spinner, unreadable };
std::string_view toString(PictureOverlay overlay);  // "none", "spinner", "unreadable"
PictureOverlay pictureOverlay(std::optional<std::int64_t> selectedID, EditorPicturePhase phase,
                              WaveformDisplay display, const std::optional<SpinnerTarget>& delayed);

// How the cursor of each pointer is made.
enum class CursorFallback { sizeHorizontal, cross, openHand };
struct WaveformCursorLook {
    std::string_view symbol;  // empty: the system's resize cursor
    std::string_view extra;   // drawn at the bottom-right, empty for none
    double width = 26;
    double height = 26;
    double hotX = 13;
    double hotY = 13;
    CursorFallback fallback = CursorFallback::sizeHorizontal;
    bool operator==(const WaveformCursorLook&) const = default;
};
WaveformCursorLook cursorLook(const WaveformPointer& pointer);

}  // namespace WaveformViewValues

}  // namespace velk
