// FFmpeg reader for what libsndfile cannot read: AAC/M4A and ALAC.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Audio/Decoding/DamagedSamples.hpp"
#include "VelkCore/Features/Audio/Decoding/FFmpegContainer.hpp"
#include "VelkCore/Features/Audio/Decoding/FFmpegLibraries.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

// The context is allocated here rather than by avformat_open_input so that `io` is already in
// place when the format is probed. The custom I/O flag makes FFmpeg leave `io` alone when the
// container closes, so the caller frees its buffer and context afterwards, on failure too.
int openFFmpegContainer(AVIOContext* io, AVFormatContext*& format) {
    format = ffmpeg::avformat_alloc_context();
    if (!format) return AVERROR(ENOMEM);
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    // Containers that can refer to other files or URLs are not probed.
    ffmpeg::av_dict_set(&options, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2,aac,mp3,flac,wav,aiff,caf", 0);
    ffmpeg::av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int rc = ffmpeg::avformat_open_input(&format, nullptr, nullptr, &options);
    // avformat_open_input hands back a dictionary of the options it did not use, so it is freed
    // whether or not the open succeeded.
    ffmpeg::av_dict_free(&options);
    if (rc < 0) format = nullptr;  // freed by avformat_open_input
    return rc;
}

namespace {

// av_strerror writes a generic text even for a code it does not know, so the result can be used
// without checking its return value.
std::string avErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ffmpeg::av_strerror(code, text, sizeof text);
    return text;
}

// Bytes come from our own descriptor through positioned reads, so FFmpeg never
// interprets the path as a URL or protocol and never opens other files.
struct FdSource {
    // Borrowed: whoever fills in the struct closes the descriptor, after the I/O context that
    // reads through it is gone.
    int fd = -1;
    std::int64_t size = 0;
    // The next byte to read. It lives here because pread neither uses nor moves the descriptor's
    // own offset.
    std::int64_t position = 0;

    // `opaque` is the FdSource given to avio_alloc_context, so the struct must stay at one address
    // while that context lives. A short read is fine: FFmpeg asks again from the advanced
    // position.
    static int readPacket(void* opaque, std::uint8_t* into, int size) {
        auto* self = static_cast<FdSource*>(opaque);
        for (;;) {
            const ssize_t got = ::pread(self->fd, into, std::size_t(size), self->position);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return AVERROR(errno);
            // FFmpeg expects its end-of-file code here, not the 0 that pread gives.
            if (got == 0) return AVERROR_EOF;
            self->position += got;
            return int(got);
        }
    }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto* self = static_cast<FdSource*>(opaque);
        // FFmpeg asks for the total size through the seek callback; this answers without moving
        // the position.
        if (whence & AVSEEK_SIZE) return self->size;
        // The force flag may be combined with the origin and has to go before the comparisons
        // below. With a size of 1000, SEEK_END and an offset of -100 then give 900.
        whence &= ~AVSEEK_FORCE;
        std::int64_t to = -1;
        if (whence == SEEK_SET) to = offset;
        else if (whence == SEEK_CUR) to = self->position + offset;
        else if (whence == SEEK_END) to = self->size + offset;
        // An unknown origin leaves `to` at -1 and is refused here with negative targets, the
        // position unchanged. A target past the end is accepted; the next read there reports the
        // end of the file.
        if (to < 0) return AVERROR(EINVAL);
        self->position = to;
        return to;
    }
};

