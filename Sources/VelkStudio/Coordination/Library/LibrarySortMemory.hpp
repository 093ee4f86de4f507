#pragma once

#include <string_view>

#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"

namespace velk {

class Preferences;

// The list's sort order, kept in the settings so the list comes back in the
// order the user chose last.
namespace LibrarySortMemory {
inline constexpr std::string_view key = "library.sort";
// The kept order; the default one when none is kept or it cannot be read.
LibrarySortChoice restored(const Preferences& preferences);
void keep(Preferences& preferences, const LibrarySortChoice& sort);
}  // namespace LibrarySortMemory

}  // namespace velk
