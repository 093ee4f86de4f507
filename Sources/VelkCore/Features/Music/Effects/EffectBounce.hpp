#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Music/Effects/EffectSlot.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"

namespace velk {

class CancelToken;

// One sample, trimmed and edited, rendered through an effect chain into a
// new stereo 32-bit float WAV file. The source is only read; the destination
// changes only when the new file is written and verified, never over the
// source or a protected original. Synchronous: callers run it off the main
// queue, and it follows their token at each step.
namespace EffectBounce {

inline constexpr std::size_t blockFrames = 512;
inline constexpr double maximumTailSeconds = 10;
inline constexpr double latencyLimitSeconds = 30;
inline constexpr double defaultTailSeconds = 2;
inline constexpr double tailRateCeiling = 1'000'000;
inline constexpr float silenceThreshold = 1e-5f;
inline constexpr double tailMarginSeconds = 0.005;
inline constexpr std::int64_t silenceScanStride = 65'536;
inline constexpr double heartbeatInterval = 1;
inline constexpr double hostJobTimeout = 300;
inline constexpr std::string_view jobFolderPrefix = "velk-vst-audio-";
inline constexpr std::string_view temporaryPrefix = ".velk-bounce-";
inline constexpr std::string_view inputName = "input.wav";
inline constexpr std::string_view outputName = "output.wav";

// What tests watch: the name of each cancellation checkpoint as it is
// reached, and the clock the heartbeat is timed by (steady time when empty).
struct Watch {
    std::function<void(std::string_view checkpoint)> checkpoint;
    std::function<std::chrono::steady_clock::time_point()> clock;
};

// Through one render job of the plug-in host, so no plug-in code runs in
// this process; a chain with no effect that is not bypassed starts no job.
// Throws VST3Error, AudioDecodeError, the file system's and the host job's
// errors, and CancellationError.
void write(const std::filesystem::path& source, const std::optional<SampleTrim>& trim, const EffectChain& chain,
           const std::filesystem::path& destination, double tailSeconds,
           const std::vector<std::filesystem::path>& protectedSources, const CancelToken* cancel = nullptr,
           const Watch& watch = {});

// The same work in this process (the plug-in host's render job, and plain
// passes with an empty chain); `heartbeat` is written at the first block of
// each effect and then at most once a second.
void writeInProcess(const std::filesystem::path& source, const std::optional<SampleTrim>& trim,
                    const EffectChain& chain, const std::filesystem::path& destination, double tailSeconds,
                    const std::vector<std::filesystem::path>& protectedSources,
                    const std::optional<std::filesystem::path>& heartbeat, const CancelToken* cancel = nullptr,
                    const Watch& watch = {});

// The tail one effect is given, in frames: its own, at least the user's
// (limited to 0...10 s, 2 s when not finite), at most 10 s.
std::int64_t tailFrames(double rate, double tailSeconds, std::uint32_t pluginTail);

}  // namespace EffectBounce

}  // namespace velk
