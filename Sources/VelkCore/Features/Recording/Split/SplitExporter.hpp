#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "VelkCore/Features/Recording/Split/SplitAnalysis.hpp"
#include "VelkCore/Features/Recording/Split/SplitRegion.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"

namespace velk {

class CancelToken;

// Writes every piece of the accepted recordings as its own WAV file in the
// source's rate, channels and kept sample format, faded at each edge and
// numbered after one base name. Pieces are written into a hidden work folder
// inside the destination, read back and checked, and only then moved to free
// names; after any failure no piece of the export remains and a destination
// folder the export made is removed again when empty.
namespace SplitExporter {

// Frames per read and write.
inline constexpr std::int64_t chunkFrames = 65'536;
inline constexpr std::string_view workFolderPrefix = ".velk-split-";

// (pieces written, pieces in all), called on the exporting thread.
using Progress = std::function<void(std::int64_t, std::int64_t)>;

// The final paths of the written pieces, in writing order. Throws SplitError,
// the readers' and file system's errors, or CancellationError (checked before
// planning, each piece, each chunk and each move). `calls.step` is told
// "open source", "create folder", "create work folder", "write piece",
// "verify piece" and "move piece" before each of those steps.
std::vector<std::filesystem::path> exportRecordings(const std::vector<SplitRecording>& recordings,
                                                    const std::string& name, const std::filesystem::path& folder,
                                                    const Progress& progress = {},
                                                    const CancelToken* cancel = nullptr,
                                                    FileSystemCalls& calls = FileSystemCalls::live());

}  // namespace SplitExporter

namespace SplitDestination {

// Whether `folder` lies inside one of the library's added folders, both with
// symbolic links resolved, compared component by component. An empty root
// is no folder and matches nothing.
bool isInLibrary(const std::filesystem::path& folder, const std::vector<std::string>& roots);

}  // namespace SplitDestination

}  // namespace velk
