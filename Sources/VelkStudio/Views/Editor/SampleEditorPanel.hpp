#pragma once

#include <optional>
#include <string>
#include <vector>

#include "VelkStudio/Views/BottomPanelParts.hpp"

class QWidget;

namespace velk {

struct AppEnvironment;
class MainQueue;

// What the sample editor panel's widgets show now, read back from them.
struct SampleEditorShown {
    struct Header {
        bool playEnabled = false;
        std::string playSymbol;
        bool displaysEnabled = false;
        std::optional<std::string> display;  // the display whose toggle is on
        std::vector<std::string> tools;
        std::optional<std::string> tool;  // the tool whose toggle is on
        bool zoomOut = false;
        bool zoomIn = false;
        bool fit = false;
        std::optional<std::string> name;
        bool instructionsButton = false;
    };
    struct Trim {
        std::string line;
        std::optional<std::string> fade;  // none: no fade row
        std::vector<std::string> buttons;
    };
    struct Edit {
        std::string title;
        bool open = false;
        bool reverse = false;
        std::string speed, volume, lowPass, highPass;
        std::vector<std::string> buttons;
    };
    struct CueRow {
        int number = 0;
        std::string time;
        std::string label;
        bool selected = false;
    };
    struct Cues {
        std::string add;
        std::vector<CueRow> rows;
        int listHeight = 0;  // 0: no list
        std::optional<std::string> note;
    };
    struct TagRow {
        std::string sound;
        std::string range;
        bool selected = false;
    };
    struct Tags {
        std::string chooser;
        std::vector<TagRow> rows;
        int listHeight = 0;
        std::optional<std::string> note;
    };

    std::string presentation;  // "compact", "open", "closed"
    Header header;
    std::optional<std::string> hint;
    std::string body;  // "editor" or "placeholder"
    Trim trim;
    Edit edit;
    Cues cues;
    std::optional<Tags> tags;  // none: no tag panel
};

// The sample editor in the main window's detail column: the compact strip
// or the open editor (nothing when closed) with its header, the waveform,
// the hint and the trim, edit, cue and tag panels. It stores nothing of its
// own: every control calls the model, and each part redraws from what it
// read, at most once per turn of the main queue.
class SampleEditorPanel : public HeightSharingPanel {
public:
    static SampleEditorPanel& make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent);
    // The panel of a widget make() gave, else none.
    static SampleEditorPanel* of(QWidget* widget);
    virtual ~SampleEditorPanel() = default;

    virtual SampleEditorShown shown() const = 0;
    // Cue and tag rows made so far: rows are kept by id and made only for
    // ids that were not listed before.
    virtual int rowsMade() const = 0;
};

}  // namespace velk
