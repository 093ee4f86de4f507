#include "VelkCore/Features/Devices/Drives/DeviceNormalizer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "VelkCore/Features/Audio/Descriptors/LoudnessMatch.hpp"
#include "VelkCore/Features/Music/Cues/WavCueWriter.hpp"
#include "VelkCore/Support/Audio/WavChunks.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk::DeviceNormalizer {

namespace fs = std::filesystem;

// The samples are scaled where they lie in the file's bytes.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr std::uint16_t pcmFormatTag = 1;
constexpr std::uint16_t extensibleFormatTag = 0xFFFE;

class NormalizerFD {
public:
    explicit NormalizerFD(int fd) : fd_(fd) {}
    ~NormalizerFD() {
        if (fd_ >= 0) ::close(fd_);
    }
    NormalizerFD(const NormalizerFD&) = delete;
    NormalizerFD& operator=(const NormalizerFD&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::uint16_t normalizerLE16(std::span<const std::uint8_t> bytes, std::int64_t offset) {
    if (offset < 0 || offset + 2 > static_cast<std::int64_t>(bytes.size())) return 0;
    const auto at = static_cast<std::size_t>(offset);
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// A file's bytes, in memory that is not cleared first since the read fills it.
struct FileBuffer {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
    std::span<std::uint8_t> bytes() const { return {data.get(), size}; }
};

// A whole regular file by positioned reads, never through a link; none when
// it outgrew the limit since it was listed.
std::optional<FileBuffer> readWhole(const fs::path& file, struct stat& opened) {
    const NormalizerFD fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) throw PosixError("open", errno);
    if (::fstat(fd.get(), &opened) != 0) throw PosixError("fstat", errno);
    if (!S_ISREG(opened.st_mode) || opened.st_size > maxFileBytes) return std::nullopt;
    const auto capacity = static_cast<std::size_t>(opened.st_size);
    FileBuffer buffer{std::make_unique_for_overwrite<std::uint8_t[]>(capacity), 0};
    while (buffer.size < capacity) {
        const ssize_t got = ::pread(fd.get(), buffer.data.get() + buffer.size, capacity - buffer.size,
                                    static_cast<off_t>(buffer.size));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw PosixError("read", errno);
        }
        if (got == 0) break;
        buffer.size += static_cast<std::size_t>(got);
    }
    return buffer;
}

void writeNormalized(const fs::path& temporary, std::span<const std::uint8_t> bytes) {
    const NormalizerFD fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) throw PosixError("open", errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            throw PosixError("write", errno);
        }
        done += static_cast<std::size_t>(wrote);
    }
}

// Sample i of little-endian 16-bit PCM.
std::int16_t loadSample(const std::uint8_t* pcm, std::size_t i) {
    std::int16_t v;
    std::memcpy(&v, pcm + 2 * i, sizeof v);
    return v;
}
void storeSample(std::uint8_t* pcm, std::size_t i, std::int16_t v) { std::memcpy(pcm + 2 * i, &v, sizeof v); }

// The loudest sample and the channel average's peak, gathered while the
// average is made.
struct MixLevels {
    int loudest = 0;
    float mixPeak = 1e-6f;
};

// The channel average of 16-bit frames as LoudnessMatch::gainDB makes it from
// the decoded channels: each sample's share v / 32768 / channels, added in
// channel order. For one or two channels the share is one exact multiply
// (both divisions are by powers of two), eight samples at a time where the
// processor has vectors; any other count looks each share up.
class ChannelAverage {
public:
    explicit ChannelAverage(std::size_t channels) : channels_(channels) {
        if (channels_ <= 2) return;
        const auto count = static_cast<float>(channels_);
        share_.resize(65536);
        for (int v = -32768; v <= 32767; ++v)
            share_[static_cast<std::uint16_t>(v)] = static_cast<float>(v) / 32768.0f / count;
    }

