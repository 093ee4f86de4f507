// Joining twenty 10 s sounds at 48 kHz into one 44.1 kHz file, against the
// work no join can avoid: reading every frame, converting it with libsoxr and
// writing it as 16-bit samples.
#include <sndfile.h>

#include <random>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Library/Export/SndfileSampleWriter.hpp"
#include "VelkCore/Features/Music/Join/JoinExporter.hpp"

namespace {

namespace fs = std::filesystem;

// Exports a set of generated noise files with JoinExporter and compares its best time with a plain
// read, convert and write loop over the same files. The inputs are made once in the run folder,
// and the reference is timed before the exporter. Each export starts without the previous output,
// and its peak memory is measured along with its time.
constexpr int sourceCount = 20;
constexpr int joinRate = 48'000;
constexpr int seconds = 10;

// A file already in the run folder is taken as it is: only its presence is checked, not its rate
// or length.
std::vector<velk::JoinSource> sources() {
    std::vector<velk::JoinSource> out;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    for (int i = 0; i < sourceCount; ++i) {
        const fs::path path = velk::bench::runFolder() / ("join-source-" + std::to_string(i) + ".wav");
        if (!fs::exists(path)) {
            SF_INFO info{};
            info.samplerate = joinRate;
            info.channels = 2;
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
            // One second of interleaved stereo, 96,000 floats. sf_writef_float counts frames, not
            // floats, so it is passed 48,000; ten rounds make 480,000 frames.
            std::vector<float> block(std::size_t(2 * joinRate));
            for (int s = 0; s < seconds; ++s) {
                for (auto& v : block) v = uniform(random);
                sf_writef_float(file, block.data(), joinRate);
            }
            sf_close(file);
        }
        out.emplace_back(path);
    }
    return out;
}

// Every frame read, converted to 44.1 kHz by libsoxr and written as 16-bit WAV.
void convertAll(const std::vector<velk::JoinSource>& from, const fs::path& to) {
    const auto format = velk::JoinExporter::outputFormat(false);
    velk::SndfileSampleWriter writer(to, SF_FORMAT_WAV, {16, false}, 2, format.sampleRate);
    // A full chunk of 65,536 frames at 48 kHz becomes about 60,211 at 44.1 kHz, so 70,000 leaves
    // room for frames the converter held back earlier.
    auto out = velk::AudioPCMBuffer::makeProcessing(format.sampleRate, 2, 70'000);
    for (const auto& source : from) {
        auto file = velk::AudioFile::open(source.url);
        auto chunk = velk::AudioPCMBuffer::makeProcessing(file->sampleRate(), file->channels(), 65'536);
        // A new stream for each source, so no converter state runs from one file into the next.
        velk::AudioConvert::Stream stream(file->sampleRate(), file->channels(), format, true);
        for (;;) {
            file->read(*chunk, 65'536);
            // The empty chunk still goes through process, with last set, so that the converter
            // gives up the frames it holds; leaving the loop before that would lose the end of the
            // sound. With 480,000 frames, eight full or partial chunks come before the empty one.
            const bool last = chunk->frameLength == 0;
            velk::AudioConvert::Stream::store(*out, stream.process(*chunk, last));
            writer.write(*out);
            if (last) break;
        }
    }
    writer.close();
}

void BM_JoinTwentySources(benchmark::State& state) {
    const auto joined = sources();
    const fs::path folder = velk::bench::runFolder() / "joined";
    const fs::path raw = velk::bench::runFolder() / "converted.wav";
    const velk::JoinSettings settings{300, 0, 65'536, false};
    double reference = 1e9;
    for (int run = 0; run < 2; ++run) {
        // Deleted outside the timed call, so each run creates its file anew and the deletion is
        // not counted.
        fs::remove(raw);
        reference = std::min(reference, velk::bench::secondsOf([&] { convertAll(joined, raw); }));
    }
    fs::remove(raw);

    double growthMiB = 0;
    double exported = 1e9;
    std::int64_t frames = 0;
    for (auto _ : state) {
        fs::remove_all(folder);
        // Resident memory before the export is the baseline. The peak is reset next, so that VmHWM
        // afterwards belongs to the export and not to the reference or the setup.
        const long before = velk::bench::statusKiB("VmRSS:");
        velk::bench::resetPeakMemory();
        exported = std::min(exported, velk::bench::secondsOf([&] {
            // The end of the last region in the first result serves as the length of the joined
            // audio. front and back need at least one result with one region.
            frames = velk::JoinExporter::exportWithRegions(joined, settings, "Bench", folder, false)
                         .front()
                         .regions.back()
                         .endFrame;
        }));
        growthMiB = std::max(growthMiB, double(velk::bench::statusKiB("VmHWM:") - before) / 1024.0);
    }
    fs::remove_all(folder);
    state.counters["frames"] = double(frames);
    state.counters["join_s"] = exported;
    state.counters["read_soxr_write_s"] = reference;
    state.counters["ratio"] = exported / reference;
    state.counters["peak_growth_MiB"] = growthMiB;
}
BENCHMARK(BM_JoinTwentySources)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
