#pragma once

// What the drawers under the library (the drum and melody panels, the sample
// editor) build and do alike.

#include <vector>

template <typename T>
class QPointer;
class QObject;
class QVBoxLayout;
class QVariantAnimation;
class QWidget;

namespace velk {

struct DropZone;

// A drawer under the library that shows its header alone when the detail
// column cannot give every open drawer its full height; the main window
// decides which give way (BottomPanelHeights).
class HeightSharingPanel {
public:
    virtual ~HeightSharingPanel() = default;
    virtual QWidget* widget() = 0;
    virtual void setHeaderOnly(bool headerOnly) = 0;
    virtual bool isHeaderOnly() const = 0;
    // The drawer's height with its body and with its header alone, whichever
    // shows now, so that giving way never makes the room it was short of.
    virtual int openHeight() const = 0;
    virtual int headerHeight() const = 0;
};

namespace BottomPanelParts {

// The panel's column, edge to edge, under a plain divider line.
QVBoxLayout* column(QWidget* panel);
// A closed panel takes no height and hides; an open one is free to take the
// height its contents ask for. Returns `open`.
bool fitOpen(QWidget* panel, bool open);
// The height of `panel`'s column: its parts that are not hidden, with the
// parts of `body` (hidden or not) when `withBody`, without them otherwise.
int columnHeight(const QWidget* panel, const std::vector<QWidget*>& body, bool withBody);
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