// One decoded frame in our planar float layout (`frames` per channel),
// replacing what `planes` held; its block is reused from frame to frame.
bool convertFrame(const AVFrame& frame, int channels, std::vector<float>& planes, std::int64_t& frames) {
    const int n = frame.nb_samples;
    frames = 0;
    // An empty frame is no error: `frames` stays 0 and fill() goes on to the next one.
    if (n <= 0) return true;
    const auto format = AVSampleFormat(frame.format);
    const bool planar = ffmpeg::av_sample_fmt_is_planar(format) != 0;
    planes.resize(std::size_t(channels) * std::size_t(n));
    for (int c = 0; c < channels; ++c) {
        float* out = planes.data() + std::size_t(c) * std::size_t(n);
        // Planar formats keep one plane per channel, interleaved ones put all samples in plane 0.
        // For channel 1 of interleaved stereo, frame 3 is read at 1 + 3 * 2 = 7 and written to
        // planes[n + 3].
        const std::uint8_t* base = planar ? frame.extended_data[c] : frame.extended_data[0];
        const int step = planar ? 1 : channels;
        const int first = planar ? 0 : c;
        for (int i = 0; i < n; ++i) {
            const int at = first + i * step;
            // The packed counterpart of a planar format has the same sample type, so each case
            // serves both layouts; only `step` and `first` differ.
            switch (ffmpeg::av_get_packed_sample_fmt(format)) {
            // Unsigned 8-bit sound is centred on 128: 0 becomes -1, 128 becomes 0 and 255 becomes
            // 0.9921875.
            case AV_SAMPLE_FMT_U8: out[i] = (float(base[at]) - 128.0f) * (1.0f / 128.0f); break;
            case AV_SAMPLE_FMT_S16: {
                std::int16_t v;
                // Copied by bytes, since the plane is typed as bytes and must not be read through
                // a pointer to another type.
                std::memcpy(&v, base + std::size_t(at) * 2, 2);
                out[i] = float(v) * (1.0f / 32768.0f);
                break;
            }
            case AV_SAMPLE_FMT_S32: {
                std::int32_t v;
                std::memcpy(&v, base + std::size_t(at) * 4, 4);
                // Scaled in double and rounded to float once, at the end, as a float cannot hold
                // all 32 bits. The largest value, 2147483647, rounds to exactly 1.
                out[i] = float(double(v) * (1.0 / 2147483648.0));
                break;
            }
            // Float samples pass unscaled, NaN and infinity included; read() silences those once
            // they are in the caller's buffer.
            case AV_SAMPLE_FMT_FLT: std::memcpy(out + i, base + std::size_t(at) * 4, 4); break;
            case AV_SAMPLE_FMT_DBL: {
                double v;
                std::memcpy(&v, base + std::size_t(at) * 8, 8);
                out[i] = float(v);
                break;
            }
            // `frames` is still 0 here, so nothing half converted counts as waiting; decodeNext
            // turns the false into an error.
            default: return false;
            }
        }
    }
    frames = n;
    return true;
}

// Only the starting size: FFmpeg may replace the buffer with another, which is why it is later
// freed through the context's own pointer.
constexpr int kIOBuffer = 64 * 1024;


// The log level is global to FFmpeg, so one call quiets it for the whole process. Both entry
// points call this before they open a container.
void quietLibrary() {
    static std::once_flag quiet;
    // A library must not write to the program's error stream.
    std::call_once(quiet, [] { ffmpeg::av_log_set_level(AV_LOG_QUIET); });
}

// A forward-only decoder with seeking built on top: going back means reopening and decoding from
// the first frame. Decoded samples wait in pending_ until read() or skip() uses them, so the
// decoder is usually ahead of position_. openDecoder() must have succeeded before anything else is
// asked.
class FFmpegAudioFile final : public AudioFile {
public:
    // Takes ownership of `fd`: the destructor closes it even when openDecoder() fails.
    FFmpegAudioFile(int fd, std::int64_t size, std::filesystem::path url) : url_(std::move(url)) {
        source_.fd = fd, source_.size = size;
    }

    ~FFmpegAudioFile() override {
        // The decoder goes first, because its I/O context still points at source_ and its
        // descriptor.
        closeDecoder();
        ::close(source_.fd);
    }

