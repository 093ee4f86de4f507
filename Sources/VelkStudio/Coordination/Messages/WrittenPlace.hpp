#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velk::WrittenPlace {

// The folder written files went to, quoted: “/home/me/Music”. The first
// file's folder stands for all (an operation writes into one folder).
std::string quotedFolder(const std::vector<std::filesystem::path>& files);

// "It is in “…”." for one file, "They are in “…”." for more; empty for none.
std::string whereSentence(const std::vector<std::filesystem::path>& files);

}  // namespace velk::WrittenPlace
