// The markup matchers of the tag and place readers on large chunks, and the
// field-recording road on a one-hour recording with its peak memory.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Audio/Decoding/MappedWav.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/HandcraftedEmbedder.hpp"
#include "VelkCore/Features/Library/Indexing/IndexingPipeline.hpp"
#include "VelkCore/Features/Library/Metadata/MarkupMatcher.hpp"
#include "VelkCore/Support/Audio/ReadOnlyFile.hpp"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t chunkBytes = 8 * 1024 * 1024;

std::string repeatedTo(const std::string& unit, std::size_t size) {
    std::string out;
    out.reserve(size + unit.size());
    while (out.size() < size) out += unit;
    out.resize(size);
    return out;
}

// iXML and XMP as recorders write them: nested elements, leaf values,
// attributes.
std::string realisticChunk() {
    return repeatedTo(
        "<BWFXML><IXML_VERSION>2.10</IXML_VERSION><PROJECT>Forest walk</PROJECT><SCENE>12</SCENE>\n"
        "  <USER><FXNAME>Wind in pines</FXNAME><CATEGORY>AMBIENCE</CATEGORY><SUBCATEGORY>FOREST</SUBCATEGORY>\n"
        "  <CATID>AMBForst</CATID><KEYWORDS>wind; pines; birds, distant</KEYWORDS></USER>\n"
        "  <rdf:Description rdf:about=\"\" exif:GPSLatitude=\"48,51.5N\" exif:GPSLongitude=\"2,17.7E\" "
        "xmp:CreatorTool=\"Recorder 2.1\"/>\n"
        "  <TRACK_LIST><TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><NAME>MS mid</NAME></TRACK></TRACK_LIST></BWFXML>\n",
        chunkBytes);
}

// The shapes that make a backtracking engine slow: long runs of white space
// after an opening tag, opening tags that never close, attribute starts that
// never finish, and values just over the caps.
std::string craftedChunk() {
    std::string unit = "<a>" + std::string(3000, ' ') + "x" + std::string(1500, ' ') + "</b>";
    for (int i = 0; i < 300; ++i) unit += "<a ";
    unit += ">";
    for (int i = 0; i < 300; ++i) unit += "a=\"b=";
    unit += "<v>" + std::string(4001, 'v') + "</v>" + "q=\"" + std::string(201, 'q') + "\"";
    return repeatedTo(unit, chunkBytes);
}

void matchersBeside(benchmark::State& state, const std::string& text) {
    std::size_t matches = 0;
    const double ours = velk::bench::bestIterationSeconds(state, [&] {
        matches = velk::MarkupMatcher::elements(text, 4000).size() + velk::MarkupMatcher::attributes(text, 200).size();
        benchmark::DoNotOptimize(matches);
    });
    // The lower bound: one memchr pass over the same bytes for a byte that is not there.
    const double scan = velk::bench::bestSeconds(
        [&] { benchmark::DoNotOptimize(std::memchr(text.data(), 0x01, text.size())); }, 20);
    state.counters["matcher_ms"] = ours * 1000;
    state.counters["memchr_ms"] = scan * 1000;
    state.counters["ratio_to_memchr"] = ours / scan;
    state.counters["MiB_per_s"] = double(text.size()) / (1 << 20) / ours;
    state.counters["matches"] = double(matches);
}

void BM_MarkupMatchersRealistic8MiB(benchmark::State& state) { matchersBeside(state, realisticChunk()); }
void BM_MarkupMatchersCrafted8MiB(benchmark::State& state) { matchersBeside(state, craftedChunk()); }
BENCHMARK(BM_MarkupMatchersRealistic8MiB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MarkupMatchersCrafted8MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

// One hour of 48 kHz 16-bit mono: quiet noise with a 2 s event every 9 s,
// so the segmenter finds 400 segments.
fs::path hourRecording() {
    const fs::path path = velk::bench::runFolder() / "field-hour.wav";
    if (fs::exists(path)) return path;
    constexpr std::uint32_t rate = 48000;
    constexpr std::uint32_t frames = rate * 3600;
    std::ofstream out(path, std::ios::binary);
    velk::bench::writeWavHeader(out, rate, 1, frames);
    std::vector<std::int16_t> block(rate);
    std::uint32_t noise = 1;
    for (std::uint32_t second = 0; second < 3600; ++second) {
        const bool loud = second % 9 < 2;
        for (std::uint32_t i = 0; i < rate; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double hiss = double(std::int32_t(noise >> 16) - 32768) / 32768.0 * 0.001;
            const double tone = loud ? 0.3 * std::sin(2 * std::numbers::pi * 440 * double(i) / rate) : 0;
            block[i] = std::int16_t(std::lround((hiss + tone) * 32767));
        }
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 2));
    }
    return out ? path : fs::path();
}

void BM_FieldRecordingWavOneHour(benchmark::State& state) {
    const fs::path path = hourRecording();
    if (path.empty()) {
        state.SkipWithError("fixture could not be made");
        return;
    }
    const velk::HandcraftedEmbedder embedder;
    velk::WorkerContext context(embedder.frontEnd());
    const velk::IndexJob job{1, path, 0, true, false, false};
    const long before = velk::bench::peakResidentKiB();
    std::size_t segments = 0;
    const double ours = velk::bench::bestIterationSeconds(state, [&] {
        const auto wav = velk::MappedWav::open(path, &context.wavBuffer);
        const auto result = velk::IndexingPipeline::embedFieldRecordingWav(job, *wav, context.extractor, context.analyzer,
                                                                           embedder, context.wavBuffer, {});
        segments = std::get<velk::IndexSuccess>(*result).sample.segments.size();
    });
    const long after = velk::bench::peakResidentKiB();
    // The lower bound: reading the file's bytes once with positioned reads.
    const double read = velk::bench::bestSeconds(
        [&] {
            const velk::ReadOnlyFile file(path);
            std::vector<std::uint8_t> block(1 << 20);
            for (std::int64_t at = 0; file.readAt(block.data(), block.size(), at) == block.size(); at += 1 << 20) {
                benchmark::DoNotOptimize(block.data());
            }
        },
        2);
    state.counters["field_ms"] = ours * 1000;
    state.counters["read_ms"] = read * 1000;
    state.counters["ratio_to_read"] = ours / read;
    state.counters["segments"] = double(segments);
    state.counters["peak_rss_growth_MiB"] = double(after - before) / 1024.0;
}
BENCHMARK(BM_FieldRecordingWavOneHour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
