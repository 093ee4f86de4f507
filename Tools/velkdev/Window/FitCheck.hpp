#pragma once

// Whether what a window shows fits the room it has: text a label or button
// cuts off (neither elided with a tooltip nor wrapped), widgets lying outside
// the parent that shows them, rows wider than the scroll area that holds
// them, siblings of one layout drawn over each other, and popups or dialogs
// hanging past the screen. `velkdev fit` runs it over
// every named state.

#include <QRect>
#include <QString>

#include <vector>

class QWidget;

namespace velkdev {

struct FitProblem {
    QString kind;    // "text cut", "outside parent", "overlap", "off screen", "scrolls sideways"
    QString widget;  // the widget and the named widgets it lies in
    QString detail;  // what needs what room
};

// The problems of every visible window, against `screen` (global
// coordinates) for the popups and dialogs.
std::vector<FitProblem> fitProblems(const QRect& screen);
// The problems of `root` and the widgets in it.
std::vector<FitProblem> fitProblemsIn(QWidget* root, const QRect& screen);

}  // namespace velkdev
