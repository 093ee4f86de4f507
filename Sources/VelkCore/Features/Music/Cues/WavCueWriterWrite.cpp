// Writing cue points into a WAV file: the old cue chunks go, every other
// chunk is copied as it is (by the kernel where it can), the new 'cue ' and
// LIST 'adtl' chunks end the file, and the copy is checked before it takes
// the file's place. The audio is streamed, never held in memory.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <future>

#include "VelkCore/Features/Library/Metadata/FileMetadataReader.hpp"
#include "VelkCore/Features/Music/Cues/CueFileReader.hpp"
#include "VelkCore/Features/Music/Cues/WavChunkFile.hpp"
#include "VelkCore/Features/Music/Cues/WavCueWriter.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The longest RIFF body whose size field, plus the 4 bytes of "WAVE", stays
// below the 32-bit limit.
constexpr std::int64_t kMaxBody = 4'294'967'290;

// The four characters of an identifier, in file order.
void appendID(Bytes& out, std::string_view id) { appendLE32(out, WavChunks::fourCC(id)); }

// The bytes of one 'labl' sub-chunk, pad included.
std::int64_t labelSize(const FileCue& cue) {
    const auto text = std::int64_t(cue.label.size()) + 1;
    return 12 + text + (text & 1);
}

std::int64_t cueChunkSize(std::size_t count) { return count == 0 ? 0 : 12 + 24 * std::int64_t(count); }

// With a tail the list is written even when no cue has a label.
std::int64_t adtlChunkSize(const std::vector<FileCue>& sorted, const Bytes* tail) {
    std::int64_t labels = 0;
    bool any = tail != nullptr;
    for (const auto& cue : sorted) {
        if (cue.label.empty()) continue;
        any = true;
        labels += labelSize(cue);
    }
    return any ? 12 + labels + (tail ? std::int64_t(tail->size()) : 0) : 0;
}

Bytes adtlBytes(const std::vector<FileCue>& sorted, const Bytes* tail) {
    const std::int64_t size = adtlChunkSize(sorted, tail);
    if (size == 0) return {};
    Bytes out;
    out.reserve(std::size_t(size));
    appendID(out, "LIST");
    appendLE32(out, std::uint32_t(size - 8));
    appendID(out, "adtl");
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const std::string& label = sorted[i].label;
        if (label.empty()) continue;
        appendID(out, "labl");
        appendLE32(out, std::uint32_t(4 + label.size() + 1));
        appendLE32(out, std::uint32_t(i + 1));
        out.insert(out.end(), label.begin(), label.end());
        out.push_back(0);
        if ((label.size() + 1) & 1) out.push_back(0);
    }
    if (tail) out.insert(out.end(), tail->begin(), tail->end());
    return out;
}

// What the new file holds of the old one: runs of kept chunks that lie one
// after another, copied as they are.
struct CopyPlan {
    struct Run {
        std::int64_t from;
        std::int64_t length;
    };
    std::vector<std::size_t> kept;  // indexes into the old chunk list
    std::vector<Run> runs;
    bool padAtEnd = false;  // the last kept chunk lacks its pad byte in the old file
    std::int64_t length = 0;  // bytes of the kept chunks with their pads
};

CopyPlan planCopy(const WavChunkFile& wav) {
    CopyPlan plan;
    for (std::size_t i = 0; i < wav.chunks.size(); ++i) {
        const WavChunk& c = wav.chunks[i];
        if (c.tag == WavChunks::cueTag || wav.isList(i, "adtl")) continue;
        plan.kept.push_back(i);
        const std::int64_t end = WavChunkFile::chunkEnd(c);
        const std::int64_t copied = std::min(end, wav.length) - c.headerStart;
        if (!plan.runs.empty() && plan.runs.back().from + plan.runs.back().length == c.headerStart) {
            plan.runs.back().length += copied;
        } else {
            plan.runs.push_back({c.headerStart, copied});
        }
        plan.padAtEnd = end > wav.length;
        plan.length += end - c.headerStart;
    }
    return plan;
}

// The cues of a written file, read from its 'cue ' and 'adtl' chunks alone.
std::vector<FileCue> cuesOf(const WavChunkFile& wav) {
    const WavMetadata cueChunks = wav.cueChunks();
    return CueFileReader::readWav(cueChunks.data, cueChunks.chunks);
}

std::string payloadDigest(const WavChunkFile& wav, const WavChunk& c) { return wav.digest(c.dataStart, c.size); }

