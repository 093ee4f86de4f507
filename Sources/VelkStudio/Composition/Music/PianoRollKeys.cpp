/*
 * Maps a key, its modifiers and whether anything is selected to one command, or to none when the
 * key is not taken.
 */
#include "VelkStudio/Composition/Music/PianoRollKeys.hpp"

namespace velk::PianoRollKeys {

std::optional<Command> command(Key key, Modifiers modifiers, bool selectionEmpty) {
    switch (key) {
    case Key::deleteKey:
    case Key::forwardDelete:
        if (selectionEmpty) return std::nullopt;
        return Command{Action::deleteSelected, 0};
    case Key::up:
    case Key::down: {
        if (selectionEmpty) return std::nullopt;
        // Shift makes the step an octave: Shift with down gives -12, up alone gives 1.
        const std::int64_t by = modifiers.shift ? 12 : 1;
        return Command{Action::transpose, key == Key::up ? by : -by};
    }
    case Key::escape:
        if (selectionEmpty) return std::nullopt;
        return Command{Action::emptySelection, 0};
    case Key::a:
        // Needs Command alone, and unlike the keys above it works with nothing selected.
        if (!modifiers.command || modifiers.shift || modifiers.option || modifiers.control) return std::nullopt;
        return Command{Action::selectAll, 0};
    case Key::space:
        return Command{Action::togglePlayback, 0};
    case Key::other:
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace velk::PianoRollKeys
