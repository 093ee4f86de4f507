// The sidebar's keys: F toggles the favourite mark, the arrows open and
// close a focused list's nested items.

#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Composition/Library/KeyRegistry.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"

namespace velk {

namespace {

// An arrow acts once, on a focused list of the active window.
KeyEntry nestingKey(std::string id, KeyPress::Key arrow, bool open) {
    return {.id = std::move(id),
            .scope = KeyScope::sidebarArrow,
            .matches = [arrow](const KeyPress& press, const KeyContext& context) -> std::optional<int> {
                // The number pad's flag is not a modifier here.
                if (press.key != arrow || press.isRepeat || KeyRules::anyModifier(press)) return std::nullopt;
                if (!context.windowIsActive || context.dialogOpen || context.editingText || !context.listFocused)
                    return std::nullopt;
                return 0;
            },
            .perform = [open](AppModel& model, const KeyRoute&, SidebarNesting* nesting) {
                return area<SidebarCoordinator>(model).setNested(open, nesting);
            }};
}

void registerSidebarKeys() {
    KeyRegistry::add({.id = "toggleFavorite",
                      .scope = KeyScope::root,
                      .matches = [](const KeyPress& press, const KeyContext& context) -> std::optional<int> {
                          if (!KeyRules::letter(press, context, 'f') || !context.hasActionTargets) return std::nullopt;
                          return 0;
                      },
                      .perform = [](AppModel& model, const KeyRoute&, SidebarNesting*) {
                          area<SidebarCoordinator>(model).toggleFavorite(area<SelectionState>(model).actionTargets());
                          return true;
                      }});
    KeyRegistry::add(nestingKey("openNested", KeyPress::Key::right, true));
    KeyRegistry::add(nestingKey("closeNested", KeyPress::Key::left, false));
}

}  // namespace

VELK_WINDOW_KEYS(registerSidebarKeys);

}  // namespace velk
