// Level matching one minute of 16-bit stereo on a card, beside a plain copy of
// the same bytes (read, write, fsync) in the same folder.

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceNormalizer.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"

namespace {

namespace fs = std::filesystem;

// One minute is 60 x 44,100 = 2,646,000 frames, or 10,584,000 bytes of samples at 4 bytes a frame.
constexpr std::uint32_t normalizeRate = 44'100;
constexpr std::uint32_t normalizeFrames = 60 * normalizeRate;
constexpr int normalizeRuns = 5;

// A quiet tone (about -30 dB), so every run has a gain to apply.
std::string quietMinute() {
    std::ostringstream out;
    velk::bench::writeWavHeader(out, normalizeRate, 2, normalizeFrames);
    std::string bytes = out.str();
    // Two channels of two bytes make 4 bytes a frame; reserving them keeps the string from growing
    // in steps.
    bytes.reserve(bytes.size() + normalizeFrames * 4);
    for (std::uint32_t f = 0; f < normalizeFrames; ++f) {
        // A peak of 1,400 out of 32,768 is about -27 dB, and a sine's RMS lies 3 dB lower, which
        // gives the -30 dB above.
        const auto v = static_cast<std::int16_t>(1400.0 * std::sin(2.0 * M_PI * 220.0 * f / normalizeRate));
        // Both channels get the same sample, low byte first as WAV stores it: -1,400 is 0xFA88 and
        // goes out as 0x88, 0xFA.
        for (int c = 0; c < 2; ++c) {
            bytes.push_back(static_cast<char>(v & 0xFF));
            bytes.push_back(static_cast<char>((v >> 8) & 0xFF));
        }
    }
    return bytes;
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before
// anything else opens the file.
void writeNormalizeInput(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// What any safe rewrite costs at least: the bytes read, written anew and flushed.
void copyWithSync(const fs::path& from, const fs::path& to) {
    const auto bytes = velk::FileBytes::read(from);
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::size_t done = 0;
    // write may take fewer bytes than offered, so the loop continues from what is done and gives
    // up on zero or an error.
    while (fd >= 0 && done < bytes->size()) {
        const ssize_t wrote = ::write(fd, bytes->data() + done, bytes->size() - done);
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
    }
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void BM_DeviceNormalizeMinute(benchmark::State& state) {
    const fs::path card = velk::bench::runFolder() / "normalize-card";
    fs::create_directories(card);
    const fs::path file = card / "take.wav";
    const std::string bytes = quietMinute();
    // Larger than any real run, so the first measured time replaces it.
    double normalize = 1e9;
    bool adjusted = true;
    for (auto _ : state) {
        for (int run = 0; run < normalizeRuns; ++run) {
            // Every run has to start from the quiet tone again, since the one before has adjusted
            // this same file. The rewrite stays outside the timed part.
            writeNormalizeInput(file, bytes);
            normalize = std::min(normalize, velk::bench::secondsOf([&] {
                // Once a run returns something other than Adjusted, the && skips the remaining
                // calls; the benchmark then ends with the error below.
                adjusted = adjusted &&
                           std::holds_alternative<velk::DeviceNormalizer::Adjusted>(velk::DeviceNormalizer::normalize(file));
            }));
        }
    }
    // Puts the original bytes back, so the copy reads what normalize was given and not its result.
    writeNormalizeInput(file, bytes);
    const double copy = velk::bench::bestSeconds([&] { copyWithSync(file, card / "copy.wav"); }, normalizeRuns);
    if (!adjusted) state.SkipWithError("the file was not adjusted");
    state.counters["normalize_ms"] = normalize * 1e3;
    state.counters["copy_sync_ms"] = copy * 1e3;
    state.counters["ratio_to_copy"] = normalize / copy;
}
// One iteration is enough, because the body repeats the work normalizeRuns times and keeps the
// best.
BENCHMARK(BM_DeviceNormalizeMinute)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
