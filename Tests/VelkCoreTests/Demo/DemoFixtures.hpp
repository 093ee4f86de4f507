#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Demo/DemoArchive.hpp"

namespace velk::test {

// Small bytes of its own for each demo path, so a mixed-up file shows.
inline std::string demoBytes(const std::string& path) { return "demo:" + path + std::string(path.size() % 7, '#'); }

// A folder holding every expected demo file with its demoBytes.
inline void writeDemoFolder(const std::filesystem::path& folder) {
    for (const auto& path : DemoArchive::expectedPaths()) writeFile(folder / path, demoBytes(path));
}

// The archive of the expected files, with `change` applied to the entry list first.
template <class Change>
std::string demoArchiveBytes(Change change) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& path : DemoArchive::expectedPaths()) files.emplace_back(path, demoBytes(path));
    change(files);
    std::vector<std::pair<std::string, std::string_view>> entries;
    for (const auto& [path, bytes] : files) entries.emplace_back(path, bytes);
    return DemoArchive::encode(entries);
}

inline std::string demoArchiveBytes() {
    return demoArchiveBytes([](auto&) {});
}

}  // namespace velk::test
