#pragma once

// What the drawers under the library (the drum and melody panels, the sample
// editor) build and do alike.

template <typename T>
class QPointer;
class QObject;
class QVBoxLayout;
class QVariantAnimation;
class QWidget;

namespace velk {

struct DropZone;

namespace BottomPanelParts {

// The panel's column, edge to edge, under a plain divider line.
QVBoxLayout* column(QWidget* panel);
// A closed panel takes no height and hides; an open one is free to take the
// height its contents ask for. Returns `open`.
bool fitOpen(QWidget* panel, bool open);
// The small control size of the panels' headers and track controls.
void smallControl(QWidget* widget);
// Marks `widget` as `zone` on its window's drop target, once a window: the
// window stands for the target, which is no QObject.
void markDropZone(QWidget* widget, QPointer<QObject>& markedOn, const DropZone& zone);
// The fade of a drop target's highlight (0 to 1) while a drag hovers it:
// each step sets `highlight` and repaints `owner`.
QVariantAnimation* highlightFade(QWidget* owner, double& highlight, int milliseconds);
// Moves `highlight` to `target`: at once while nothing is drawn yet, else
// through `fade`.
void fadeHighlight(QVariantAnimation* fade, double& highlight, double target, bool drawn);

}  // namespace BottomPanelParts

}  // namespace velk
