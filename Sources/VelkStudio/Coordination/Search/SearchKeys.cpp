// Escape over the detail column: it leaves the search field, then clears the search.

#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Composition/Library/KeyRegistry.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"

namespace velk {

namespace {

// Escape pressed in the active window with no dialog over it.
bool windowEscape(const KeyPress& press, const KeyContext& context) {
    return press.key == KeyPress::Key::escape && context.windowIsActive && !context.dialogOpen;
}

void registerSearchKeys() {
    // The window takes the focus from the field itself; the text stays.
    KeyRegistry::add({.id = "endSearchEditing",
                      .scope = KeyScope::searchEscape,
                      .matches = [](const KeyPress& press, const KeyContext& context) -> std::optional<int> {
                          if (!windowEscape(press, context) || !context.searchFieldEditing) return std::nullopt;
                          return 0;
                      }});
    KeyRegistry::add({.id = "clearSearch",
                      .scope = KeyScope::searchEscape,
                      .matches = [](const KeyPress& press, const KeyContext& context) -> std::optional<int> {
                          if (!windowEscape(press, context) || context.searchFieldEditing) return std::nullopt;
                          // Another field takes its own Escape.
                          if (context.editingText || context.searchEmpty) return std::nullopt;
                          return 0;
                      },
                      .perform = [](AppModel& model, const KeyRoute&, SidebarNesting*) {
                          area<SearchCoordinator>(model).setSearchText("");
                          return true;
                      }});
}

}  // namespace

VELK_WINDOW_KEYS(registerSearchKeys);

}  // namespace velk