    // Frames [0, frames) of `pcm` into `mix`.
    void run(const std::uint8_t* pcm, std::size_t frames, float* mix, MixLevels& levels) const {
        if (channels_ == 1)
            runShort<false>(pcm, frames, mix, levels);
        else if (channels_ == 2)
            runShort<true>(pcm, frames, mix, levels);
        else
            runLookedUp(pcm, frames, mix, levels);
    }

private:
    // Eight samples at a time: four stereo frames, or eight mono ones.
    template <bool stereo>
    void runShort(const std::uint8_t* pcm, std::size_t frames, float* mix, MixLevels& levels) const {
        constexpr std::size_t channels = stereo ? 2 : 1;
        constexpr float scale = 0x1p-15f / channels;
        std::size_t f = 0;
#if defined(__SSE2__)
        constexpr std::size_t step = 8 / channels;
        __m128i high = _mm_setzero_si128(), low = _mm_setzero_si128();
        __m128 peak = _mm_set1_ps(levels.mixPeak);
        const __m128 k = _mm_set1_ps(scale);
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        for (; f + step <= frames; f += step) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pcm + 2 * channels * f));
            high = _mm_max_epi16(high, s);
            low = _mm_min_epi16(low, s);
            // Each product is exact, so scaling before the frames are sorted out changes nothing.
            const __m128 first = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(s, s), 16)), k);
            const __m128 second = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(s, s), 16)), k);
            if constexpr (stereo) {
                const __m128 m = _mm_add_ps(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)),
                                            _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
                peak = _mm_max_ps(peak, _mm_and_ps(m, magnitude));
                _mm_storeu_ps(mix + f, m);
            } else {
                peak = _mm_max_ps(peak, _mm_max_ps(_mm_and_ps(first, magnitude), _mm_and_ps(second, magnitude)));
                _mm_storeu_ps(mix + f, first);
                _mm_storeu_ps(mix + f + 4, second);
            }
        }
        alignas(16) std::int16_t highs[8], lows[8];
        alignas(16) float peaks[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(highs), high);
        _mm_store_si128(reinterpret_cast<__m128i*>(lows), low);
        _mm_store_ps(peaks, peak);
        for (std::size_t i = 0; i < 8; ++i)
            levels.loudest = std::max({levels.loudest, static_cast<int>(highs[i]), -static_cast<int>(lows[i])});
        for (const float p : peaks) levels.mixPeak = std::max(levels.mixPeak, p);
#endif
        for (; f < frames; ++f) {
            float m = 0;
            for (std::size_t c = 0; c < channels; ++c) {
                const std::int16_t v = loadSample(pcm, f * channels + c);
                m += static_cast<float>(v) * scale;
                levels.loudest = std::max(levels.loudest, std::abs(static_cast<int>(v)));
            }
            mix[f] = m;
            levels.mixPeak = std::max(levels.mixPeak, std::fabs(m));
        }
    }

    void runLookedUp(const std::uint8_t* pcm, std::size_t frames, float* mix, MixLevels& levels) const {
        for (std::size_t f = 0; f < frames; ++f) {
            float m = 0;
            for (std::size_t c = 0; c < channels_; ++c) {
                const std::int16_t v = loadSample(pcm, f * channels_ + c);
                m += share_[static_cast<std::uint16_t>(v)];
                levels.loudest = std::max(levels.loudest, std::abs(static_cast<int>(v)));
            }
            mix[f] = m;
            levels.mixPeak = std::max(levels.mixPeak, std::fabs(m));
        }
    }

    std::size_t channels_;
    std::vector<float> share_;
};