    // Empty on success, else why not.
    std::string openDecoder() {
        // Also run by restart(), so whatever an earlier or half-finished open left is released
        // first. Any early return below can therefore leave its objects to the next
        // closeDecoder().
        closeDecoder();
        source_.position = 0;
        // The buffer must come from FFmpeg's allocator, as FFmpeg may free or reallocate it.
        auto* ioBuffer = static_cast<std::uint8_t*>(ffmpeg::av_malloc(kIOBuffer));
        if (!ioBuffer) return "out of memory";
        io_ = ffmpeg::avio_alloc_context(ioBuffer, kIOBuffer, 0, &source_, &FdSource::readPacket, nullptr, &FdSource::seek);
        if (!io_) {
            // Without a context nothing owns the buffer yet, so closeDecoder() could not find it.
            ffmpeg::av_free(ioBuffer);
            return "out of memory";
        }
        int rc = openFFmpegContainer(io_, format_);
        if (rc < 0) return logged(rc, AudioFileFault::notSound);
        // Some formats tell their rate and channels only in the packets themselves, so a few are
        // read ahead here.
        if ((rc = ffmpeg::avformat_find_stream_info(format_, nullptr)) < 0)
            return logged(rc, "the file's container is damaged");
        const AVCodec* decoder = nullptr;
        stream_ = ffmpeg::av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (stream_ < 0 || !decoder) return "the file holds no sound this program can read";
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            // Tells the demuxer to drop other streams, such as cover pictures. decodeNext still
            // checks each packet's stream.
            if (int(i) != stream_) format_->streams[i]->discard = AVDISCARD_ALL;
        }
        codec_ = ffmpeg::avcodec_alloc_context3(decoder);
        if (!codec_) return "out of memory";
        // Carries the rate, the layout and the codec's setup bytes over from the container;
        // avcodec_open2 needs them beforehand.
        if ((rc = ffmpeg::avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar)) < 0)
            return logged(rc, "the file's sound encoding is not one this program can read");
        codec_->thread_count = 1;  // workers already run in parallel
        if ((rc = ffmpeg::avcodec_open2(codec_, decoder, nullptr)) < 0)
            return logged(rc, "the file's sound encoding is not one this program can read");
        channels_ = codec_->ch_layout.nb_channels;
        rate_ = codec_->sample_rate;
        // rate_ is a divisor in the rescaling below and channels_ sizes the planes, so neither may
        // be 0 from here on.
        if (channels_ < 1 || rate_ < 1) return "unsupported format";
        // An MP4 edit list gives the true length: the encoder's padding after
        // it decodes but is not part of the sound.
        const AVStream* stream = format_->streams[stream_];
        editedFrames_ = -1;
        if (std::strstr(format_->iformat->name, "mp4") && stream->duration > 0) {
            // From the stream's time units to frames: 10000 units of 1/1000 s at 44100 Hz give
            // 441000 frames.
            editedFrames_ = ffmpeg::av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate_});
        }
        packet_ = ffmpeg::av_packet_alloc();
        frame_ = ffmpeg::av_frame_alloc();
        if (!packet_ || !frame_) return "out of memory";
        position_ = 0;
        ended_ = draining_ = false;
        pending_.clear();
        pendingFrames_ = pendingOffset_ = 0;
        return {};
    }

    double sampleRate() const override { return double(rate_); }
    int channels() const override { return channels_; }

    // Container durations of AAC are estimates and ignore the encoder's
    // priming; counting the decoded frames is exact.
    std::int64_t length() override {
        // The first call decodes the whole file, without converting samples; later calls return
        // the stored count.
        if (length_ < 0) {
            const std::int64_t keep = position_;
            restart();
            std::int64_t total = 0;
            while (decodeNext(false)) total += frame_->nb_samples;
            // The smaller one wins: 442368 decoded frames with an edited length of 441000 give
            // 441000, while a file that decodes to less than it declares gets the count really
            // decoded.
            length_ = editedFrames_ >= 0 ? std::min(total, editedFrames_) : total;
            // The count used up the stream, so it is opened again and decoded up to where the
            // caller was.
            restart();
            skip(keep);
        }
        return length_;
    }

    std::int64_t framePosition() const override { return position_; }

    void setFramePosition(std::int64_t frame) override {
        // Clamping needs length(), so the first seek may cost a full decode of the file.
        frame = std::clamp<std::int64_t>(frame, 0, length());
        // After a restart position_ is 0, so the skip below covers the whole way from the start. A
        // forward seek carries on from the present position.
        if (frame < position_) restart();
        skip(frame - position_);
    }

    void read(AudioPCMBuffer& into, std::int64_t frames) override {
        // Set before anything can throw, so a failed read leaves an empty buffer rather than an
        // old length.
        into.frameLength = 0;
        if (!into.isPlanarFloat() || into.channels != channels_) {
            throw AudioFileError(AudioFileError::Case::read, "buffer format");
        }
        std::int64_t wanted = std::clamp<std::int64_t>(frames, 0, into.frameCapacity);
        // Stops at the edited end: with 1000 edited frames and position 900, a request for 512
        // becomes 100. At the end it becomes 0, which callers see as frameLength 0.
        if (editedFrames_ >= 0) wanted = std::clamp<std::int64_t>(editedFrames_ - position_, 0, wanted);
        std::int64_t done = 0;
        while (done < wanted && fill()) {
            // A request may span several decoded frames. With 24 of 1024 still waiting and 512
            // wanted, the first round copies 24 and the next takes 488 from a new frame.
            const std::int64_t n = std::min(wanted - done, pendingFrames_ - pendingOffset_);
            for (int c = 0; c < channels_; ++c) {
                // The planes lie pendingFrames_ apart, whatever part of them has been used; the
                // offset is added within the plane.
                const float* from = pending_.data() + std::size_t(c) * std::size_t(pendingFrames_) +
                                    std::size_t(pendingOffset_);
                std::copy_n(from, n, into.floatChannel(c) + done);
            }
            pendingOffset_ += n;
            done += n;
        }
        for (int c = 0; c < channels_; ++c) silenceNonFinite(into.floatChannel(c), done);
        position_ += done;
        into.frameLength = done;
    }

    const char* readerName() const override { return "ffmpeg"; }

