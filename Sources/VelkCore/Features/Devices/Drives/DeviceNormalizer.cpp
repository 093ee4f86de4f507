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
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "VelkCore/Features/Audio/Descriptors/DescriptorAnalyzer.hpp"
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

// A whole regular file by positioned reads, never through a link; none when
// it outgrew the limit since it was listed.
std::optional<std::vector<std::uint8_t>> readWhole(const fs::path& file, struct stat& opened) {
    const NormalizerFD fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) throw PosixError("open", errno);
    if (::fstat(fd.get(), &opened) != 0) throw PosixError("fstat", errno);
    if (!S_ISREG(opened.st_mode) || opened.st_size > maxFileBytes) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(opened.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(fd.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw PosixError("read", errno);
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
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

// LoudnessMatch::gainDB of the decoded channels, with the channel average
// summed in the same order, straight from the samples: the file is never
// held a second time as floats per channel.
float measuredGainDB(const std::uint8_t* pcm, std::size_t frames, std::size_t channels) {
    // Each sample's share of the average, as the rule computes it, looked up
    // instead of divided again for every sample.
    const auto count = static_cast<float>(channels);
    std::vector<float> share(65536);
    for (int v = -32768; v <= 32767; ++v)
        share[static_cast<std::uint16_t>(v)] = static_cast<float>(v) / 32768.0f / count;
    std::vector<float> mix(frames);
    int loudest = 0;
    float mixPeak = 1e-6f;
    for (std::size_t f = 0; f < frames; ++f) {
        float m = 0;
        for (std::size_t c = 0; c < channels; ++c) {
            const std::int16_t v = loadSample(pcm, f * channels + c);
            m += share[static_cast<std::uint16_t>(v)];
            loudest = std::max(loudest, std::abs(static_cast<int>(v)));
        }
        mix[f] = m;
        mixPeak = std::max(mixPeak, std::fabs(m));
    }
    const float peak = static_cast<float>(loudest) / 32768.0f;
    if (peak <= 1e-6f) return 0;
    return LoudnessMatch::gainDB(DescriptorAnalyzer::activeLoudness(mix, mixPeak),
                                 20.0 * std::log10(static_cast<double>(peak)));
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
    const std::vector<std::uint8_t>& bytes = *read;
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
    std::vector<std::uint8_t>& rewritten = *read;  // scaled in place: the original is not needed again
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