// LoudnessMatch::gainDB of the decoded channels, straight from the samples
// and a run of blocks at a time: neither the channels nor their average is
// ever held whole.
float measuredGainDB(const std::uint8_t* pcm, std::size_t frames, std::size_t channels) {
    constexpr std::size_t blockSize = GatedLoudness::blockSize;
    constexpr std::size_t runFrames = 8 * blockSize;
    const ChannelAverage average(channels);
    std::vector<float> mix(std::min(frames, runFrames));
    // The gate needs the average's peak, known only at the end: the blocks'
    // mean squares wait for it.
    std::vector<float> means((frames + blockSize - 1) / blockSize);
    MixLevels levels;
    for (std::size_t from = 0; from < frames; from += runFrames) {
        const std::size_t n = std::min(runFrames, frames - from);
        average.run(pcm + 2 * from * channels, n, mix.data(), levels);
        GatedLoudness::meanSquares(mix.data(), n, means.data() + from / blockSize);
    }
    const float peak = static_cast<float>(levels.loudest) / 32768.0f;
    if (peak <= 1e-6f) return 0;
    GatedLoudness loudness(levels.mixPeak);
    for (const float meanSquare : means) loudness.addMeanSquare(meanSquare);
    return LoudnessMatch::gainDB(loudness.decibels(), 20.0 * std::log10(static_cast<double>(peak)));
}

// A flushed file's pages out of the page cache, so that what is read next
// comes from the card where the driver allows, not from memory.
void dropCached(const fs::path& file) {
    const NormalizerFD fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() >= 0) ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED);
}

// Whether the file holds exactly `expected`, read a mebibyte at a time.
bool readsBackAs(const fs::path& file, std::span<const std::uint8_t> expected) {
    const NormalizerFD fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) return false;
    std::vector<std::uint8_t> chunk(1 << 20);
    std::size_t done = 0;
    for (;;) {
        const ssize_t got = ::pread(fd.get(), chunk.data(), chunk.size(), static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return done == expected.size();
        const auto n = static_cast<std::size_t>(got);
        if (done + n > expected.size() || std::memcmp(chunk.data(), expected.data() + done, n) != 0) return false;
        done += n;
    }
}

std::string pathKey(const fs::path& path) {
    std::string text = path.string();
    while (text.size() > 1 && text.ends_with('/')) text.pop_back();
    return UnicodeText::normalizedNFC(text);
}

bool isWavName(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "wav" || extension == "wave";
}

}  // namespace

std::int16_t scaledSample(std::int16_t sample, float factor) {
    // In double the half added is exact, so truncating rounds halves away
    // from zero as lround would, without a library call per sample.
    const double scaled = static_cast<double>(factor * static_cast<float>(sample));
    const double rounded = std::trunc(scaled + std::copysign(0.5, scaled));
    return static_cast<std::int16_t>(std::clamp(rounded, -32768.0, 32767.0));
}

std::vector<fs::path> wavFiles(const fs::path& root) {
    struct stat rootStat {};
    if (::stat(root.c_str(), &rootStat) != 0 || !S_ISDIR(rootStat.st_mode)) return {};
    std::vector<std::pair<std::string, fs::path>> found;
    std::vector<fs::path> folders{root};
    while (!folders.empty()) {
        const fs::path folder = std::move(folders.back());
        folders.pop_back();
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& path = it->path();
            const std::string name = path.filename().string();
            if (name.starts_with('.')) continue;
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0 || st.st_dev != rootStat.st_dev) continue;
            if (S_ISDIR(st.st_mode))
                folders.push_back(path);
            else if (S_ISREG(st.st_mode) && isWavName(name))
                found.emplace_back(pathKey(path), path);
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<fs::path> files;
    files.reserve(found.size());
    for (auto& [key, path] : found) files.push_back(std::move(path));
    return files;
}

