// libsndfile reader: WAV, AIFF, CAF, FLAC and MP3.
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Audio/Decoding/DamagedSamples.hpp"
#include "VelkCore/Features/Audio/Decoding/SndfileDescriptor.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

namespace {

// Reads one open libsndfile handle as planar floats. position_ is the frame the next read starts
// at and has to stay in step with the handle's own position, which is why methods that move the
// handle also set it. MPEG lengths start as estimates and are replaced by a counted length the
// first time one is needed.
class SndfileAudioFile final : public AudioFile {
public:
    // Takes ownership of `file`, which the destructor closes. The caller must already have checked
    // that channels and sample rate are at least 1, since both are used as factors or divisors
    // later.
    SndfileAudioFile(SNDFILE* file, const SF_INFO& info, std::filesystem::path url)
        : file_(file), info_(info), url_(std::move(url)) {
        // MP3 lengths come from a Xing header or an estimate by file size;
        // everything else states its length exactly.
        exact_ = (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG;
    }
    ~SndfileAudioFile() override { sf_close(file_); }

    double sampleRate() const override { return double(info_.samplerate); }
    int channels() const override { return info_.channels; }

    // The first call on an MPEG file decodes it from start to end, so it can be slow; later calls
    // return the stored count. It is not const because counting moves the handle.
    std::int64_t length() override {
        if (!exact_) countByDecoding();
        return info_.frames;
    }

    std::int64_t framePosition() const override { return position_; }

    // Clamping needs the length, so the first seek in an MPEG file also triggers the full count.
    // Seeking to the length itself is allowed. position_ changes only once the seek has succeeded.
    void setFramePosition(std::int64_t frame) override {
        frame = std::clamp<std::int64_t>(frame, 0, length());
        if (sf_seek(file_, frame, SEEK_SET) < 0) throw damaged(frame, true);
        position_ = frame;
    }

    void read(AudioPCMBuffer& into, std::int64_t frames) override {
        // Cleared first, so a read that throws leaves the buffer marked empty.
        into.frameLength = 0;
        if (!into.isPlanarFloat() || into.channels != info_.channels) {
            throw AudioFileError(AudioFileError::Case::read, "buffer format");
        }
        const std::int64_t wanted = std::clamp<std::int64_t>(frames, 0, into.frameCapacity);
        const int n = info_.channels;
        std::int64_t done = 0;
        while (done < wanted) {
            const std::int64_t step = std::min<std::int64_t>(wanted - done, kChunk);
            // Mono decodes straight into the caller's plane. Several channels arrive interleaved
            // in scratch, which the chunk size bounds: 20,000 stereo frames go in steps of 8,192,
            // 8,192 and 3,616.
            float* dest = n == 1 ? into.floatChannel(0) + done : scratch(step * n);
            const sf_count_t got = sf_readf_float(file_, dest, step);
            if (got < 0 || sf_error(file_) != SF_ERR_NO_ERROR) throw damaged(position_ + done + std::max<sf_count_t>(got, 0));
            if (n > 1) {
                for (int c = 0; c < n; ++c) {
                    float* plane = into.floatChannel(c) + done;
                    // Frame f of channel c sits at f * n + c; in stereo, frame 3 of the right
                    // channel is float 7.
                    for (sf_count_t f = 0; f < got; ++f) plane[f] = dest[f * n + c];
                }
            }
            done += got;
            // A short step without an error is the end of the sound, so the caller sees a
            // frameLength below what it asked for.
            if (got < step) break;
        }
        for (int c = 0; c < n; ++c) silenceNonFinite(into.floatChannel(c), done);
        position_ += done;
        into.frameLength = done;
    }

    const char* readerName() const override { return "sndfile"; }

    bool isLinearPCM() const override {
        // The container is tested first because libsndfile gives FLAC files a PCM subformat too,
        // which the second switch alone would take for linear PCM.
        switch (info_.format & SF_FORMAT_TYPEMASK) {
            case SF_FORMAT_FLAC:
            case SF_FORMAT_OGG:
            case SF_FORMAT_MPEG: return false;
            default: break;
        }
        switch (info_.format & SF_FORMAT_SUBMASK) {
            case SF_FORMAT_PCM_S8:
            case SF_FORMAT_PCM_U8:
            case SF_FORMAT_PCM_16:
            case SF_FORMAT_PCM_24:
            case SF_FORMAT_PCM_32:
            case SF_FORMAT_FLOAT:
            case SF_FORMAT_DOUBLE: return true;
            default: return false;
        }
    }

private:
    // Counted in frames, so the interleaved scratch holds this many floats per channel.
    static constexpr std::int64_t kChunk = 8192;

    // libsndfile's words ("Internal psf_fseek() failed.", "flac decoder lost
    // sync") say what it tripped on, not what is wrong with the file.
    AudioFileError damaged(std::int64_t atFrame, bool seeking = false) const {
        const std::string words = sf_strerror(file_);
        std::string fault;
        // Only FLAC and MP3 faults carry a time: frame 88,200 at 44,100 Hz is reported as 2
        // seconds. Other formats ignore both the frame and `seeking`.
        if ((info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC)
            fault = AudioFileFault::damagedAt("FLAC", double(atFrame) / info_.samplerate, seeking);
        else if ((info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
            fault = AudioFileFault::damagedAt("MP3", double(atFrame) / info_.samplerate, seeking);
        else
            fault = AudioFileFault::endsEarly;
        return AudioFileError::damaged(AudioFileError::Case::read, fault, url_, "libsndfile", words);
    }

    // Grows but never shrinks. A larger request may move the block, so a pointer from an earlier
    // call must not be kept.
    float* scratch(std::int64_t count) {
        if (std::int64_t(scratch_.size()) < count) scratch_.resize(std::size_t(count));
        return scratch_.data();
    }

    // The decoder may stop short of the header's estimate; the frames it
    // really gives are the length.
    void countByDecoding() {
        // Set before any work so the count is tried once only; if the rewind fails, the header's
        // estimate stands.
        exact_ = true;
        if (sf_seek(file_, 0, SEEK_SET) < 0) return;
        std::int64_t total = 0;
        float* block = scratch(kChunk * info_.channels);
        for (;;) {
            const sf_count_t got = sf_readf_float(file_, block, kChunk);
            if (got <= 0) break;
            total += got;
        }
        info_.frames = total;
        // Puts the handle back where the reader was, or at the counted end if the estimate had let
        // it go further.
        sf_seek(file_, std::min(position_, total), SEEK_SET);
        position_ = std::min(position_, total);
    }

    SNDFILE* file_;
    SF_INFO info_;
    std::filesystem::path url_;
    bool exact_ = true;
    std::int64_t position_ = 0;
    std::vector<float> scratch_;
};

}  // namespace

// Returns null on failure, with the reason in `error` when that is given.
std::unique_ptr<AudioFile> openWithSndfile(const std::filesystem::path& url, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<AudioFile> {
        if (error) *error = why;
        return nullptr;
    };
    const int fd = openRegularFile(url, nullptr, error);
    if (fd < 0) return nullptr;
    // libsndfile expects the format field to be zero when opening for reading.
    SF_INFO info{};
    SNDFILE* file = openSndfileOnCopy(fd, SFM_READ, info);
    ::close(fd);
    if (!file) {
        // With no handle to ask, the null argument reads the error of the last failed open.
        const int code = sf_error(nullptr);
        if (code == SF_ERR_SYSTEM) return fail(sf_strerror(nullptr));
        // A format it does not know is FFmpeg's to try, not news for the
        // log; libsndfile's words on a file it knows go to the log only.
        if (code == SF_ERR_UNRECOGNISED_FORMAT) return fail(AudioFileFault::notSound);
        Log::indexing().info("libsndfile on " + url.string() + ": " + sf_strerror(nullptr));
        if (code == SF_ERR_MALFORMED_FILE) return fail("the file's header is damaged");
        if (code == SF_ERR_UNSUPPORTED_ENCODING)
            return fail("the file's sound encoding is not one this program can read");
        return fail(AudioFileFault::notSound);
    }
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0) {
        // The handle is still this function's to close, as no SndfileAudioFile owns it yet.
        sf_close(file);
        return fail("unsupported format");
    }
    return std::make_unique<SndfileAudioFile>(file, info, url);
}

}  // namespace velk
