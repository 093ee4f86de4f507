#pragma once

// The text styles the first-run and report sheets share: fonts scaled from
// the window's body font, labels that never read markup, and buttons that
// answer Return only when they are the sheet's default.

class QFont;
class QLabel;
class QPushButton;
class QString;
class QWidget;

namespace velk::FirstRunText {

enum class Style { title2, headline, body, callout, caption };
enum class Weight { regular, semibold, bold };

// `base` as the style draws it (a headline is bold unless told otherwise).
QFont font(const QFont& base, Style style, Weight weight = Weight::regular);
// A plain-text label in `style`, wrapping over as many lines as it needs.
QLabel* label(const QString& text, Style style, QWidget* parent, bool secondary = false);
// A sheet button named `name`; only `isDefault` takes Return.
QPushButton* button(const QString& title, const char* name, QWidget* parent, bool isDefault = false);

}  // namespace velk::FirstRunText
