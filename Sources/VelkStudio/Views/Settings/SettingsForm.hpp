#pragma once

// The grouped-form pieces the settings tabs share.

class QGroupBox;
class QLabel;
class QScrollArea;
class QString;
class QVBoxLayout;
class QWidget;

namespace velk::SettingsForm {

// The whole page as a frameless area scrolling up and down, for a tab taller
// than the window's fixed size; the caller sets its content.
QScrollArea* scrollingPage(QWidget* page);
// A page's column: 20 px margins, 12 px between its parts.
QVBoxLayout* pageLayout(QWidget* page);
// A titled group of rows (the header may be empty).
QGroupBox* section(const QString& header, QWidget* parent);
// A secondary text that wraps to the form's width and is never cut.
QLabel* note(const QString& text, QWidget* parent);
// A paragraph in the primary colour that wraps the same way.
QLabel* paragraph(const QString& text, QWidget* parent);

}  // namespace velk::SettingsForm
