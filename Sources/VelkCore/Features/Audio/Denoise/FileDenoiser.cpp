/*
 * Streams a recording block by block through one lane per channel into a temporary CAF file, then
 * moves that file to the destination. Each pass reads a block, runs every lane, and writes only
 * the frames that all lanes have ready, because the stages hold samples back. The last block
 * flushes the stages in order, and silence fills any shortfall so the length is exact. Closing,
 * flushing to disk, checking and renaming must follow in that order, so that the destination only
 * ever receives a complete file.
 */
#include "VelkCore/Features/Audio/Denoise/FileDenoiser.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Audio/Denoise/DeepFilterStream.hpp"
#include "VelkCore/Features/Audio/Denoise/StreamingResampler.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

constexpr double blockSeconds = 20;

// One channel's road: down to the network's rate, through its stream, back up.
struct Lane {
    StreamingResampler down;
    StreamingResampler up;
    DeepFilterStream stream;
    std::vector<float> ready;  // at the source rate, the first `read` already written
    std::size_t read = 0;

    std::size_t unwritten() const { return ready.size() - read; }
};

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

AudioDecodeError writeFailure(const std::string& why) {
    return AudioDecodeError::conversion("the noise-reduced copy could not be written (" + why + ")");
}

// Removes the temporary file however the rendering ends.
struct RemoveOnExit {
    fs::path path;
    ~RemoveOnExit() {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
};

}  // namespace

