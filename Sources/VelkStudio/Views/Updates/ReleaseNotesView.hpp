#pragma once

// Release notes below an alert's message: the "Release Notes" label over a
// read-only text box sized to the screen, or one grey sentence when the
// notes are empty. Every text goes in as plain text: notes come from the
// network.

#include <string>

class QColor;
class QFont;
class QScreen;
class QTextDocument;
class QWidget;

namespace velk::ReleaseNotesView {

// The view for `notes` on `screen` (none: the comfortable size).
QWidget* make(const std::string& notes, QScreen* screen, QWidget* parent);

// The formatted lines put into `document` through a cursor, in `body`'s
// family and sizes from its point size, in `text`'s colour.
void fill(QTextDocument& document, const std::string& notes, const QFont& body, const QColor& text);

}  // namespace velk::ReleaseNotesView
