#pragma once

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <filesystem>

#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk {

// A sound file libsndfile writes: closed on every road, and `close()` reports
// the failed close that would otherwise lose the file's last block silently.
class SndfileOutput {
public:
    SndfileOutput(const std::filesystem::path& path, int format, int channels, double rate) {
        SF_INFO info{};
        info.format = format;
        info.channels = channels;
        info.samplerate = int(std::lround(rate));
        errno = 0;
        file_ = sf_open(path.c_str(), SFM_WRITE, &info);
        if (!file_) throw PosixError("sf_open", errno != 0 ? errno : EIO);
        // libsndfile stamps a float file's PEAK chunk with the current second,
        // so the same samples written a moment apart would differ in bytes.
        sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    }
    ~SndfileOutput() {
        if (file_) sf_close(file_);
    }
    SndfileOutput(const SndfileOutput&) = delete;
    SndfileOutput& operator=(const SndfileOutput&) = delete;

    SNDFILE* get() const { return file_; }

    // A short write is a failure of the disk, not a shorter file.
    static void expectFrames(sf_count_t wrote, sf_count_t frames) {
        if (wrote != frames) throw PosixError("sf_write", EIO);
    }

    void close() {
        const int status = sf_close(file_);
        file_ = nullptr;
        if (status != 0) throw PosixError("sf_close", EIO);
    }

private:
    SNDFILE* file_ = nullptr;
};

}  // namespace velk
