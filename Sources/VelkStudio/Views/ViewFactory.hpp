#pragma once

#include <cstdint>
#include <string_view>

class QWidget;

namespace velk {

struct AppEnvironment;
class MainQueue;

// Every view the main window places, by its place. Views whose subsystem is
// not built yet come out as named placeholders: the collection header as a
// plain strip, and the
// drawers closed (no height), as they are when nothing opened them.
enum class ViewKind : std::uint8_t {
    sidebar,
    filterBar,
    collectionHeader,
    inspector,
    driveBrowser,
    map,
    places,
    effects,
    melody,
    drums,
    sampleEditor,
    tourCard,
};
std::string_view toString(ViewKind kind);

namespace ViewFactory {
// The view for `kind`, owned by `parent`; views follow the model on `queue`.
// Its object name is toString(kind).
QWidget* make(ViewKind kind, const AppEnvironment& environment, MainQueue& queue, QWidget* parent);
// Whether `kind` is still a placeholder.
bool isPlaceholder(ViewKind kind);
}  // namespace ViewFactory

}  // namespace velk
