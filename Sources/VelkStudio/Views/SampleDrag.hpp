#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

class QMimeData;
class QMouseEvent;
class QObject;
class QPixmap;
class QWidget;

namespace velk {

class AppModel;
struct SampleRecord;
struct DropZone;

// Dragging a sample out of the application: the sample's own file as a
// "text/uri-list", with the copy action only.
namespace SampleDrag {
// The drag's data; the caller owns it.
QMimeData* mimeData(const SampleRecord& record);
// The URLs and actions a drag of `record` carries, as written in its data.
std::vector<std::string> urls(const SampleRecord& record);
std::vector<std::string> actions(const SampleRecord& record);
// Calls `grabbed` with the sample's id, then runs the drag from `source`
// with `image` under the pointer. Returns whether the file was copied.
bool run(QWidget* source, const SampleRecord& record, const std::function<void(std::int64_t)>& grabbed,
         const QPixmap& image);
// The data of a drag of several files, in order, and running such a drag:
// copies only, `image` under the pointer. Returns whether they were copied.
QMimeData* mimeData(const std::vector<std::filesystem::path>& files);
bool run(QWidget* source, const std::vector<std::filesystem::path>& files, const QPixmap& image);
}  // namespace SampleDrag

// A left press on a widget standing for one sample: past the platform's drag
// distance it becomes the sample's drag (its grab registered with playback),
// released inside the widget without that it is a click.
class SampleDragPress {
public:
    void press(const QMouseEvent& event);
    void move(QWidget* source, const QMouseEvent& event, const SampleRecord& record, AppModel& model);
    // Whether the release ends a click.
    bool release(const QWidget* source, const QMouseEvent& event);

private:
    std::optional<std::pair<int, int>> pressed_;
};

// Marks window areas as drop zones and makes the window one drop target:
// installed on the main window, it turns Qt's drag events into the calls of
// WindowDropDelegate and keeps `AppModel.dropZones` up to date with the
// frames of the marked widgets.
class WindowDrop {
public:
    WindowDrop(AppModel& model, QWidget* window);
    ~WindowDrop();
    WindowDrop(const WindowDrop&) = delete;
    WindowDrop& operator=(const WindowDrop&) = delete;

    // `widget` stands for `zone` while it is shown; its frame follows moves,
    // resizes and visibility. A later mark of the same zone wins.
    void mark(QWidget* widget, const DropZone& zone);
    // Reports the marked frames to the model now.
    void reportZones();
    // The drop target installed on `window`; none before it is made.
    static WindowDrop* of(const QWidget* window);

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace velk