private:
    // FFmpeg's words ("Operation not permitted", "Invalid data found when
    // processing input") go to the log; the caller hears `fault`.
    std::string logged(int code, const std::string& fault) const {
        Log::indexing().info("FFmpeg on " + url_.string() + ": " + avErrorText(code));
        return fault;
    }

    // What is wrong with the file when reading it failed with `code`: the
    // bytes ran out inside the audio, or its stream is damaged here.
    AudioFileError damaged(int code) const {
        std::string fault;
        // Tested before the codec is named: once every byte has been handed over, a failure is put
        // down to the missing rest and not to damage at this place.
        if (source_.position >= source_.size || code == AVERROR_EOF) {
            fault = AudioFileFault::endsEarly;
        } else {
            const char* stream = "audio";
            switch (codec_ ? codec_->codec_id : AV_CODEC_ID_NONE) {
                case AV_CODEC_ID_AAC: stream = "AAC"; break;
                case AV_CODEC_ID_ALAC: stream = "ALAC"; break;
                case AV_CODEC_ID_MP3: stream = "MP3"; break;
                case AV_CODEC_ID_FLAC: stream = "FLAC"; break;
                default: break;
            }
            fault = AudioFileFault::damagedAt(stream, rate_ > 0 ? double(position_) / rate_ : 0.0);
        }
        return AudioFileError::damaged(AudioFileError::Case::read, fault, url_, "FFmpeg", avErrorText(code));
    }

    // FFmpeg's free functions accept null and reset the pointer they are given, so this can run on
    // a partly opened decoder and more than once.
    void closeDecoder() {
        ffmpeg::av_frame_free(&frame_);
        ffmpeg::av_packet_free(&packet_);
        ffmpeg::avcodec_free_context(&codec_);
        if (format_) ffmpeg::avformat_close_input(&format_);
        // Freed after the container, which may still use it while closing. The buffer is released
        // separately, since avio_context_free frees only the context.
        if (io_) {
            ffmpeg::av_freep(&io_->buffer);
            ffmpeg::avio_context_free(&io_);
        }
    }

    void restart() {
        const std::string why = openDecoder();
        // openDecoder's texts that begin with "the " speak of the file and are raised as its
        // fault; "out of memory" and "unsupported format" are not. Rewording one of them can
        // change which error is thrown.
        if (why.starts_with("the ")) throw AudioFileError::withFault(AudioFileError::Case::read, why);
        if (!why.empty()) throw AudioFileError(AudioFileError::Case::read, why);
    }

    // Skipped frames are still decoded and converted, just not copied. At the end of the stream it
    // stops short without an error.
    void skip(std::int64_t frames) {
        while (frames > 0 && fill()) {
            const std::int64_t n = std::min(frames, pendingFrames_ - pendingOffset_);
            pendingOffset_ += n;
            position_ += n;
            frames -= n;
        }
    }

    // Decoded frames are waiting; false at the end of the stream.
    bool fill() {
        // A loop, because a decoded frame can hold no samples.
        while (pendingOffset_ >= pendingFrames_) {
            pendingFrames_ = pendingOffset_ = 0;
            if (!decodeNext(true)) return false;
        }
        return true;
    }

    // The next decoded frame into frame_ (and converted into pending_ when
    // asked); false at the end.
    bool decodeNext(bool convert) {
        // Stays set until openDecoder() clears it, so asking again after the end does not touch
        // the decoder.
        if (ended_) return false;
        for (;;) {
            // Frames are taken out before a packet is put in, since one packet may yield none or
            // several. Each call releases what frame_ held, so its samples are good only until the
            // next one.
            int rc = ffmpeg::avcodec_receive_frame(codec_, frame_);
            if (rc == 0) {
                // The planes and the copies in read() are laid out for channels_, so a frame with
                // another count cannot be stored.
                if (frame_->ch_layout.nb_channels != channels_) {
                    throw AudioFileError(AudioFileError::Case::read, "channel count changed");
                }
                if (convert && !convertFrame(*frame_, channels_, pending_, pendingFrames_)) {
                    throw AudioFileError(AudioFileError::Case::read, "unsupported sample format");
                }
                return true;
            }
            if (rc == AVERROR_EOF) {
                ended_ = true;
                return false;
            }
            if (rc != AVERROR(EAGAIN)) throw damaged(rc);
            // While draining there is no packet left to feed, so a decoder that asks for more
            // input is taken as finished; otherwise the loop could go round forever.
            if (draining_) {
                ended_ = true;
                return false;
            }
            rc = ffmpeg::av_read_frame(format_, packet_);
            if (rc == AVERROR_EOF) {
                draining_ = true;
                // A null packet tells the decoder that no input follows, so it gives out the
                // frames it still holds back.
                ffmpeg::avcodec_send_packet(codec_, nullptr);
                continue;
            }
            if (rc < 0) throw damaged(rc);
            if (packet_->stream_index == stream_) {
                rc = ffmpeg::avcodec_send_packet(codec_, packet_);
                // A damaged packet is skipped, as players do; anything else is a failure.
                if (rc < 0 && rc != AVERROR_INVALIDDATA && rc != AVERROR(EAGAIN)) {
                    ffmpeg::av_packet_unref(packet_);
                    throw damaged(rc);
                }
            }
            ffmpeg::av_packet_unref(packet_);
        }
    }

    std::filesystem::path url_;
    FdSource source_;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_ = -1;
    int channels_ = 0;
    int rate_ = 0;
    std::int64_t position_ = 0;
    // -1 until length() has counted; a restart keeps it, as the file is the same.
    std::int64_t length_ = -1;
    std::int64_t editedFrames_ = -1;  // from the container's edit list, when it has one
    bool ended_ = false;
    bool draining_ = false;
    std::vector<float> pending_;  // planar, pendingFrames_ per channel
    std::int64_t pendingFrames_ = 0;
    // Frames of pending_ already used, from 0 to pendingFrames_; when the two are equal nothing is
    // waiting.
    std::int64_t pendingOffset_ = 0;
};

}  // namespace

