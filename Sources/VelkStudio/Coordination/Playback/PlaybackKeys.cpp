// Space, the window's play and stop key.

#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Composition/Library/KeyRegistry.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"

namespace velk {

namespace {

// Registers Space at root scope: the match function decides whether a press is taken, and the
// perform function hands it to togglePlayback, which stops a playing sound or starts a preview.
void registerPlaybackKeys() {
    KeyRegistry::add({.id = "togglePlayback",
                      .scope = KeyScope::root,
                      .matches = [](const KeyPress& press, const KeyContext& context) -> std::optional<int> {
                          // While text is being edited, Space has to remain a typed character.
                          if (context.editingText || press.key != KeyPress::Key::space) return std::nullopt;
                          // A held Space plays nothing more.
                          if (KeyRules::commandHeld(press) || press.isRepeat) return std::nullopt;
                          // Zero is still a match; only an empty answer declines the press.
                          return 0;
                      },
                      .perform = [](AppModel& model, const KeyRoute&, SidebarNesting*) {
                          area<PlaybackCoordinator>(model).togglePlayback();
                          return true;
                      }});
}

}  // namespace

VELK_WINDOW_KEYS(registerPlaybackKeys);

}  // namespace velk
