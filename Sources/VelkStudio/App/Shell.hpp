#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velk {

// The window icon follows the palette: the dark icon while it is dark.
namespace AppIconSwitcher {
// Sets the icon now and again on every palette change; one watch only.
void start();
// The icon names to try, first first.
inline const char* const* names(bool dark) {
    static const char* const darkNames[] = {"AppIconDark", "AppIcon", nullptr};
    static const char* const lightNames[] = {"AppIcon", nullptr};
    return dark ? darkNames : lightNames;
}
}  // namespace AppIconSwitcher

// The credits as HTML: the logo when shipped, then the acknowledgements or
// a notice that they are missing.
namespace CreditsDocument {
std::string text();
// With the credits file given (none: missing).
std::string text(const std::optional<std::filesystem::path>& credits);
}

// Undo and redo in the focused editable text field, before the
// application's own undo list. False when it did nothing.
namespace TextUndo {
bool perform(bool redo);
}

}  // namespace velk