Outcome normalize(const fs::path& file, FileSystemCalls& calls) {
    struct stat listed {};
    if (::lstat(file.c_str(), &listed) == 0) {
        if (S_ISLNK(listed.st_mode) || listed.st_size > maxFileBytes) return Unsupported{};
    }
    struct stat opened {};
    auto read = readWhole(file, opened);
    if (!read) return Unsupported{};
    const std::span<std::uint8_t> bytes = read->bytes();
    if (!WavChunks::isRiffWave(bytes)) return Unsupported{};

    const std::vector<WavChunk> chunks = WavChunks::parse(bytes);
    const auto first = [&](std::uint32_t tag) {
        return std::find_if(chunks.begin(), chunks.end(), [&](const WavChunk& c) { return c.tag == tag; });
    };
    const auto fmt = first(WavChunks::fmtTag);
    const auto data = first(WavChunks::dataTag);
    if (fmt == chunks.end() || data == chunks.end() || fmt->size < 16) return Unsupported{};
    const std::int64_t f = fmt->dataStart;
    const std::uint16_t tag = normalizerLE16(bytes, f);
    const std::uint16_t channels = normalizerLE16(bytes, f + 2);
    const std::uint16_t blockAlign = normalizerLE16(bytes, f + 12);
    const std::uint16_t bits = normalizerLE16(bytes, f + 14);
    if ((tag != pcmFormatTag && tag != extensibleFormatTag) || bits != 16 || channels == 0) return Unsupported{};
    if (tag == extensibleFormatTag && (fmt->size < 40 || normalizerLE16(bytes, f + 24) != pcmFormatTag))
        return Unsupported{};
    if (blockAlign != channels * 2) return Unsupported{};

    const std::int64_t frames = data->size / blockAlign;
    if (frames < 1) return AlreadyMatched{};
    const std::size_t samples = static_cast<std::size_t>(frames) * channels;
    const std::span<std::uint8_t> rewritten = bytes;  // scaled in place: the original is not needed again
    std::uint8_t* const pcm = rewritten.data() + data->dataStart;
    const float gain = measuredGainDB(pcm, static_cast<std::size_t>(frames), channels);
    if (!(std::fabs(gain) >= matchedWithinDB)) return AlreadyMatched{};

    const auto factor = static_cast<float>(std::pow(10.0, static_cast<double>(gain) / 20.0));
    // Every possible sample scaled once; the file's samples are looked up.
    std::vector<std::int16_t> scaled(65536);
    for (int v = -32768; v <= 32767; ++v)
        scaled[static_cast<std::uint16_t>(v)] = scaledSample(static_cast<std::int16_t>(v), factor);
    for (std::size_t i = 0; i < samples; ++i)
        storeSample(pcm, i, scaled[static_cast<std::uint16_t>(loadSample(pcm, i))]);
    AtomicFileReplace::replace(
        file,
        [&](const fs::path& temporary) {
            writeNormalized(temporary, rewritten);
            calls.syncFile(temporary);  // only flushed pages can be dropped
            dropCached(temporary);
            calls.step("normalize.readBack");
            // The whole file must read back as meant, samples included, and
            // the file must still be the one that was read.
            struct stat now {};
            if (!readsBackAs(temporary, rewritten) || ::lstat(file.c_str(), &now) != 0 ||
                now.st_ino != opened.st_ino || now.st_dev != opened.st_dev)
                throw CueWriteError::verificationFailed();
        },
        {}, calls);
    return Adjusted{gain};
}

DeviceNormalizeReport normalizeAll(const fs::path& root, const Progress& onProgress, FileSystemCalls& calls) {
    const std::vector<fs::path> files = wavFiles(root);
    const auto total = static_cast<std::int64_t>(files.size());
    DeviceNormalizeReport report;
    for (std::int64_t i = 0; i < total; ++i) {
        if (onProgress) onProgress(i, total);
        const fs::path& file = files[static_cast<std::size_t>(i)];
        const std::string name = file.filename().string();
        try {
            const Outcome outcome = normalize(file, calls);
            if (std::holds_alternative<Adjusted>(outcome))
                ++report.adjusted;
            else if (std::holds_alternative<AlreadyMatched>(outcome))
                ++report.alreadyMatched;
            else
                report.skipped.push_back(name);
        } catch (const Error& error) {  // PosixError or CueWriteError: this file only
            report.failed.push_back(name + ": " + error.what());
        }
    }
    if (onProgress) onProgress(total, total);
    Log::squid().info("Normalized a stick: " + std::to_string(report.adjusted) + " adjusted, " +
                      std::to_string(report.alreadyMatched) + " already matched, " +
                      std::to_string(report.skipped.size()) + " skipped, " + std::to_string(report.failed.size()) +
                      " failed");
    return report;
}

}  // namespace velk::DeviceNormalizer
