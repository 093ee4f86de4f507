#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "VelkCore/Model/Editing/SampleEdit.hpp"

namespace velk {

enum class WaveformTool { trim, cue, tag };
inline constexpr std::array<WaveformTool, 3> allWaveformTools{WaveformTool::trim, WaveformTool::cue,
                                                              WaveformTool::tag};
std::string_view toString(WaveformTool tool);  // "trim", "cue", "tag"
std::optional<WaveformTool> waveformToolFrom(std::string_view raw);

enum class WaveformDisplay { waveform, spectrogram };
inline constexpr std::array<WaveformDisplay, 2> allWaveformDisplays{WaveformDisplay::waveform,
                                                                    WaveformDisplay::spectrogram};
std::string_view toString(WaveformDisplay display);  // "waveform", "spectrogram"
std::optional<WaveformDisplay> waveformDisplayFrom(std::string_view raw);

enum class TrimMarker { start, end };
enum class TagEdge { start, end };
enum class CueTapAction { play, remove };

// A tag being drawn (no id, no edge) or resized.
struct TagDrag {
    std::optional<std::int64_t> tagID;
    std::optional<TagEdge> edge;
    double anchor = 0;   // the fixed end
    double pointer = 0;  // where the pointer is now

    static constexpr double shortestTag = 0.1;

    // The tag's range as the drag shapes it, inside 0 … duration.
    ClosedRange range(double duration) const;
    bool operator==(const TagDrag&) const = default;
};

// The part of the drawer kept between runs.
struct SampleEditorStoredState {
    std::optional<bool> isOpen;
    std::optional<WaveformTool> tool;
    WaveformDisplay display = WaveformDisplay::waveform;
    bool isHelpExpanded = false;
    bool helpFoldedOnce = false;

    bool operator==(const SampleEditorStoredState&) const = default;
};

// The editor drawer: shown or not, the chosen tool and display, the help
// panel, and the one drag in progress with the rules that turn it into a new
// trim range, cue position or tag range. A plain value.
struct SampleEditorDrawer {
    enum class Presentation { compact, open, closed };
    static std::string_view toString(Presentation presentation);  // "compact", "open", "closed"
    static std::optional<Presentation> presentationFrom(std::string_view raw);
    // nil for compact, true for open, false for closed.
    static std::optional<bool> storedValue(Presentation presentation);
    static Presentation presentationFromStored(std::optional<bool> storedValue);

    struct MarkerDrag {
        TrimMarker marker;
        double seconds;
        bool operator==(const MarkerDrag&) const = default;
    };
    struct CueDrag {
        std::int64_t id;
        double seconds;
        bool operator==(const CueDrag&) const = default;
    };
    struct EndedTagDrag {
        std::optional<std::int64_t> tagID;  // none for a new tag
        ClosedRange range;
        bool operator==(const EndedTagDrag&) const = default;
    };

    static constexpr double shortestKeptRange = 0.01;

    Presentation presentation = Presentation::compact;
    std::optional<WaveformTool> tool;
    WaveformDisplay display = WaveformDisplay::waveform;
    bool isHelpExpanded = false;
    bool helpFoldedOnce = false;
    std::optional<MarkerDrag> markerDrag;
    std::optional<CueDrag> cueDrag;
    std::optional<TagDrag> tagDrag;

    SampleEditorDrawer(Presentation presentation, std::optional<WaveformTool> tool, WaveformDisplay display,
                       bool helpExpanded, bool helpFoldedOnce);
    // From the stored values: unknown tool names mean no tool, any display
    // name but "spectrogram" the waveform.
    static SampleEditorDrawer stored(std::optional<bool> storedOpen, std::optional<std::string_view> toolName,
                                     std::optional<std::string_view> displayName, bool helpExpanded,
                                     bool helpFoldedOnce);

    bool isOpen() const { return presentation == Presentation::open; }
    bool isShowing() const { return presentation != Presentation::closed; }
    CueTapAction cueTapAction() const { return tool == WaveformTool::cue ? CueTapAction::remove : CueTapAction::play; }

    SampleEditorStoredState storedState() const;
    bool storedStateChanged(const SampleEditorDrawer& from) const { return storedState() != from.storedState(); }

    void open() { presentation = Presentation::open; }
    void close();
    void toggle();
    void sampleSelected();
    void select(std::optional<WaveformTool> newTool);
    void selectDisplay(WaveformDisplay newDisplay) { display = newDisplay; }
    void toggleTool(WaveformTool chosen);
    void setHelp(bool expanded) { isHelpExpanded = expanded; }
    // Folds an expanded help panel the first time only; true when it did.
    bool foldHelpAfterFirstEdit();

    // Trim markers.
    bool beginMarkerDrag(TrimMarker marker, double atSeconds);
    void moveMarkerDrag(double toSeconds);
    ClosedRange keptRange(ClosedRange kept, double duration) const;
    // The new kept range, or none when it did not change.
    std::optional<ClosedRange> endMarkerDrag(ClosedRange kept, double duration);
    static ClosedRange moving(TrimMarker marker, double to, ClosedRange in, double duration);
    // The range a sweep across the waveform keeps (widened to `seen`), or
    // none when shorter than the shortest kept range.
    std::optional<ClosedRange> trimmedRange(std::optional<ClosedRange> seen, double from, double to,
                                            double duration) const;

    // Cue points.
    bool beginCueDrag(std::int64_t id, double atSeconds);
    void moveCueDrag(double toSeconds);
    double cueSeconds(std::int64_t id, double stored) const;
    std::optional<CueDrag> endCueDrag(double duration);

    // Tags.
    bool beginTagDrag(double atSeconds);
    bool beginTagResize(std::int64_t id, TagEdge edge, double atSeconds, ClosedRange stored);
    void moveTagDrag(double toSeconds);
    ClosedRange tagRange(ClosedRange stored, std::int64_t id, double duration) const;
    std::optional<EndedTagDrag> endTagDrag(double duration);

    bool operator==(const SampleEditorDrawer&) const = default;

private:
    void endDrags();
};

}  // namespace velk
