#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Audio/Descriptors/FileDescriptorHints.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/HandcraftedEmbedder.hpp"
#include "VelkCore/Features/Library/Indexing/IndexingPipeline.hpp"
#include "VelkCore/Features/Library/Metadata/FileMetadataReader.hpp"
#include "VelkCore/Features/Music/Cues/CueFileReader.hpp"
#include "VelkCore/Support/Audio/ID3Reader.hpp"

namespace velk {
// Its own namespace: the unity build puts other tests' helpers beside these.
namespace zero_tailed_aiff {
namespace {

using test::RiffBuilder;

// What the kernel counts of this process's reads (every read and pread, of
// any file), so a test sees how much of a file a reader walked without
// wrapping the reader's own file access.
struct ReadCount {
    std::int64_t calls = 0;
    std::int64_t bytes = 0;

    static ReadCount now() {
        ReadCount count;
        std::ifstream io("/proc/self/io");
        std::string key;
        std::int64_t value = 0;
        while (io >> key >> value) {
            if (key == "syscr:") count.calls = value;
            else if (key == "rchar:") count.bytes = value;
        }
        return count;
    }
    ReadCount since(const ReadCount& before) const { return {calls - before.calls, bytes - before.bytes}; }
};

std::string chunk(const std::string& id, const std::string& body) {
    return id + RiffBuilder::be32(std::uint32_t(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

// 0.1 s of a 16-bit mono ramp at 44.1 kHz: COMM and SSND.
std::string sound() {
    constexpr std::uint32_t frames = 4410;
    std::string samples;
    for (std::uint32_t i = 0; i < frames; ++i) samples += RiffBuilder::be16(std::uint16_t((i % 200) * 50));
    const std::string comm = RiffBuilder::be16(1) + RiffBuilder::be32(frames) + RiffBuilder::be16(16) +
                             std::string("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10);
    return chunk("COMM", comm) + chunk("SSND", RiffBuilder::be32(0) + RiffBuilder::be32(0) + samples);
}

std::string id3Tag() {
    auto frame = [](const std::string& id, const std::string& text) {
        const std::string body = std::string(1, '\3') + text;
        return id + RiffBuilder::be32(std::uint32_t(body.size())) + std::string(2, '\0') + body;
    };
    const std::string frames = frame("TIT2", "Snare") + frame("TPE1", "Ana") + frame("TBPM", "120");
    const auto n = std::uint32_t(frames.size());
    const std::string size{char((n >> 21) & 0x7F), char((n >> 14) & 0x7F), char((n >> 7) & 0x7F), char(n & 0x7F)};
    return std::string("ID3\3\0\0", 6) + size + frames;
}

// One marker at frame 441 named "hit".
std::string markChunk() {
    return chunk("MARK", RiffBuilder::be16(1) + RiffBuilder::be16(1) + RiffBuilder::be32(441) + "\x03hit");
}

std::string instChunk() { return chunk("INST", std::string("\x3C\0\0\x7F\x01\x7F\0\0", 8) + std::string(12, '\0')); }

std::string aiff(const std::string& chunks) {
    return "FORM" + RiffBuilder::be32(std::uint32_t(4 + chunks.size())) + "AIFF" + chunks;
}

struct Expected {
    ID3Tags tags;
    std::vector<FileCue> cues;
};

struct Case {
    const char* name;
    std::string bytes;
    // The file's length; past the bytes a hole, which reads as zeros and takes no disk.
    std::int64_t length;
    Expected expected;
};

ID3Tags tagged() {
    ID3Tags tags;
    tags.title = "Snare";
    tags.creator = "Ana";
    tags.bpm = 120;
    return tags;
}

// One road through the file and what it found, each road as the program
// takes it for an AIFF file.
struct Road {
    const char* name;
    std::function<void(const std::filesystem::path&, const Expected&)> read;
};

std::vector<Road> roads() {
    return {
        {"ID3 tags",
         [](const auto& path, const Expected& expected) { EXPECT_EQ(ID3Reader::readNonWavFile(path), expected.tags); }},
        {"cue points", [](const auto& path, const Expected& expected) { EXPECT_EQ(CueFileReader::read(path), expected.cues); }},
        {"file metadata",
         [](const auto& path, const Expected& expected) {
             const auto metadata = FileMetadataReader::read(path);
             EXPECT_EQ(metadata.title, expected.tags.title);
             EXPECT_EQ(metadata.creator, expected.tags.creator);
         }},
        {"descriptor hints",
         [](const auto& path, const Expected& expected) {
             EXPECT_EQ(FileDescriptorHints::fromURL(path, 0.1).bpm, expected.tags.bpm);
         }},
        {"decoder",
         [](const auto& path, const Expected&) {
             const auto file = AudioFile::open(path);
             ASSERT_TRUE(file);
             EXPECT_EQ(file->length(), 4410);
         }},
        {"indexing",
         [](const auto& path, const Expected& expected) {
             const HandcraftedEmbedder embedder;
             WorkerContext context(embedder.frontEnd());
             IndexJob job{};
             job.id = 1;
             job.url = path;
             const auto result = IndexingPipeline::embedOne(job, context.extractor, context.analyzer, embedder, context,
                                                            -1, std::nullopt, {});
             ASSERT_TRUE(result && std::holds_alternative<IndexSuccess>(*result));
             const auto& sample = std::get<IndexSuccess>(*result).sample;
             EXPECT_EQ(sample.cues, expected.cues);
             EXPECT_DOUBLE_EQ(sample.duration, 0.1);
         }},
    };
}

}  // namespace
}  // namespace zero_tailed_aiff

// Zero bytes after the audio read as empty chunks; every road that walks an
// AIFF file's chunks stops at a run of them, so a file padded to 200 MB costs
// a few reads, and the chunks of sound files read as before.
TEST(DamagedAiff, EveryReaderStopsAtTheZerosAndReadsSoundFilesAsBefore) {
    using namespace zero_tailed_aiff;
    constexpr std::int64_t MB = 1000 * 1000;
    const std::string full = chunk("NAME", "Snare") + chunk("ID3 ", id3Tag()) + markChunk() + instChunk() + sound();
    const Expected nothing{};
    const Expected everything{tagged(), {{441, "hit"}}};
    const std::vector<Case> cases = {
        {"sound, then 200 MB of zeros", aiff(sound()), 200 * MB, nothing},
        {"name, tags, marker and instrument, then sound and 200 MB of zeros", aiff(full), 200 * MB, everything},
        {"name, tags, marker and instrument, then sound", aiff(full), 0, everything},
        {"sound first, tags and marker after it", aiff(instChunk() + sound() + chunk("ID3 ", id3Tag()) + markChunk()), 0,
         everything},
        {"three empty chunks before the tags are stepped over",
         aiff(sound() + std::string(24, '\0') + chunk("ID3 ", id3Tag()) + markChunk()), 0, everything},
        {"a run of four empty chunks ends the walk",
         aiff(sound() + std::string(32, '\0') + chunk("ID3 ", id3Tag()) + markChunk()), 0, nothing},
    };
    for (const auto& c : cases) {
        test::TempDir dir("damaged-aiff");
        const auto path = dir / "take.aif";
        test::writeFile(path, c.bytes);
        if (c.length > 0) {
            ASSERT_EQ(::truncate(path.c_str(), c.length), 0) << path;
        }
        for (const auto& road : roads()) {
            SCOPED_TRACE(std::string(c.name) + ": " + road.name);
            const auto before = ReadCount::now();
            road.read(path, c.expected);
            const auto reads = ReadCount::now().since(before);
            // The fixture's own bytes, the decoder's buffers and the
            // fingerprint's two blocks, never the zeros.
            EXPECT_LT(reads.bytes, 2 * 1024 * 1024);
            EXPECT_LT(reads.calls, 200);
        }
    }
}

}  // namespace velk
