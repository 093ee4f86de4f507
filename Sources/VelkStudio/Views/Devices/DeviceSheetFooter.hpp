#pragma once

// The footer parts the two device send sheets share: the bar that runs while
// a send is under way, and Cancel beside Send, the sheet's default button.

#include <functional>

class QProgressBar;
class QPushButton;
class QWidget;

namespace velk::DeviceSheetFooter {

// An endless bar `width` by 12, without text.
QProgressBar* makeBusy(int width, QWidget* parent);
// Cancel, never the default button; it runs `dismiss` when there is one.
QPushButton* makeCancel(const char* objectName, std::function<void()> dismiss, QWidget* parent);
// Send, the default button.
QPushButton* makeSend(const char* objectName, QWidget* parent);

}  // namespace velk::DeviceSheetFooter
