#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "VelkCore/Features/Music/Trim/AudioConvert.hpp"

namespace velk {

// Whole decoded files in the playback format (planar stereo float at the
// output rate), bounded by a byte budget with the least recently used file
// evicted first. Each entry remembers the size and modification time of the
// file it was decoded from: a file rewritten under the same name is decoded
// again rather than played stale. Shared between threads; the lock is never
// held while decoding. Cached buffers are shared, never written.
class AudioBufferCache {
public:
    using Buffer = std::shared_ptr<const AudioPCMBuffer>;

    // Decoding reads at most the first two minutes of a file.
    static constexpr double maxSeconds = 120;

    AudioBufferCache(double sampleRate, std::int64_t capacityBytes);

    const AudioBufferFormat& format() const { return format_; }
    std::int64_t capacity() const { return capacity_; }

    // The cached buffer (refreshing its recency) while the file on disk is
    // still the one it was decoded from; else nothing (a stale entry is dropped).
    Buffer cached(const std::filesystem::path& url);
    // The cached buffer, or the file decoded into the cache's format and
    // stored. Throws the reader's, conversion or AudioDecodeError errors and
    // then stores nothing.
    Buffer buffer(const std::filesystem::path& url);
    // Inserts or replaces the entry of `url`, stamped with the file as it is
    // now, then evicts the least recently used others while over budget. The
    // entry just stored is never evicted by its own store.
    void store(Buffer buffer, const std::filesystem::path& url);
    // Drops the entries of `pathPrefix` itself and of every file under it
    // (one trailing "/" ignored); a sibling that merely shares the leading
    // characters stays.
    void forget(const std::string& pathPrefix);

    std::int64_t bytes() const;
    std::size_t count() const;

    // The key of a file: its path, without a trailing "/" when longer than one character.
    static std::string key(const std::filesystem::path& url);
    // Bytes a buffer takes in the cache: frames × 2 channels × 4 bytes.
    static std::int64_t sizeOf(const AudioPCMBuffer& buffer);
    // The first two minutes of a file in `format`. Throws as `buffer`.
    static Buffer decode(const std::filesystem::path& url, const AudioBufferFormat& format);
    // (min, max) pairs over all channels of `bins` contiguous frame ranges;
    // empty for an empty buffer, no bins or no float channels. Long buffers
    // with many bins are split over up to eight workers.
    static std::vector<float> peaks(const AudioPCMBuffer& buffer, std::int64_t bins);
    // The same with an explicit worker count (≥ 1), so results can be compared.
    static std::vector<float> peaks(const AudioPCMBuffer& buffer, std::int64_t bins, int workers);

    // What a file was on disk when decoded; nothing when it could not be read.
    struct FileStamp {
        std::int64_t size = 0;
        std::int64_t modifiedNanoseconds = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static std::optional<FileStamp> stampOf(const std::filesystem::path& url);

private:
    struct Entry {
        Buffer buffer;
        std::int64_t size = 0;
        std::uint64_t lastUse = 0;
        std::optional<FileStamp> stamp;
    };

    void store(Buffer buffer, const std::string& key, std::optional<FileStamp> stamp);

    mutable std::mutex lock_;
    std::unordered_map<std::string, Entry> entries_;
    std::uint64_t tick_ = 0;
    std::int64_t bytes_ = 0;
    std::int64_t capacity_;
    AudioBufferFormat format_;
};

}  // namespace velk
