// Decoding 10 s of WAV, FLAC, MP3 and M4A through AudioDecoder beside the raw
// library call on the same file (sf_readf_float, or FFmpeg's decode loop) and
// a plain pread of its bytes (the floor), and the envelope of a one-hour 16-bit WAV with its peak memory.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"

// Synthesises its audio fixtures in the run folder on first use, then times velk::AudioDecoder
// against libsndfile or FFmpeg called directly and against a bare pread loop. The ten-second cases
// each hand a fixture path to decodeBeside, which runs the three readers in turn and publishes
// mean milliseconds and ratios as counters. A fixture maker signals failure with an empty path,
// and the benchmark then skips with an error. The M4A fixture is encoded from the WAV one, so both
// carry the same material. The one-hour case keeps its own clock and also tracks growth in peak
// memory.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// 10 s of stereo noise-and-tone at 44.1 kHz in the given libsndfile format.
fs::path soundFile(const std::string& name, int format, double seconds = 10) {
    const fs::path path = velk::bench::runFolder() / name;
    // The name alone decides reuse: format and length are not compared with the file already
    // there. Two fixtures that differ in either need different names, as ten.wav and hour.wav
    // have.
    if (fs::exists(path)) return path;
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return {};
    std::vector<float> block(44100 * 2);
    unsigned seed = 1;
    // The length is cut to whole seconds, so 2.5 would write two blocks. The sine restarts with
    // each block because i begins at 0 again, while seed runs on and keeps the noise from
    // repeating every second.
    for (int s = 0; s < int(seconds); ++s) {
        for (std::size_t i = 0; i < block.size(); ++i) {
            // A linear congruential step that relies on unsigned wrap-around. Dropping the low 8
            // bits leaves 0 to 16777215, which a float holds exactly; divided by 2^24, less 0.5
            // and times 0.1, that is noise within ±0.05. With the 0.3 sine the sum stays within
            // ±0.35 and cannot clip.
            seed = seed * 1664525u + 1013904223u;
            block[i] = 0.3f * float(std::sin(double(i) * 0.03)) + 0.1f * (float(seed >> 8) / 16777216.0f - 0.5f);
        }
        sf_writef_float(file, block.data(), 44100);
    }
    sf_close(file);
    return path;
}

