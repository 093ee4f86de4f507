/*
 * Presents marks that a widget paints itself, and that have no widgets of their own, to assistive
 * tools as accessible children of that widget. The view's interface counts the marks and makes a
 * child interface for an index when first asked, then reuses it. A child stores no mark data: it
 * reads the current list again for each question, so its name, place and role follow what the view
 * reports now. The marks object is held by plain reference or pointer and must outlive the
 * questions asked through it.
 */
#include "VelkStudio/Views/Editor/PaintedMarks.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>

#include <map>
#include <set>
#include <optional>
#include <utility>

#include "VelkStudio/Views/QtText.hpp"

namespace velk {

namespace {

// One mark, by its index among the view's marks of the moment.
class MarkAccessible final : public QAccessibleInterface {
public:
    MarkAccessible(QWidget* view, const PaintedMarks& marks, int index) : view_(view), marks_(&marks), index_(index) {}
    // An interface whose index has run off the list turns invalid instead of being removed: if
    // five marks become three, index 4 is invalid until the list grows again.
    bool isValid() const override { return mark().has_value(); }
    // A mark has no QObject, so its window and parent are found through the view.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ && view_->window() ? view_->window()->windowHandle() : nullptr; }
    QVector<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation) const override {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        const auto shown = mark();
        if (!shown) return {};
        if (t == QAccessible::Name) return qs(shown->name);
        if (t == QAccessible::Value) return qs(shown->value);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const auto shown = mark();
        if (!shown) return {};
        // Mark positions are relative to the view, while accessibility wants screen coordinates.
        // The casts drop fractions, so 10.7 becomes 10. view_ is not null here, because mark()
        // answers nothing once the view is gone.
        const QPoint topLeft = view_->mapToGlobal(QPoint(static_cast<int>(shown->x), static_cast<int>(shown->y)));
        return QRect(topLeft, QSize(static_cast<int>(shown->width), static_cast<int>(shown->height)));
    }
    QAccessible::Role role() const override {
        const auto shown = mark();
        if (!shown) return QAccessible::NoRole;
        // Tested first, so a mark that is both picture and button is announced as a graphic.
        if (shown->picture) return QAccessible::Graphic;
        return shown->button ? QAccessible::Button : QAccessible::StaticText;
    }
    QAccessible::State state() const override { return {}; }

private:
    // The one way to the mark's data. It answers nothing when the view is destroyed or the index
    // is out of range, and callers turn that into an empty result.
    std::optional<PaintedMark> mark() const {
        if (!view_) return std::nullopt;
        const auto marks = marks_->paintedMarks();
        if (index_ < 0 || index_ >= static_cast<int>(marks.size())) return std::nullopt;
        return marks[static_cast<std::size_t>(index_)];
    }

    QPointer<QWidget> view_;
    const PaintedMarks* marks_;
    int index_;
};

// The view with its marks as children.
class MarksAccessible final : public QAccessibleWidget {
public:
    MarksAccessible(QWidget* view, const PaintedMarks& marks, QAccessible::Role role, std::string name)
        : QAccessibleWidget(view, role), marks_(marks), name_(std::move(name)) {}
    int childCount() const override { return static_cast<int>(marks_.paintedMarks().size()); }
    QAccessibleInterface* child(int index) const override {
        // Checked before the map is touched, since children_[index] would add an entry for a bad
        // index.
        if (index < 0 || index >= childCount()) return nullptr;
        auto& cached = children_[index];
        if (!cached) {
            cached = new MarkAccessible(widget(), marks_, index);
            // Registering gives the interface an id and hands its ownership to Qt's accessibility
            // cache; the map here only remembers the pointer.
            QAccessible::registerAccessibleInterface(cached);
        }
        return cached;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Compares pointers, which works because child() returns the same interface for the same
        // index each time.
        for (const auto& [index, made] : children_)
            if (made == child) return index;
        return -1;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return qs(name_);
        return QAccessibleWidget::text(t);
    }

private:
    const PaintedMarks& marks_;
    std::string name_;
    // Filled lazily from the const child(), hence mutable. Entries stay when the list shrinks, and
    // the range check in child() keeps them out of reach.
    mutable std::map<int, QAccessibleInterface*> children_;
};

}  // namespace

QAccessibleInterface* paintedMarksAccessible(QWidget* view, const PaintedMarks& marks, int role, std::string name) {
    return new MarksAccessible(view, marks, static_cast<QAccessible::Role>(role), std::move(name));
}

// The static set lasts as long as the process, so repeated calls with one factory install it once;
// a different function is installed as well.
void installAccessibleFactory(QAccessibleInterface* (*factory)(const QString&, QObject*)) {
    static std::set<QAccessibleInterface* (*)(const QString&, QObject*)> installed;
    if (installed.insert(factory).second) QAccessible::installFactory(factory);
}

}  // namespace velk
