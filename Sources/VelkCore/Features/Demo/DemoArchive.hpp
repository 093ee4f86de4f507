#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Support/Error.hpp"

namespace velk {

// What the demo archive holds and the tools that check and make it: the
// expected file list, the allowed top-level names for the archive check, a
// listing of an unpacked folder, and a writer of exactly the layout that
// check accepts (stored entries, fixed times, a Unix "UX" extra block).
namespace DemoArchive {

class BuildError : public Error {
public:
    enum class Case { missing, unexpected, cannotWrite };

    static BuildError missing(std::vector<std::string> paths);
    static BuildError unexpected(std::vector<std::string> paths);
    static BuildError cannotWrite();

    Case errorCase() const { return case_; }
    const std::vector<std::string>& paths() const { return paths_; }
    bool operator==(const BuildError& other) const { return case_ == other.case_ && paths_ == other.paths_; }

private:
    BuildError(Case c, std::vector<std::string> paths, const std::string& sentence);
    Case case_;
    std::vector<std::string> paths_;
};

struct Result {
    std::int64_t size = 0;
    std::string sha256;  // lower-case hex
    bool operator==(const Result&) const = default;
};

// Every demo sound's path plus the read-me, sorted by bytes.
const std::vector<std::string>& expectedPaths();
// The first component of every expected path, sorted, once each.
const std::vector<std::string>& topLevelNames();

// The regular files below `folder` as sorted "/"-separated relative paths;
// hidden names, folders and links are left out. Never throws: a folder that
// cannot be read gives an empty list.
std::vector<std::string> files(const std::filesystem::path& folder);

// The archive's entry names from its central directory, sorted. Throws
// ReleaseInstallError(invalidArchive) for a damaged structure, PosixError
// when the file cannot be read.
std::vector<std::string> names(const std::filesystem::path& archive);

// Builds the archive of the demo folder at `archive` (replaced atomically).
// Throws BuildError, or the file error of reading a demo file.
Result write(const std::filesystem::path& folder, const std::filesystem::path& archive);

// The archive bytes of the entries (path, bytes) in the given order. Throws
// BuildError(cannotWrite) when an entry or the archive outgrows the format.
std::string encode(const std::vector<std::pair<std::string, std::string_view>>& entries);

// The CRC-32 of the ZIP format (reflected, polynomial 0xEDB88320).
std::uint32_t crc32(std::string_view bytes, std::uint32_t running = 0);

}  // namespace DemoArchive

}  // namespace velk