fs::path m4aFile() {
    const fs::path path = velk::bench::runFolder() / "ten.m4a";
    if (fs::exists(path)) return path;
    const fs::path source = soundFile("ten.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::vector<std::string> args = {"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-y",
                                     "-i", source.string(), "-c:a", "aac", path.string()};
    // posix_spawn wants a null-terminated array of mutable char pointers. These point into the
    // strings of args, so args must not change or go away before the spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, hence the test against 0. A
    // program that is absent or not executable ends here with the empty path.
    if (::access(args[0].c_str(), X_OK) != 0 ||
        posix_spawn(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return {};
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Only a normal exit with status 0 counts. An encoder that reports an error or dies from a
    // signal gives the empty path, which decodeBeside turns into a skip.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? path : fs::path{};
}

// libsndfile alone: every frame as interleaved floats.
std::int64_t rawSndfile(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return 0;
    // The extra 8192 floats are room for one more request of 4096 stereo frames, since a read is
    // asked for even when the buffer already holds the whole file. For 441000 frames, 107 full
    // reads give 438272, the next gives 2728, and the last starts at the very end and returns 0.
    std::vector<float> all(std::size_t(info.frames) * std::size_t(info.channels) + 8192);
    std::int64_t total = 0;
    for (;;) {
        const sf_count_t got = sf_readf_float(file, all.data() + total * info.channels, 4096);
        if (got <= 0) break;
        total += got;
    }
    sf_close(file);
    benchmark::DoNotOptimize(all.data());
    return total;
}

// FFmpeg alone: the demux and decode loop, touching every sample.
std::int64_t rawFFmpeg(const fs::path& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return 0;
    avformat_find_stream_info(format, nullptr);
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
    // Keeps decoding on the calling thread, so the figure is not helped by extra cores. It has to
    // be set before avcodec_open2, which sets up the threading.
    codec->thread_count = 1;
    avcodec_open2(codec, decoder, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::int64_t total = 0;
    float sink = 0;
    // One packet can yield no frame or several, so this takes frames until the decoder asks for
    // more input or reports its end. Emptying it after each packet also leaves it ready to accept
    // the next.
    auto drain = [&] {
        while (avcodec_receive_frame(codec, frame) == 0) {
            total += frame->nb_samples;
            for (int c = 0; c < frame->ch_layout.nb_channels; ++c) {
                // Reads each channel as its own plane of floats, the layout FFmpeg's AAC decoder
                // delivers. Integer or interleaved samples would need another loop.
                const float* p = reinterpret_cast<const float*>(frame->extended_data[c]);
                for (int i = 0; i < frame->nb_samples; ++i) sink += p[i];
            }
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
        av_packet_unref(packet);
        drain();
    }
    // A null packet starts the flush: the decoder hands out frames it was still holding back, and
    // the second drain adds them to the total.
    avcodec_send_packet(codec, nullptr);
    drain();
    benchmark::DoNotOptimize(sink);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return total;
}

using Clock = std::chrono::steady_clock;

// Reads the file's bytes with positioned reads and nothing else: the floor
// no decoder of this file can go below.
std::size_t rawPread(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::vector<char> bytes(static_cast<std::size_t>(fs::file_size(path)));
    std::size_t done = 0;
    // pread may return fewer bytes than asked for, so done serves as both the write position and
    // the file offset of the next call. An error or an early end of file stops the loop, and the
    // count returned is then short.
    while (done < bytes.size()) {
        const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    benchmark::DoNotOptimize(bytes.data());
    return done;
}

// Times the decoder, the raw library call (the competitor) and the raw read
// of the same bytes (the floor) on one file, each iteration in another order
// so no side always runs on a cache the one before warmed.
void decodeBeside(benchmark::State& state, const fs::path& path, bool viaFFmpeg) {
    if (path.empty()) {
        state.SkipWithError("fixture could not be made");
        return;
    }
    double seconds[3] = {0, 0, 0};  // decoder, raw library call, pread
    auto run = [&](int side) {
        const auto start = Clock::now();
        // The 10 and 44100 passed here equal the fixtures' length in seconds and their sample
        // rate.
        if (side == 0) {
            const auto audio = velk::AudioDecoder::decodeForAnalysis(path, 10, 44100);
            benchmark::DoNotOptimize(audio.samples.data());
        } else if (side == 1) {
            benchmark::DoNotOptimize(viaFFmpeg ? rawFFmpeg(path) : rawSndfile(path));
        } else {
            benchmark::DoNotOptimize(rawPread(path));
        }
        seconds[side] += std::chrono::duration<double>(Clock::now() - start).count();
    };
    std::int64_t turn = 0;
    for (auto _ : state) {
        // Turn 0 runs sides 0, 1, 2, turn 1 runs 1, 2, 0 and turn 2 runs 2, 0, 1. Over three
        // iterations each side therefore goes first, second and last once.
        for (int k = 0; k < 3; ++k) run(static_cast<int>((turn + k) % 3));
        ++turn;
    }
    const double n = double(state.iterations());
    state.counters["decoder_ms"] = seconds[0] * 1000 / n;
    state.counters["raw_ms"] = seconds[1] * 1000 / n;
    state.counters["pread_ms"] = seconds[2] * 1000 / n;
    // The ratios divide the sums directly, as the iteration count would cancel out. A value of 1.5
    // means the decoder took half as long again as the reference.
    state.counters["ratio"] = seconds[0] / seconds[1];
    state.counters["floor_ratio"] = seconds[0] / seconds[2];
}

void BM_Decode10sWAV(benchmark::State& state) {
    decodeBeside(state, soundFile("ten.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16), false);
}
void BM_Decode10sFLAC(benchmark::State& state) {
    decodeBeside(state, soundFile("ten.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16), false);
}
void BM_Decode10sMP3(benchmark::State& state) {
    decodeBeside(state, soundFile("ten.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III), false);
}
void BM_Decode10sM4A(benchmark::State& state) { decodeBeside(state, m4aFile(), true); }

// The time the library itself prints for these cases covers the three sides together, so the
// counters are the figures to compare. Fixtures are made before the timed loop and do not enter
// it.
BENCHMARK(BM_Decode10sWAV)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decode10sFLAC)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decode10sMP3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decode10sM4A)->Unit(benchmark::kMillisecond)->UseRealTime();

// One hour of 16-bit stereo (635 MB) read through positioned reads; the
// reference is reading the same bytes with sf_readf_short in 64 KiB blocks.
void BM_EnvelopeOneHourWAV(benchmark::State& state) {
    const fs::path path = soundFile("hour.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3600);
    if (path.empty()) {
        state.SkipWithError("fixture could not be made");
        return;
    }
    // Taken once the fixture exists, so the memory used to write it is not charged to the
    // envelope. The growth reported at the end spans the reference read too, which adds little
    // beyond its one 64 KiB block.
    const long before = velk::bench::peakResidentKiB();
    double ours = 0, raw = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const auto envelope = velk::AudioDecoder::loudnessEnvelope(path, 0.05);
        benchmark::DoNotOptimize(envelope.levelsDB.data());
        auto t1 = Clock::now();
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        std::vector<short> block(32768);
        while (sf_readf_short(file, block.data(), 16384) > 0) benchmark::DoNotOptimize(block.data());
        sf_close(file);
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        raw += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["envelope_ms"] = ours * 1000 / double(state.iterations());
    state.counters["read_ms"] = raw * 1000 / double(state.iterations());
    state.counters["ratio"] = ours / raw;
    state.counters["peak_rss_growth_MiB"] = double(velk::bench::peakResidentKiB() - before) / 1024.0;
}
// The count is fixed because every iteration goes through the whole hour twice, once for the
// envelope and once for the reference.
BENCHMARK(BM_EnvelopeOneHourWAV)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
