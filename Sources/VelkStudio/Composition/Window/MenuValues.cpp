/*
 * Maps Mac key equivalents to desktop keys, picks what an undo or redo acts on, and draws nonzero
 * shuffle seeds.
 */
#include "VelkStudio/Composition/Window/MenuValues.hpp"

#include <algorithm>

namespace velk {

std::string MenuKey::text() const {
    std::string text;
    if (ctrl) text += "Ctrl+";
    if (alt) text += "Alt+";
    if (shift) text += "Shift+";
    if (meta) text += "Meta+";
    return text + key;
}

MenuKey menuKey(std::string key, bool command, bool option, bool control, bool shift) {
    // Only ASCII letters change, so the bytes of other characters stay as they are.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    // The order differs from the parameters: shift comes before control, which lands in `meta`.
    MenuKey result{std::move(key), command, option, shift, control};
    // Desktops take these two for themselves: Ctrl+Alt+L locks the screen,
    // and Ctrl+Meta combinations belong to the window manager.
    if (result == MenuKey{"L", true, true, false, false}) result = MenuKey{"L", true, false, true, false};
    if (result == MenuKey{"R", true, false, false, true}) result = MenuKey{"R", true, true, false, false};
    return result;
}

UndoOutcome runUndoChain(bool redo, const std::function<bool(bool)>& textUndo, const std::optional<std::string>& step,
                         MenuModel& model) {
    // An empty `textUndo` is skipped; one that returns true ends the chain before the model is
    // asked.
    if (textUndo && textUndo(redo)) return UndoOutcome::text;
    const std::string command = redo ? "redo" : "undo";
    if (step && model.canPerform(command)) {
        model.perform(command, {});
        return UndoOutcome::list;
    }
    return UndoOutcome::beep;
}

std::uint64_t shuffleSeed(std::uint64_t randomBelowMaximum) {
    // The cap keeps the largest input from wrapping to 0: 2^64 − 1 becomes 2^64 − 2, then 2^64 −
    // 1.
    return std::min(randomBelowMaximum, UINT64_MAX - 1) + 1;
}

std::uint64_t drawShuffleSeed(std::mt19937_64& generator) {
    std::uniform_int_distribution<std::uint64_t> draws(0, UINT64_MAX - 1);
    return shuffleSeed(draws(generator));
}

}  // namespace velk
