// Reading a MIDI file as big as the application opens, beside memchr over the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Music/MIDI/MidiFile.hpp"

namespace {

// 32 MiB in one track of note events with running status: as many notes as a
// song may hold (on and off, pitches rotating), then note offs of keys with
// nothing open up to the size limit, so the reader walks every byte.
std::vector<std::uint8_t> denseMidiFile() {
    const auto size = static_cast<std::size_t>(velk::MidiFile::maxBytes);
    std::vector<std::uint8_t> bytes = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96,
                                       'M', 'T', 'r', 'k'};
    const std::size_t bodyLength = size - bytes.size() - 4;
    for (int shift : {24, 16, 8, 0}) bytes.push_back(static_cast<std::uint8_t>(bodyLength >> shift));
    bytes.reserve(size);
    bytes.insert(bytes.end(), {0, 0x90, 36, 100});
    for (std::int64_t n = 1; n < velk::MidiFile::maxNotes && bytes.size() + 6 <= size; ++n) {
        const auto pitch = static_cast<std::uint8_t>(36 + (n % 48));
        bytes.insert(bytes.end(), {6, static_cast<std::uint8_t>(36 + ((n - 1) % 48)), 0, 0, pitch, 90});
    }
    bytes.insert(bytes.end(), {6, 0x80, 127, 0});
    while (bytes.size() + 3 <= size) bytes.insert(bytes.end(), {1, 127, 0});
    bytes.resize(size, 0);
    return bytes;
}

void BM_MidiParseSong32MiB(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = denseMidiFile();
    double parse = 1e9, scan = 1e9, growthMiB = 0;
    std::size_t notes = 0;
    for (auto _ : state) {
        const long before = velk::bench::statusKiB("VmRSS:");
        velk::bench::resetPeakMemory();
        parse = std::min(parse, velk::bench::secondsOf([&] {
            const velk::MidiSong song = velk::MidiFile::parseSong(bytes, true);
            notes = song.tracks.empty() ? 0 : song.tracks[0].notes.size();
            benchmark::DoNotOptimize(song.tracks.data());
        }));
        growthMiB = std::max(growthMiB, double(velk::bench::statusKiB("VmHWM:") - before) / 1024.0);
        scan = std::min(scan, velk::bench::secondsOf([&] {
            benchmark::DoNotOptimize(std::memchr(bytes.data(), 0xF7, bytes.size()));
        }));
    }
    state.counters["parse_ms"] = parse * 1000;
    state.counters["memchr_ms"] = scan * 1000;
    state.counters["ratio_to_memchr"] = parse / scan;
    state.counters["notes"] = double(notes);
    state.counters["peak_growth_MiB"] = growthMiB;
    state.counters["peak_growth_over_file"] = growthMiB / (double(bytes.size()) / (1024.0 * 1024.0));
}
BENCHMARK(BM_MidiParseSong32MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
