// The cue keys: M adds a cue at the marker, a digit plays that cue.

#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Cues/CueCoordinator.hpp"
#include "VelkStudio/Composition/Library/KeyRegistry.hpp"

namespace velk {

namespace {

// "0" to "9" read as a number; other scripts' digits, or several keys' text, are not.
std::optional<int> cueDigit(const std::string& text) {
    if (text.size() != 1 || text[0] < '0' || text[0] > '9') return std::nullopt;
    return text[0] - '0';
}

void registerCueKeys() {
    KeyRegistry::add({.id = "addCueAtMarker",
                      .scope = KeyScope::root,
                      .matches = [](const KeyPress& press, const KeyContext& context) -> std::optional<int> {
                          if (!KeyRules::letter(press, context, 'm') || !context.hasSelectedSample) return std::nullopt;
                          return 0;
                      },
                      .perform = [](AppModel& model, const KeyRoute&, SidebarNesting*) {
                          area<CueCoordinator>(model).addCueAtMarker();
                          return true;
                      }});
    KeyRegistry::add({.id = "playCue",
                      .scope = KeyScope::root,
                      .matches = [](const KeyPress& press, const KeyContext& context) -> std::optional<int> {
                          // The number pad's flag counts as a modifier here.
                          if (context.editingText || KeyRules::anyModifier(press) || press.keypad) return std::nullopt;
                          return cueDigit(press.text);
                      },
                      .perform = [](AppModel& model, const KeyRoute& route, SidebarNesting*) {
                          area<CueCoordinator>(model).playCue(route.cueNumber);
                          return true;
                      }});
}

}  // namespace

VELK_WINDOW_KEYS(registerCueKeys);

}  // namespace velk
