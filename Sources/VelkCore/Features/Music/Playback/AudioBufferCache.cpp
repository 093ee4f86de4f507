/*
 * Keeps decoded sound files in memory by path and reduces buffers to peaks for drawing. A request
 * goes through buffer(): cached() compares the entry's stamp with the file on disk, and a miss
 * stamps the file, decodes it and stores the result, which may push out older entries. The
 * entries, their byte total and the use counter change together under one mutex. Decoding and
 * peaks are static and touch none of that state.
 */
#include "VelkCore/Features/Music/Playback/AudioBufferCache.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "CSIMD/Audio/csimd_waveform.h"
#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"

namespace velk {

namespace {

// Below these, splitting the peaks over workers costs more than it saves.
constexpr std::int64_t parallelPeaksMinFrames = 65'536;
// Even split over eight workers, 64 bins leave each of them eight.
constexpr std::int64_t parallelPeaksMinBins = 64;
constexpr int maxPeaksWorkers = 8;
// Decoding reads this much at a time until the file ends.
constexpr double decodeChunkSeconds = 15;

}  // namespace

// The two channels here are what sizeOf() counts on for its byte figure.
AudioBufferCache::AudioBufferCache(double sampleRate, std::int64_t capacityBytes)
    : capacity_(capacityBytes), format_(AudioBufferFormat::processing(sampleRate, 2)) {}

std::string AudioBufferCache::key(const std::filesystem::path& url) {
    std::string path = url.string();
    // The length check keeps the root "/" whole. Nothing else is normalized, so two spellings of
    // one path are two entries.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// One second at 48,000 Hz counts as 48,000 * 2 * 4 = 384,000 bytes.
std::int64_t AudioBufferCache::sizeOf(const AudioPCMBuffer& buffer) { return buffer.frameLength * 2 * 4; }

std::optional<AudioBufferCache::FileStamp> AudioBufferCache::stampOf(const std::filesystem::path& url) {
    struct stat info {};
    // stat follows symbolic links, so the stamp is that of the link's target.
    if (::stat(url.c_str(), &info) != 0) return std::nullopt;
    return FileStamp{std::int64_t(info.st_size),
                     std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + std::int64_t(info.st_mtim.tv_nsec)};
}

AudioBufferCache::Buffer AudioBufferCache::cached(const std::filesystem::path& url) {
    const std::string name = key(url);
    // Taken before the lock, so a slow disk does not hold up other threads.
    const std::optional<FileStamp> now = stampOf(name);
    const std::lock_guard guard(lock_);
    const auto found = entries_.find(name);
    if (found == entries_.end()) return nullptr;
    // A file deleted since has no stamp now, which differs from the stored one and drops the
    // entry. Two absent stamps count as equal.
    if (found->second.stamp != now) {
        // The size is subtracted before the erase, which invalidates the iterator. A player still
        // holding the buffer keeps it alive through its own pointer.
        bytes_ -= found->second.size;
        entries_.erase(found);
        return nullptr;
    }
    found->second.lastUse = ++tick_;
    return found->second.buffer;
}

// Two threads that miss on the same file at once both decode it; the later store replaces the
// earlier, and each caller gets a valid buffer.
AudioBufferCache::Buffer AudioBufferCache::buffer(const std::filesystem::path& url) {
    if (Buffer hit = cached(url)) return hit;
    const std::string name = key(url);
    // Stamped before reading, so a file that changes while it decodes is
    // decoded again next time rather than trusted.
    const std::optional<FileStamp> stamp = stampOf(name);
    Buffer decoded = decode(url, format_);
    store(decoded, name, stamp);
    return decoded;
}

void AudioBufferCache::store(Buffer buffer, const std::filesystem::path& url) {
    const std::string name = key(url);
    store(std::move(buffer), name, stampOf(name));
}

void AudioBufferCache::store(Buffer buffer, const std::string& name, std::optional<FileStamp> stamp) {
    if (!buffer) return;
    const std::int64_t size = sizeOf(*buffer);
    const std::lock_guard guard(lock_);
    Entry& entry = entries_[name];
    // A new entry starts with size 0, so the same line serves insertion and replacement: 1,000
    // bytes over an old 400 add 600.
    bytes_ += size - entry.size;
    entry = Entry{std::move(buffer), size, ++tick_, stamp};
    // The entry just stored has the highest tick, so it is not the minimum while another exists,
    // and the size check keeps it even when it alone exceeds the budget. With a capacity of 1,000,
    // storing 500 beside an older 600 and a newer 300 drops the 600 and leaves 800.
    while (bytes_ > capacity_ && entries_.size() > 1) {
        auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
            return a.second.lastUse < b.second.lastUse;
        });
        bytes_ -= oldest->second.size;
        entries_.erase(oldest);
    }
}

