#pragma once

#include <filesystem>

#include "VelkCore/Support/Files/FolderError.hpp"

namespace velk {

// Where the program keeps the library database and its other per-user data.
namespace LibraryLocation {

// $TESSMERE_DATA_DIR when set (even empty: the current folder), else
// $XDG_DATA_HOME/Tessmere, else ~/.local/share/Tessmere. Created with its
// parents on every call (nothing is cached); throws FolderError. Absolute.
std::filesystem::path dataFolder();

// $HOME, else the user database's home folder; throws FolderError when
// neither names one.
std::filesystem::path homeFolder();

// Where files the program can make again are kept: $TESSMERE_CACHE_DIR when
// set to an absolute path, else $XDG_CACHE_HOME/Tessmere, else
// ~/.cache/Tessmere. Not created here; throws FolderError without a home.
std::filesystem::path cacheFolder();

// dataFolder() / "library.sqlite".
std::filesystem::path databaseURL();

}  // namespace LibraryLocation

}  // namespace velk
