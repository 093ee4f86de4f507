#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Music/Editor/EditorTag.hpp"
#include "VelkCore/Features/Music/Editor/EditorTags.hpp"

class QPoint;
class QWidget;

namespace velk {

// The list of a crowded rail slot's further tags: a popup 300 points wide
// and at most 280 high, one row per tag after the first (symbol, name, kind,
// start). A click on a row gives the rail focus, selects the tag and closes
// the list; a row's context menu removes or dismisses it. Any click outside
// closes it.
namespace TagSlotPopover {

struct Actions {
    std::function<void()> focusRail;
    std::function<void(const EditorTag&)> select;
    std::function<void(const EditorTag&)> dismiss;
    std::function<std::string_view(const EditorTag&)> symbol;
};

inline constexpr int width = 300;
inline constexpr int maximumHeight = 280;

// Made as a popup of `parent`, its top-left at `topLeft` (global); deleted
// when closed.
QWidget* open(QWidget* parent, const QPoint& topLeft, const TagRailSlot& slot, Actions actions);
// Shows another layout's slot in place.
void showSlot(QWidget* popover, const TagRailSlot& slot);
// The tags its rows list, in order.
std::vector<EditorTag> rows(const QWidget* popover);

}  // namespace TagSlotPopover

}  // namespace velk
