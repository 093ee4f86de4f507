#pragma once

#include <memory>

class QWidget;

namespace velk {

class AppModel;
class MainQueue;

// What the main area shows while no folder has been added: the invitation
// and the two ways to begin, both handed to the model.
class EmptyLibraryView {
public:
    EmptyLibraryView(AppModel& model, MainQueue& queue, QWidget* parent);
    ~EmptyLibraryView();
    EmptyLibraryView(const EmptyLibraryView&) = delete;
    EmptyLibraryView& operator=(const EmptyLibraryView&) = delete;

    QWidget* widget() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velk
