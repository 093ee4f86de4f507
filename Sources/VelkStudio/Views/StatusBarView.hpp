#pragma once

#include <memory>
#include <string>

class QWidget;

namespace velk {

class AppModel;
class MainQueue;

// The 36-point bar at the foot of the detail column: what runs in the
// background (or the count line), the selection count, the last undo step
// and the loop toggle. Renders again, once per main-queue turn, after any
// value it read changes.
class StatusBarView {
public:
    StatusBarView(AppModel& model, MainQueue& queue, QWidget* parent);
    ~StatusBarView();
    StatusBarView(const StatusBarView&) = delete;
    StatusBarView& operator=(const StatusBarView&) = delete;

    QWidget* widget() const;
    // The activity text shown, with the count line's extras.
    std::string text() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velk
