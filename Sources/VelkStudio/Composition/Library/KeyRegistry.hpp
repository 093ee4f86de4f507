#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VelkStudio/Composition/Library/SidebarValues.hpp"

namespace velk {

class AppModel;
class SidebarNesting;

// Where the window routes a press: the content's single keys, the arrows
// over a focused sidebar list, and Escape while the detail column shows.
enum class KeyScope : std::uint8_t { root, sidebarArrow, searchEscape };

// One window key as its area registers it: when a press is this key (the
// route's number, or none), and what it does on the model. The keys of one
// scope never match the same press, so their order does not count.
struct KeyEntry {
    std::string id{};  // the route's action; stable
    KeyScope scope = KeyScope::root;
    std::function<std::optional<int>(const KeyPress&, const KeyContext&)> matches{};
    // True when the key was used. None: only the window acts on it.
    std::function<bool(AppModel&, const KeyRoute&, SidebarNesting*)> perform{};
};

namespace KeyRegistry {

// Registration happens while the program starts (VELK_WINDOW_KEYS); ids are unique.
void add(KeyEntry entry);
const std::vector<KeyEntry>& entries();
const KeyEntry* find(const std::string& action);

// The route of the key the press is in the scope; pass for none.
KeyRoute route(KeyScope scope, const KeyPress& press, const KeyContext& context);
// Performs a routed key; false when it was not used, for pass and for a
// key only the window acts on.
bool perform(AppModel& model, const KeyRoute& route, SidebarNesting* nesting);

}  // namespace KeyRegistry

// What several areas' keys read of a press.
namespace KeyRules {
// A command key combination belongs to the menus, and produces no plain letter.
inline bool commandHeld(const KeyPress& press) { return press.ctrl || press.alt || press.meta; }
inline bool anyModifier(const KeyPress& press) { return press.shift || commandHeld(press); }
// One plain letter typed outside a text field.
inline bool letter(const KeyPress& press, const KeyContext& context, char which) {
    return !context.editingText && !commandHeld(press) && press.text.size() == 1 && press.text[0] == which;
}
}  // namespace KeyRules

// Runs `registration` once while the program starts.
struct KeyEntriesRegistrar {
    explicit KeyEntriesRegistrar(void (*registration)()) { registration(); }
};

}  // namespace velk

#define VELK_KEYS_CONCAT_(a, b) a##b
#define VELK_KEYS_CONCAT(a, b) VELK_KEYS_CONCAT_(a, b)
// In an area's own file: VELK_WINDOW_KEYS(registerCueKeys);
#define VELK_WINDOW_KEYS(registration) \
    static const ::velk::KeyEntriesRegistrar VELK_KEYS_CONCAT(velkWindowKeys_, __COUNTER__)(registration)