void AudioBufferCache::forget(const std::string& pathPrefix) {
    std::string prefix = pathPrefix;
    if (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    // Matching with the slash makes "/m/a" cover "/m/a/x.wav" but not "/m/ab.wav". A prefix of "/"
    // is cut to nothing, and then every absolute path matches.
    const std::string folder = prefix + "/";
    const std::lock_guard guard(lock_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->first == prefix || it->first.starts_with(folder)) {
            bytes_ -= it->second.size;
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

std::int64_t AudioBufferCache::bytes() const {
    const std::lock_guard guard(lock_);
    return bytes_;
}

std::size_t AudioBufferCache::count() const {
    const std::lock_guard guard(lock_);
    return entries_.size();
}

AudioBufferCache::Buffer AudioBufferCache::decode(const std::filesystem::path& url, const AudioBufferFormat& format) {
    // Read in chunks until the end or the limit, never asking the file for
    // its length: for MP3 and AAC that alone decodes the whole file once more.
    auto file = AudioFile::open(url);
    const double rate = file->sampleRate();
    const int channels = file->channels();
    // At 48,000 Hz the limit is 5,760,000 frames, read as up to eight chunks of 720,000.
    const auto limit = std::int64_t(rate * maxSeconds);
    const auto chunkFrames = std::max<std::int64_t>(std::int64_t(rate * decodeChunkSeconds), 1);
    std::vector<AudioPCMBuffer> chunks;
    std::int64_t total = 0;
    while (total < limit) {
        auto chunk = AudioPCMBuffer::makeProcessing(rate, channels, std::min(chunkFrames, limit - total));
        if (!chunk) throw AudioDecodeError::empty();
        file->read(*chunk, chunk->frameCapacity);
        total += chunk->frameLength;
        // A short read marks the end. A file that ends exactly on a chunk's border takes one more
        // read, which gives no frames and is not kept.
        const bool ended = chunk->frameLength < chunk->frameCapacity;
        if (chunk->frameLength > 0) chunks.push_back(std::move(*chunk));
        if (ended) break;
    }
    if (total == 0) throw AudioDecodeError::empty();
    if (chunks.size() == 1) {
        // A file that fits in one chunk is converted without the copy below.
        return AudioConvert::convert(std::make_shared<const AudioPCMBuffer>(std::move(chunks.front())), format, false);
    }
    // The chunks are joined at the file's own rate and converted in one go, so the conversion
    // meets no chunk borders.
    auto whole = AudioPCMBuffer::makeProcessing(rate, channels, total);
    if (!whole) throw AudioDecodeError::empty();
    std::int64_t at = 0;
    for (const AudioPCMBuffer& chunk : chunks) {
        for (int c = 0; c < channels; ++c)
            std::copy_n(chunk.floatChannel(c), chunk.frameLength, whole->floatChannel(c) + at);
        at += chunk.frameLength;
    }
    whole->frameLength = total;
    // Frees the chunks before converting, so they do not sit in memory beside the joined copy and
    // the result.
    chunks.clear();
    return AudioConvert::convert(std::make_shared<const AudioPCMBuffer>(std::move(*whole)), format, false);
}

std::vector<float> AudioBufferCache::peaks(const AudioPCMBuffer& buffer, std::int64_t bins) {
    int workers = 1;
    // Both limits must be met, since the work grows with the frames but is divided by bins.
    if (buffer.frameLength >= parallelPeaksMinFrames && bins >= parallelPeaksMinBins)
        workers = std::clamp(BoundedConcurrency::activeProcessorCount(), 1, maxPeaksWorkers);
    return peaks(buffer, bins, workers);
}

std::vector<float> AudioBufferCache::peaks(const AudioPCMBuffer& buffer, std::int64_t bins, int workers) {
    if (buffer.frameLength <= 0 || bins <= 0 || !buffer.isPlanarFloat() || buffer.channels < 1) return {};
    std::vector<const float*> channels;
    for (int c = 0; c < buffer.channels; ++c) channels.push_back(buffer.floatChannel(c));
    std::vector<float> result(std::size_t(bins) * 2, 0.0f);
    const auto part = [&](std::size_t i, std::size_t parts) {
        // Neighbouring parts share their border, so the ranges cover all bins without overlap: 100
        // bins in 8 parts give 0 to 12, 12 to 25 and so on up to 87 to 100. With more parts than
        // bins some ranges are empty and are skipped.
        const std::int64_t first = bins * std::int64_t(i) / std::int64_t(parts);
        const std::int64_t end = bins * std::int64_t(i + 1) / std::int64_t(parts);
        if (end > first)
            csimd_peaks_buffer_f32(channels.data(), buffer.channels, buffer.frameLength, bins, first, end,
                                   result.data());
    };
    const auto parts = std::size_t(std::max(workers, 1));
    if (parts == 1) {
        part(0, 1);
        return result;
    }
    // The parts write through references to this function's locals, so this relies on the call
    // returning only after all of them have run.
    BoundedConcurrency::detail::forEachBounded(parts, parts, [&](std::size_t i) { part(i, parts); });
    return result;
}

}  // namespace velk
