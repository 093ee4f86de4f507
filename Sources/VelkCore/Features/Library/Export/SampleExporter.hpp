#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velk {

class FileSystemCalls;

// Copies files into a folder under free names, and picks free names for
// every writer of new files, so nothing written ever replaces another file.
namespace SampleExporter {

struct Failure {
    std::filesystem::path source;
    std::string message;
    bool operator==(const Failure&) const = default;
};

struct Report {
    std::vector<std::filesystem::path> copied;  // destinations written, in input order
    std::vector<Failure> failures;              // in input order
    bool operator==(const Report&) const = default;
};

struct CopyItem {
    std::filesystem::path source;
    std::string fileName;
};

// `folder` / `fileName` when nothing exists there (file or folder), else the
// first free "stem N.ext" (or "stem N" without an extension) for N = 2, 3, ...
// Creates nothing, so a writer must still refuse to replace what appears
// there meanwhile.
std::filesystem::path uniqueURL(const std::filesystem::path& folder, const std::string& fileName);

// Copies each source's contents (a link's target, never the link) under its
// own file name, or the name given with it, to a free name in `folder` (made
// with its parents). Each copy is written to a hidden temporary file in the
// folder, flushed and only then moved to its name without replacing
// anything, so a failed copy leaves no partial file; a name taken meanwhile
// moves the copy on to the next free one. Never throws: a folder that cannot
// be made fails every item; a failed copy fails that item alone.
Report copy(const std::vector<std::filesystem::path>& sources, const std::filesystem::path& folder);
Report copy(const std::vector<std::filesystem::path>& sources, const std::filesystem::path& folder,
            FileSystemCalls& calls);
Report copy(const std::vector<CopyItem>& items, const std::filesystem::path& folder);
// Whether each copy is flushed to the disk before it takes its name. Copies
// into a hidden folder published later as a whole (a pack's staging folder)
// may skip it: they replace nothing, and a crash loses only the new copies.
enum class Flush { eachFile, never };
Report copy(const std::vector<CopyItem>& items, const std::filesystem::path& folder, FileSystemCalls& calls,
            Flush flush = Flush::eachFile);

}  // namespace SampleExporter

}  // namespace velk
