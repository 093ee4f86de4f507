#pragma once

// What the drawers under the library (the drum and melody panels, the sample
// editor) build and do alike.

#include <algorithm>
#include <utility>
#include <vector>

template <typename T>
class QPointer;
class QLabel;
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
    // What the body can give up of its open height and keep every control
    // in reach (the editor's waveform and the melody's roll grow shorter, the
    // drum rows scroll in less room), and how much it gives up now.
    virtual int yieldable() const { return 0; }
    virtual void yieldHeight(int) {}
};

namespace BottomPanelParts {
int columnHeight(const QWidget* panel, const std::vector<QWidget*>& body, bool withBody);
void showBody(const std::vector<QWidget*>& parts, const std::vector<QWidget*>& body, bool headerOnly);
void setHeight(QWidget* part, int height);
}  // namespace BottomPanelParts

// The height sharing of a drawer whose column ends in a body that gives way
// whole: one of several sets of parts (an invitation, or the working parts),
// the one given last to setBody. Each body can grow as much shorter as the
// other where the column lacks room. `Panel` is the drawer's interface.
template <class Panel>
class ColumnBodySharing : public Panel {
public:
    void setHeaderOnly(bool headerOnly) final {
        if (headerOnly_ == headerOnly) return;
        headerOnly_ = headerOnly;
        BottomPanelParts::showBody(parts_, body_, headerOnly_);
    }
    bool isHeaderOnly() const final { return headerOnly_; }
    int openHeight() const final { return BottomPanelParts::columnHeight(column_, body_, true) + shortBy_; }
    int headerHeight() const final { return BottomPanelParts::columnHeight(column_, body_, false); }
    // Whichever body shows gives up the same height, so the drawer keeps
    // its height as it fills or empties.
    int yieldable() const final { return spare_; }
    void yieldHeight(int by) final {
        by = std::clamp(by, 0, spare_);
        if (by == shortBy_) return;
        shortBy_ = by;
        for (const auto& [part, height] : giving_) BottomPanelParts::setHeight(part, height - by);
    }

protected:
    // `column` is the drawer's widget, `parts` every part a body is made of.
    void shareColumn(const QWidget* column, std::vector<QWidget*> parts) {
        column_ = column;
        parts_ = std::move(parts);
    }
    // Each of `giving` (one part of each body) stands at its height, and up
    // to `spare` shorter where the column lacks room.
    void shareGiving(std::vector<std::pair<QWidget*, int>> giving, int spare) {
        giving_ = std::move(giving);
        spare_ = spare;
        shortBy_ = 0;
        for (const auto& [part, height] : giving_) BottomPanelParts::setHeight(part, height);
    }
    // Shows `body` of the parts, unless the drawer gave way to the others.
    void setBody(std::vector<QWidget*> body) {
        body_ = std::move(body);
        BottomPanelParts::showBody(parts_, body_, headerOnly_);
    }

private:
    const QWidget* column_ = nullptr;
    std::vector<QWidget*> parts_;
    std::vector<QWidget*> body_;
    std::vector<std::pair<QWidget*, int>> giving_;
    int spare_ = 0;
    int shortBy_ = 0;
    bool headerOnly_ = false;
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
// Shows the `parts` that are in `body`, none when `headerOnly`.
void showBody(const std::vector<QWidget*>& parts, const std::vector<QWidget*>& body, bool headerOnly);
// Holds `part` at `height`.
void setHeight(QWidget* part, int height);
// The room an empty drawer's invitation stands in, `label` centred in it:
// the drawer holds the room's height, as a label's own size hint keeps the
// least height it was ever held to.
QWidget* invitationRoom(QLabel* label);
// The small control size of the panels' headers and track controls; a
// push button among them answers Enter.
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
