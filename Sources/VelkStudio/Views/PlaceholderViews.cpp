/*
 * Registers the tour card's kind with a builder that returns the factory's closed drawer and uses
 * neither the environment nor the queue.
 */
#include "VelkStudio/Views/PlaceholderViews.hpp"

namespace velk {

namespace {

template <const char* caption>
QWidget* captioned(ViewKind kind, const AppEnvironment&, MainQueue&, QWidget* parent) {
    return ViewFactory::placeholder(kind, caption, parent);
}

QWidget* drawer(ViewKind kind, const AppEnvironment&, MainQueue&, QWidget* parent) {
    return ViewFactory::closedDrawer(kind, parent);
}

}  // namespace

VELK_VIEW_KIND(ViewKinds::tourCard, drawer, true);

}  // namespace velk
