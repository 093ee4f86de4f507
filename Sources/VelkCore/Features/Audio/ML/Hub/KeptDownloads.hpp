#pragma once

#include <cstdint>
#include <string_view>

#include "VelkCore/Features/Audio/ML/Packs/ModelStore.hpp"

namespace velk {

// What a download stopped part way (a quit, a lost connection) left in the
// models folder's "Downloads": the part files the next download of the pack
// resumes from.
namespace KeptDownloads {

// "<pack id>-<12 hex digits>.part", the name both installers give a pack's
// part files.
bool isPartOf(std::string_view fileName, std::string_view packID);

// Bytes of the pack's part files; links and other kinds of entries are left
// out, and a folder that cannot be read keeps nothing.
std::int64_t bytes(const ModelStore& store, std::string_view packID);

}  // namespace KeptDownloads

}  // namespace velk
