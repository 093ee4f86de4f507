#pragma once

#include <cstdint>
#include <optional>

namespace velk {

// The piano roll's keys while it has focus. A key the table does not take
// is left to the enclosing views (Delete and the arrows with nothing
// selected, "a" with other modifiers, every other key).
namespace PianoRollKeys {

enum class Key { deleteKey, forwardDelete, up, down, escape, a, space, other };

struct Modifiers {
    bool shift = false;
    bool command = false;  // Ctrl on Linux
    bool option = false;
    bool control = false;  // the Meta key on Linux
};

enum class Action { deleteSelected, transpose, emptySelection, selectAll, togglePlayback };

struct Command {
    Action action = Action::deleteSelected;
    std::int64_t semitones = 0;  // for transpose
    bool operator==(const Command&) const = default;
};

// What the key does, or none when it is ignored.
std::optional<Command> command(Key key, Modifiers modifiers, bool selectionEmpty);

}  // namespace PianoRollKeys

}  // namespace velk
