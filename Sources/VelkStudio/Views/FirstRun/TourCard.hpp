#pragma once

#include "VelkStudio/Views/ViewFactory.hpp"

class QLabel;
class QPushButton;
class QWidget;

namespace velk::ViewKinds {
inline constexpr ViewKind tourCard{"tourCard"};
}  // namespace velk::ViewKinds

namespace velk {

// The guided tour's floating card over the detail area: the current hint,
// its place in the tour, "Skip Tour" and "Next" or "Done". The main window
// places it and hides it once the tour ends.
namespace TourCard {
// The card's parts, for tests and the driver; none when `card` is no card.
struct Parts {
    QLabel* title = nullptr;
    QLabel* message = nullptr;
    QLabel* position = nullptr;
    QPushButton* skip = nullptr;
    QPushButton* next = nullptr;
};
Parts parts(QWidget* card);
}  // namespace TourCard

}  // namespace velk
