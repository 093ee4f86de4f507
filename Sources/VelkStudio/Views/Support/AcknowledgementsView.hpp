#pragma once

#include <string>

class QTextBrowser;
class QWidget;

namespace velk {

// The Acknowledgements window's content: the credits, read once when it is
// made, selectable and copyable but never editable; links open in the
// user's browser.
namespace AcknowledgementsView {
inline constexpr int documentMargin = 16;
QTextBrowser* make(const std::string& html, QWidget* parent = nullptr);
}  // namespace AcknowledgementsView

}  // namespace velk
