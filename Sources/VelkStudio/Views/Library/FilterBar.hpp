#pragma once

#include <memory>
#include <string>
#include <vector>
#include "VelkStudio/Views/ViewFactory.hpp"

class QWidget;

namespace velk {

class AppModel;
class MainQueue;

// The strip above the library list: the microphone button or the recording
// capsule, "Filters…" with its popover, a chip per active filter with
// "Clear All", the shuffle buttons; below it the listening-model offer and
// the strip of a search by example. It reads the model and edits the browse
// filter; it filters nothing itself.
class FilterBar {
public:
    // The bar belongs to its widget and goes with it.
    static FilterBar* make(AppModel& model, MainQueue& queue, QWidget* parent = nullptr);
    // The bar whose widget this is; none for any other widget.
    static FilterBar* of(QWidget* widget);
    ~FilterBar();
    FilterBar(const FilterBar&) = delete;
    FilterBar& operator=(const FilterBar&) = delete;

    QWidget* widget() const;

    // What the strip shows now: its layout's rows, the chip titles and the
    // titles of the buttons shown, in order.
    struct Shown {
        int rows = 1;
        std::vector<std::string> chips;
        std::vector<std::string> buttons;
    };
    Shown shown() const;

    // The popovers, as the buttons open them (tools and tests use these).
    void showFilters();
    void showTempo();
    QWidget* filtersPopover() const;
    QWidget* tempoPopover() const;
    // Draws what changed now instead of at the next turn of the queue.
    void renderNow();

private:
    FilterBar(AppModel& model, MainQueue& queue, QWidget* parent);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

namespace ViewKinds {
inline constexpr ViewKind filterBar{"filterBar"};
}  // namespace ViewKinds

}  // namespace velk