std::unique_ptr<AudioFile> openWithFFmpeg(const std::filesystem::path& url, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<AudioFile> {
        if (error) *error = why;
        return nullptr;
    };
    // Comes first, because every ffmpeg:: call goes through the table that is null when the
    // libraries are missing.
    if (!ffmpeg::available()) return fail("FFmpeg's libraries could not be opened");
    quietLibrary();
    std::int64_t size = 0;
    const int fd = openRegularFile(url, &size, error);
    if (fd < 0) return nullptr;
    // From here the object owns the descriptor, so a failed openDecoder() closes it as `file` goes
    // out of scope.
    auto file = std::make_unique<FFmpegAudioFile>(fd, size, url);
    if (const std::string why = file->openDecoder(); !why.empty()) return fail(why);
    return file;
}

// None means the file could not be opened as a container; an empty list means it was opened and
// has no tags. Only the container is opened: no decoder is made and no sound is decoded.
std::optional<std::vector<MediaMetadataEntry>> mediaMetadataEntries(const std::filesystem::path& url) {
    if (!ffmpeg::available()) return std::nullopt;
    quietLibrary();
    std::int64_t size = 0;
    // On the stack, so the I/O context that points to it must be freed before this function
    // returns.
    FdSource source;
    source.fd = openRegularFile(url, &size, nullptr);
    if (source.fd < 0) return std::nullopt;
    source.size = size;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    std::optional<std::vector<MediaMetadataEntry>> entries;
    if (auto* buffer = static_cast<std::uint8_t*>(ffmpeg::av_malloc(kIOBuffer))) {
        io = ffmpeg::avio_alloc_context(buffer, kIOBuffer, 0, &source, &FdSource::readPacket, nullptr, &FdSource::seek);
        if (!io) ffmpeg::av_free(buffer);
    }
    if (io && openFFmpegContainer(io, format) >= 0) {
        entries.emplace();
        auto collect = [&](const AVDictionary* dictionary) {
            const AVDictionaryEntry* entry = nullptr;
            // Passing the previous entry back makes the lookup continue after it; null ends the
            // loop.
            while ((entry = ffmpeg::av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX))) {
                entries->push_back({entry->key ? entry->key : "", entry->value ? entry->value : ""});
            }
        };
        collect(format->metadata);
        // Stream tags follow the container's own, so a key held by both appears twice, the
        // container's first.
        for (unsigned i = 0; i < format->nb_streams; ++i) collect(format->streams[i]->metadata);
        ffmpeg::avformat_close_input(&format);
    }
    if (io) {
        ffmpeg::av_freep(&io->buffer);
        ffmpeg::avio_context_free(&io);
    }
    ::close(source.fd);
    return entries;
}

}  // namespace velk
