#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Music/Join/JoinPlanner.hpp"
#include "VelkCore/Features/Music/Trim/AudioConvert.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"

namespace velk {

class CancelToken;
class SndfileSampleWriter;

// One finished joined file: where it now lies and the regions of its plan.
struct JoinedOutput {
    std::filesystem::path url;
    std::vector<JoinedRegion> regions;

    bool operator==(const JoinedOutput&) const = default;
};

// How every file of a join is stored: 16-bit little-endian integers at the
// output format's rate and channels.
struct JoinWriteSettings {
    double sampleRate = 0;
    int channels = 0;
    int bitDepth = 16;
    bool isFloat = false;
    bool isBigEndian = false;

    bool operator==(const JoinWriteSettings&) const = default;
};

// Writes a join: checks every source, renders each into the join's format,
// measures levels when asked, plans the files, writes each with silence
// between the sounds and one cue region per sound, verifies it and moves the
// finished files into the folder under free names. Everything is built in a
// hidden work folder inside the destination, removed whatever happens;
// source files are only read. Synchronous.
namespace JoinExporter {

inline constexpr std::string_view workFolderPrefix = ".velk-join-";
// Frames per read and write of a joined file.
inline constexpr std::int64_t chunkFrames = 65'536;

// Planar 32-bit float at 44,100 Hz, one channel when `mono`, else two.
AudioBufferFormat outputFormat(bool mono);
JoinWriteSettings settings(const AudioBufferFormat& format);
// A new file stored with `settings` (".wav" gives WAV, anything else CAF).
std::unique_ptr<SndfileSampleWriter> create(const std::filesystem::path& path, const JoinWriteSettings& settings);

// The joined files in plan order. Throws JoinError (settings, sources,
// verification), AudioDecodeError, the renderer's, cue writer's and file
// system's errors, or CancellationError (polled before each source, file and
// move, and at every chunk). After a throw the destination holds none of the
// join's files. `calls.step` is told "create folder", "create work folder",
// "render source", "write file" and "move file" before those steps.
std::vector<JoinedOutput> exportWithRegions(const std::vector<JoinSource>& sources, const JoinSettings& settings,
                                            const std::string& name, const std::filesystem::path& folder,
                                            bool matchLevels, const CancelToken* cancel = nullptr,
                                            FileSystemCalls& calls = FileSystemCalls::live());
// The same, the joined files' paths only.
std::vector<std::filesystem::path> exportFiles(const std::vector<JoinSource>& sources, const JoinSettings& settings,
                                               const std::string& name, const std::filesystem::path& folder,
                                               bool matchLevels, const CancelToken* cancel = nullptr);

}  // namespace JoinExporter

}  // namespace velk