void FileDenoiser::render(const fs::path& source, const fs::path& destination, const DeepFilterNet& network,
                          const std::function<void(double)>& progress, const std::function<bool()>& isCanceled,
                          FileSystemCalls& calls) {
    auto file = AudioFile::open(source);
    const double rate = file->sampleRate();
    const int channels = file->channels();
    const std::int64_t length = file->length();
    // Refused before anything is created on disk.
    if (length < 1 || channels < 1) throw AudioDecodeError::empty();

    // A bare file name has an empty parent path; "." takes its place.
    fs::create_directories(destination.parent_path().empty() ? fs::path(".") : destination.parent_path());
    std::string temporaryName = ".";  // built by appending: g++ 12 misreads "." + string&& at -O3
    temporaryName += randomUUIDString();
    temporaryName += ".partial.caf";
    // Sharing the destination's folder keeps the final rename within one file system. The leading
    // dot makes DenoiseCache::pruned treat the file as a rendering in progress rather than a copy.
    const fs::path temporary = destination.parent_path() / temporaryName;
    // Declared before the output handle, so on an exception the file is closed first and then
    // removed. After a successful rename the temporary name is gone and there is nothing to
    // remove.
    const RemoveOnExit cleanup{temporary};

    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(rate));
    info.channels = channels;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_24;
    std::unique_ptr<SNDFILE, SndfileCloser> output(sf_open(temporary.c_str(), SFM_WRITE, &info));
    // No handle exists after a failed open, so the reason is asked for with null.
    if (!output) throw writeFailure(sf_strerror(nullptr));
    // Samples beyond full scale saturate in the conversion to 24-bit integers instead of wrapping
    // around.
    sf_command(output.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);

    std::vector<Lane> lanes;
    lanes.reserve(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        // The second converter has the rates swapped. For a source already at the network's rate
        // both pass samples through.
        lanes.push_back(Lane{StreamingResampler(rate, DeepFilterNet::sampleRate),
                             StreamingResampler(DeepFilterNet::sampleRate, rate), network.makeStream(), {}, 0});
    }

    // At 44100 Hz a block holds 882000 frames. The negated comparisons below also refuse a NaN
    // capacity.
    const double capacityD = std::trunc(rate * blockSeconds);
    if (!(capacityD >= 1) || !(capacityD <= double(AudioPCMBuffer::maxFrameCapacity))) throw AudioDecodeError::empty();
    const auto capacity = static_cast<std::int64_t>(capacityD);
    auto buffer = AudioPCMBuffer::makeProcessing(rate, channels, capacity);
    if (!buffer) throw AudioDecodeError::empty();

    std::int64_t framesWritten = 0;
    std::vector<float> interleaved;
    // Takes n frames from the front of every lane; the caller must ensure that each lane has that
    // many unwritten.
    auto write = [&](std::int64_t n) {
        if (n <= 0) return;
        interleaved.resize(static_cast<std::size_t>(n) * std::size_t(channels));
        for (std::size_t c = 0; c < lanes.size(); ++c) {
            Lane& lane = lanes[c];
            // Frame 3 of channel 1 in a stereo file lands at index 3 * 2 + 1 = 7.
            for (std::int64_t f = 0; f < n; ++f)
                interleaved[std::size_t(f) * lanes.size() + c] = lane.ready[lane.read + std::size_t(f)];
            lane.read += static_cast<std::size_t>(n);
            // Dropping the written part only once it is at least half the buffer means an erase
            // never moves more samples than it removes. With 1000 samples, a read position of 400
            // waits and 500 erases.
            if (lane.read * 2 >= lane.ready.size()) {
                lane.ready.erase(lane.ready.begin(), lane.ready.begin() + static_cast<std::ptrdiff_t>(lane.read));
                lane.read = 0;
            }
        }
        calls.step("write");
        // Counts frames, not single samples; a short count is a failed write.
        if (sf_writef_float(output.get(), interleaved.data(), n) != n) throw writeFailure(sf_strerror(output.get()));
        framesWritten += n;
    };

    std::int64_t framesRead = 0;
    file->setFramePosition(0);
    do {
        if (isCanceled && isCanceled()) throw DeepFilterError::canceled();
        const std::int64_t want = std::min(length - framesRead, capacity);
        // A length of 2000000 with a capacity of 882000 is read as 882000, 882000 and 236000
        // frames, and only the third is final.
        const bool final = framesRead + want >= length;
        file->read(*buffer, want);
        // Finished streams must never be fed again: a short read ends here.
        if (buffer->frameLength < want) throw AudioFileError(AudioFileError::Case::read, "the file ended early");
        if (!buffer->isPlanarFloat()) throw AudioDecodeError::empty();
        for (int c = 0; c < channels; ++c) {
            Lane& lane = lanes[std::size_t(c)];
            const std::span<const float> samples(buffer->floatChannel(c), std::size_t(buffer->frameLength));
            // The order matters on the final block: the tail of the first converter must enter the
            // stream before finish(), and the stream's tail must enter the second converter before
            // that one is flushed.
            std::vector<float> reduced = lane.stream.process(lane.down.process(samples, final));
            if (final) {
                const auto rest = lane.stream.finish();
                reduced.insert(reduced.end(), rest.begin(), rest.end());
            }
            const auto back = lane.up.process(reduced, final);
            lane.ready.insert(lane.ready.end(), back.begin(), back.end());
        }
        framesRead += buffer->frameLength;
        // A frame needs a sample from every channel, so the lane with the fewest sets the count.
        std::size_t common = lanes.front().unwritten();
        for (const Lane& lane : lanes) common = std::min(common, lane.unwritten());
        // The cap drops samples beyond the source's length that the two conversions may yield.
        write(std::min(length - framesWritten, static_cast<std::int64_t>(common)));
        // The value 1 is reported before the closing, checking and renaming below, which can still
        // throw.
        if (progress) progress(final ? 1.0 : double(framesRead) / double(length));
    } while (framesRead < length);

    // A converter that gave a little less than the exact length: silence at the end.
    const std::int64_t rest = length - framesWritten;
    for (Lane& lane : lanes) {
        // The size is counted from the read position, because written samples may still sit at the
        // front.
        if (static_cast<std::int64_t>(lane.unwritten()) < rest) lane.ready.resize(lane.read + std::size_t(rest), 0.0f);
    }
    write(rest);

    // Closed by hand because the deleter would discard the result, and closing can still fail
    // while completing the file.
    if (sf_close(output.release()) != 0) throw writeFailure("closing");
    AtomicFileReplace::synchronizeFile(temporary, calls);

    calls.step("check");
    {
        auto copy = AudioFile::open(temporary);
        if (copy->length() != length || copy->channels() != channels)
            throw AudioDecodeError::conversion("the noise-reduced copy does not match the original");
    }
    // Until this call the destination has not been touched; a non-zero code leaves the cleanup to
    // remove the temporary file.
    if (const int code = calls.renameAt(temporary, destination, 0)) throw PosixError("rename", code);
    try {
        AtomicFileReplace::synchronizeDirectory(destination.parent_path(), calls);
    } catch (const PosixError& error) {
        // The copy is in place; only the flush of its name is unsure.
        Log::storage().debug("A noise-reduced copy's folder was not flushed: " + technicalDescription(error));
    }
}

}  // namespace velk
