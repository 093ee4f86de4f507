#pragma once

// Caption lines of the Advanced tab that change colour with what they say,
// and the small busy indicator beside its buttons.

class QLabel;
class QProgressBar;
class QWidget;

namespace velk::SettingsCaptions {

enum class Tone { secondary, failure, warning };

// A caption (SettingsForm::note) in the tone's colour: faded, red or orange.
void setTone(QLabel* caption, Tone tone);
// A small indeterminate progress bar, hidden until shown.
QProgressBar* busyIndicator(QWidget* parent);

}  // namespace velk::SettingsCaptions
