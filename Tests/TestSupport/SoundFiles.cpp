/*
 * Turns float samples into sound files and back through libsndfile, and runs the installed ffmpeg
 * program with a test's arguments. Samples travel as one interleaved vector, so the channel count
 * must go with them: readSoundFile hands it out and monoOf takes it. A file or program that cannot
 * be opened or started comes back as false or an empty value.
 */
#include "TestSupport/SoundFiles.hpp"

#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace velk::test {

namespace {
int sfFormat(SoundFormat format) {
    switch (format) {
    case SoundFormat::wav16: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case SoundFormat::wav8: return SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
    case SoundFormat::wavFloat: return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    case SoundFormat::aiff16: return SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    case SoundFormat::caf16: return SF_FORMAT_CAF | SF_FORMAT_PCM_16;
    case SoundFormat::flac16: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case SoundFormat::mp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    case SoundFormat::wav24: return SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    }
    // Reached only by a value outside the enum; zero names no format, so sf_open refuses it.
    return 0;
}
}  // namespace

bool writeSoundFile(const std::filesystem::path& path, SoundFormat format, int sampleRate, int channels,
                    const std::vector<float>& interleaved) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = sfFormat(format);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    // Integer formats would wrap at +1.0 without clipping.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // A last frame that lacks samples is dropped: 5 samples in stereo give 2 frames.
    const sf_count_t frames = sf_count_t(interleaved.size()) / channels;
    const bool ok = frames == 0 || sf_writef_float(file, interleaved.data(), frames) == frames;
    // The close stands first so that it happens even after a short write; it also finishes the
    // file, so its result counts.
    return sf_close(file) == 0 && ok;
}

std::vector<float> readSoundFile(const std::filesystem::path& path, int* channels, int* sampleRate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    if (channels) *channels = info.channels;
    if (sampleRate) *sampleRate = info.samplerate;
    std::vector<float> all;
    std::vector<float> block(std::size_t(4096) * std::size_t(info.channels));
    for (;;) {
        const sf_count_t got = sf_readf_float(file, block.data(), 4096);
        if (got <= 0) break;
        // libsndfile counts frames, not samples: 100 stereo frames add 200 floats.
        all.insert(all.end(), block.begin(), block.begin() + got * info.channels);
    }
    sf_close(file);
    return all;
}

std::vector<float> monoOf(const std::vector<float>& interleaved, int channels) {
    std::vector<float> mono(interleaved.size() / std::size_t(channels));
    for (std::size_t f = 0; f < mono.size(); ++f) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) sum += interleaved[f * std::size_t(channels) + std::size_t(c)];
        mono[f] = sum / float(channels);
    }
    return mono;
}

std::filesystem::path ffmpegProgram() {
    const std::filesystem::path program = "/usr/bin/ffmpeg";
    return ::access(program.c_str(), X_OK) == 0 ? program : std::filesystem::path{};
}

bool runFFmpeg(const std::vector<std::string>& arguments) {
    const auto program = ffmpegProgram();
    if (program.empty()) return false;
    // -y overwrites an existing output and -nostdin keeps ffmpeg from reading input, so the run
    // does not wait for an answer.
    std::vector<std::string> all = {program.string(), "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of all, so all must not change from here until the spawn.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    // A signal can interrupt the wait; trying again still collects the child's exit status.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace velk::test