// The new file must be the kept chunks in order with their payloads intact,
// then exactly the requested cues.
void verify(const fs::path& temporary, const std::vector<FileCue>& expected, const Bytes& cueBytes,
            const Bytes& listBytes, const WavChunkFile& original, const CopyPlan& plan) {
    try {
        const WavChunkFile written(temporary);
        if (std::int64_t(le32(written.readAt(4, 4), 0)) != written.length - 8) throw CueWriteError::verificationFailed();
        if (written.chunks.size() < plan.kept.size() || written.chunks.empty() ||
            WavChunkFile::chunkEnd(written.chunks.back()) != written.length)
            throw CueWriteError::verificationFailed();
        for (std::size_t j = 0; j < plan.kept.size(); ++j) {
            const WavChunk& was = original.chunks[plan.kept[j]];
            const WavChunk& now = written.chunks[j];
            if (now.tag != was.tag || now.size != was.size) throw CueWriteError::verificationFailed();
        }
        for (std::size_t j = plan.kept.size(); j < written.chunks.size(); ++j) {
            if (written.chunks[j].tag != WavChunks::cueTag && !written.isList(j, "adtl")) throw CueWriteError::verificationFailed();
        }
        if (cuesOf(written) != expected) throw CueWriteError::verificationFailed();
        // The new chunks byte for byte, so nothing the reader skips can differ.
        Bytes tail;
        for (std::size_t j = plan.kept.size(); j < written.chunks.size(); ++j) {
            const WavChunk& c = written.chunks[j];
            const Bytes chunk = written.readAt(c.headerStart, WavChunkFile::chunkEnd(c) - c.headerStart);
            tail.insert(tail.end(), chunk.begin(), chunk.end());
        }
        Bytes wanted = cueBytes;
        wanted.insert(wanted.end(), listBytes.begin(), listBytes.end());
        if (tail != wanted) throw CueWriteError::verificationFailed();

        // The format chunk byte for byte (both files have the same chunk
        // list, so the first 'fmt ' is the same one or absent in both).
        const WavChunk* fmt = written.first(WavChunks::fmtTag);
        const WavChunk* originalFmt = original.first(WavChunks::fmtTag);
        if (bool(fmt) != bool(originalFmt)) throw CueWriteError::verificationFailed();
        if (fmt && written.payload(*fmt) != original.payload(*originalFmt)) throw CueWriteError::verificationFailed();

        // Every kept payload, the audio first among them, by its digest; the
        // two files are hashed side by side (positioned reads share no state).
        for (std::size_t j = 0; j < plan.kept.size(); ++j) {
            if (written.chunks[j].tag == WavChunks::fmtTag) continue;
            auto was = std::async(std::launch::async,
                                  [&] { return payloadDigest(original, original.chunks[plan.kept[j]]); });
            const std::string now = payloadDigest(written, written.chunks[j]);
            if (now != was.get()) throw CueWriteError::verificationFailed();
        }
        if (!written.first(WavChunks::dataTag)) throw CueWriteError::verificationFailed();
    } catch (const CueWriteError&) {
        throw CueWriteError::verificationFailed();
    }
}

void writeFile(const WavChunkFile& wav, const CopyPlan& plan, std::int64_t body, const Bytes& cues,
               const Bytes& labels, const fs::path& temporary) {
    OwnedFD out{::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (out.fd < 0) throw PosixError("open", errno);
    Bytes head;
    appendID(head, "RIFF");
    appendLE32(head, std::uint32_t(body));
    appendID(head, "WAVE");
    writeAt(out.fd, head, 0);
    std::int64_t at = 12;
    for (const auto& run : plan.runs) {
        copyFileRange(wav.file.fd(), run.from, out.fd, at, run.length);
        at += run.length;
    }
    Bytes tail;
    if (plan.padAtEnd) tail.push_back(0);
    tail.insert(tail.end(), cues.begin(), cues.end());
    tail.insert(tail.end(), labels.begin(), labels.end());
    writeAt(out.fd, tail, at);
    out.close();
}

}  // namespace

Bytes WavCueWriter::cueChunk(const std::vector<FileCue>& sorted) {
    Bytes out;
    out.reserve(std::size_t(cueChunkSize(sorted.size())));
    appendID(out, "cue ");
    appendLE32(out, std::uint32_t(4 + 24 * sorted.size()));
    appendLE32(out, std::uint32_t(sorted.size()));
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const auto frame = std::uint32_t(sorted[i].frame);  // the low 32 bits; the read-back check catches the rest
        appendLE32(out, std::uint32_t(i + 1));
        appendLE32(out, frame);
        appendID(out, "data");
        appendLE32(out, 0);
        appendLE32(out, 0);
        appendLE32(out, frame);
    }
    return out;
}

Bytes WavCueWriter::adtlChunk(const std::vector<FileCue>& sorted) { return adtlBytes(sorted, nullptr); }

std::optional<fs::path> WavCueWriter::write(const std::vector<FileCue>& cues, const fs::path& to, bool keepBackup,
                                            FileSystemCalls& calls) {
    return write(cues, nullptr, to, keepBackup, calls);
}

void WavCueWriter::writeWithListTail(const std::vector<FileCue>& cues, const Bytes& adtlTail, const fs::path& to,
                                     FileSystemCalls& calls) {
    write(cues, &adtlTail, to, false, calls);
}

std::optional<fs::path> WavCueWriter::write(const std::vector<FileCue>& cues, const Bytes* adtlTail,
                                            const fs::path& to, bool keepBackup, FileSystemCalls& calls) {
    const std::string ext = FileMetadataReader::lowerExtension(to.native());
    if (ext != "wav" && ext != "wave") throw CueWriteError::unsupported("only WAV files are supported");

    const WavChunkFile wav(to);
    wav.requireWellFormed();

    std::vector<FileCue> sorted = cues;
    std::stable_sort(sorted.begin(), sorted.end(), [](const FileCue& a, const FileCue& b) { return a.frame < b.frame; });

    // Sized before anything is built, so an impossible list costs nothing.
    const CopyPlan plan = planCopy(wav);
    if (std::int64_t(sorted.size()) > maxCues) throw CueWriteError::unsupported("file too large for RIFF");
    const std::int64_t body = 4 + plan.length + cueChunkSize(sorted.size()) + adtlChunkSize(sorted, adtlTail);
    if (body > kMaxBody) throw CueWriteError::unsupported("file too large for RIFF");

    const Bytes cueBytes = sorted.empty() ? Bytes{} : cueChunk(sorted);
    const Bytes labelBytes = adtlBytes(sorted, adtlTail);
    return AtomicFileReplace::replace(
        to,
        [&](const fs::path& temporary) {
            calls.step("write");
            writeFile(wav, plan, body, cueBytes, labelBytes, temporary);
            calls.step("verify");
            verify(temporary, sorted, cueBytes, labelBytes, wav, plan);
        },
        [&]() -> std::optional<fs::path> {
            if (!keepBackup) return std::nullopt;
            calls.step("backup");
            return makeBackup(to);
        },
        calls);
}

}  // namespace velk
