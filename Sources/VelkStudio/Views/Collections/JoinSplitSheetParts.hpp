#pragma once

// Pieces the join and split sheets build from.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace velk::JoinSplitSheetParts {

// A plain-text label, its font scaled by `scale`; `secondary` fades it to the
// placeholder colour.
QLabel* label(std::string_view text, QWidget* parent, double scale = 1.0, bool secondary = false);
// Shows `text`; none empties the label and hides it.
void showText(QLabel* label, const std::optional<std::string>& text);
// The rounded box behind a list: the mid colour at `opacity`.
QWidget* roundedWell(float opacity, QWidget* parent);

// One of the sheet's closing buttons: its title, object name and action.
struct Button {
    std::string_view title;
    const char* objectName;
    std::function<void()> action;
};
struct ButtonRow {
    QHBoxLayout* layout;
    QPushButton* choose;
};
// Cancel at the leading edge and the default button at the trailing edge:
// Return presses the default button, never Cancel.
ButtonRow buttonRow(QWidget* sheet, Button cancel, Button choose);

}  // namespace velk::JoinSplitSheetParts
