#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Music/Editor/EditorTag.hpp"
#include "VelkCore/Features/Music/Editor/EditorTags.hpp"
#include "VelkStudio/Composition/Editor/EditorTagValues.hpp"

class QPainter;
class QWidget;

namespace velk {

struct AppEnvironment;
class MainQueue;

// The 40-point strip above a field recording's waveform: an icon where each
// visible tag starts (the sounds heard, the user's tags, the species found),
// crowded ones gathered behind a "+n" badge whose popover lists the rest.
// Clicks select, the context menu and Delete (while it has focus) remove or
// dismiss, a sideways scroll pans. It has no height without tags or for a
// sound that is not a field recording. The tags load on the main queue
// whenever the recording, its tag or species revision or the indexing
// phase changes, the newest load replacing any still waiting.
class TagTimelineRail {
public:
    static TagTimelineRail& make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent);
    static TagTimelineRail* of(QWidget* widget);
    virtual ~TagTimelineRail() = default;

    virtual QWidget* widget() = 0;
    // The tags of the last load.
    virtual const std::vector<EditorTag>& tags() const = 0;
    virtual int loads() const = 0;
    // The layout at the current width and viewport.
    virtual std::vector<TagRailSlot> slots() const = 0;
    virtual std::vector<EditorTagValues::RailSlotPlace> places() const = 0;
    virtual std::string_view symbolOf(const EditorTag& tag) const = 0;
    // The open popover and the index of its slot in the current layout.
    virtual QWidget* popover() const = 0;
    virtual std::optional<std::size_t> openSlot() const = 0;
    // Lays out and draws the whole rail, as a paint of it does.
    virtual void paint(QPainter& painter) = 0;
};

}  // namespace velk
