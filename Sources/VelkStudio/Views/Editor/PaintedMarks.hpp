#pragma once

#include <string>
#include <vector>

class QAccessibleInterface;
class QObject;
class QString;
class QWidget;

namespace velk {

// A mark a view paints and hit-tests itself, as assistive technology is
// told of it: its name and value, and where it lies in the view.
struct PaintedMark {
    std::string name;
    std::string value;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool button = false;  // else static text
    bool picture = false;  // a picture (a graphic), not text
};

// A view that paints its marks answers what they are, read anew each time.
class PaintedMarks {
public:
    virtual ~PaintedMarks() = default;
    virtual std::vector<PaintedMark> paintedMarks() const = 0;
};

// The accessible face of `view`, whose marks `marks` gives (an interface of
// the same object): an element of `role` (a QAccessible::Role) named `name`
// with one child per mark.
QAccessibleInterface* paintedMarksAccessible(QWidget* view, const PaintedMarks& marks, int role, std::string name);

// Installs `factory` for the process on its first call; later calls with
// the same factory do nothing. Main thread.
void installAccessibleFactory(QAccessibleInterface* (*factory)(const QString&, QObject*));

}  // namespace velk
