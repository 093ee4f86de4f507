#pragma once

#include <compare>
#include <string_view>
#include <vector>

class QWidget;

namespace velk {

struct AppEnvironment;
class MainQueue;

// A view the main window places, by its place's name. Each view names its
// kind in its own header (namespace ViewKinds) and registers how it is made
// in its own source file with VELK_VIEW_KIND, so a new view touches no list.
struct ViewKind {
    std::string_view name;
    constexpr auto operator<=>(const ViewKind&) const = default;
};
constexpr std::string_view toString(ViewKind kind) { return kind.name; }

namespace ViewFactory {
using Maker = QWidget* (*)(ViewKind kind, const AppEnvironment& environment, MainQueue& queue, QWidget* parent);
// `placeholder`: the view's subsystem is not built yet and a named stand-in shows.
void add(ViewKind kind, Maker make, bool placeholder);
// The view for `kind`, owned by `parent`; views follow the model on `queue`.
// Its object name is toString(kind).
QWidget* make(ViewKind kind, const AppEnvironment& environment, MainQueue& queue, QWidget* parent);
// Whether `kind` is still a placeholder.
bool isPlaceholder(ViewKind kind);
// Every registered kind, by name.
std::vector<ViewKind> kinds();

// The stand-ins of views not built yet: a quiet caption where the view goes,
// or a drawer closed (no height), as it is when nothing opened it.
QWidget* placeholder(ViewKind kind, std::string_view caption, QWidget* parent);
QWidget* closedDrawer(ViewKind kind, QWidget* parent);

// The maker of a view whose widget takes the maker's own arguments, for
// VELK_VIEW_KIND(kind, ViewFactory::makeWidget<Widget>).
template <class Widget>
QWidget* makeWidget(ViewKind kind, const AppEnvironment& environment, MainQueue& queue, QWidget* parent) {
    return new Widget(kind, environment, queue, parent);
}

struct Registrar {
    Registrar(ViewKind kind, Maker make, bool placeholder = false) { add(kind, make, placeholder); }
};
}  // namespace ViewFactory

}  // namespace velk

#define VELK_VIEW_CONCAT_(a, b) a##b
#define VELK_VIEW_CONCAT(a, b) VELK_VIEW_CONCAT_(a, b)
// In a view's own source file: VELK_VIEW_KIND(ViewKinds::sidebar, makeSidebar);
#define VELK_VIEW_KIND(...) \
    static const ::velk::ViewFactory::Registrar VELK_VIEW_CONCAT(velkViewKind_, __COUNTER__)(__VA_ARGS__)
