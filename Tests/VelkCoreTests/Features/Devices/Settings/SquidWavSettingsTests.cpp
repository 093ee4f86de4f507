// Squid settings inside WAV files: what a read finds, what a write patches or
// appends, and that every failed write leaves the file as it was.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Devices/Settings/SampleParameterTable.hpp"
#include "VelkCore/Features/Devices/Settings/SquidWavSettings.hpp"
#include "VelkCore/Features/Music/Cues/WavCueWriter.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk::squidwavtests {
namespace {

namespace fs = std::filesystem;
using test::RiffBuilder;
using test::WavFormat;
using Kind = SquidSettingsError::Kind;

const SampleParameterSpec& spec() { return SampleParameterSpec::squidSalmple(); }

std::string payloadText(const std::vector<std::uint8_t>& payload) { return std::string(payload.begin(), payload.end()); }

// The version is stamped on afterwards, so the body keeps the current layout and its 1936 bytes
// whichever version is asked for. The 100 frames match what audio() holds.
std::string busyPayload(std::uint8_t version = 119, const SampleParameterValues& values = {},
                        std::optional<std::int64_t> channel = 2) {
    auto payload = SquidBusyChunk::encode(values, channel, 100, {}, spec());
    payload[0] = version;
    return payloadText(payload);
}

// 200 bytes of 16-bit mono make 100 frames. The samples start at byte 44, after 12 bytes of RIFF
// header, 24 of "fmt " and 8 of data header.
RiffBuilder audio() { return RiffBuilder().fmt(WavFormat::pcm(16, 1, 44100)).data(std::string(200, '\x11')); }

// Where char is signed, a byte such as 0x90 would widen to 0xFFFFFF90 and spoil the higher bits,
// so each goes through uint8_t first.
std::uint32_t le32At(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

std::vector<std::uint8_t> asBytes(const std::string& s) { return {s.begin(), s.end()}; }

// Temporary files are recognised by their prefix and looked for beside the WAV file itself, not in
// subfolders.
bool hasTemporaryFile(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".velk-")) return true;
    return false;
}

// Fails or tampers at one named point of a write.
class FailingCalls : public FileSystemCalls {
public:
    // Runs at every step a write announces, and may throw to end the write there or tamper with
    // the files. Left empty it is skipped, since calling an empty std::function throws.
    std::function<void(std::string_view)> onStep;
    bool failFlush = false;
    bool failSwap = false;

    void step(std::string_view name) override {
        if (onStep) onStep(name);
    }
    // Fails by throwing, while renameAt below reports failure by returning an error number. The
    // code under test has to handle both forms.
    void syncFile(const fs::path& file) override {
        if (failFlush) throw PosixError("fsync", EIO);
        FileSystemCalls::syncFile(file);
    }
    int renameAt(const fs::path& from, const fs::path& to, unsigned flags) override {
        return failSwap ? EIO : FileSystemCalls::renameAt(from, to, flags);
    }
};

// Flips one byte of the temporary file once it is written.
void flipTemporaryByte(const fs::path& folder, std::uintmax_t offset) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Passes over the WAV file itself, so any difference found there later was made by the
        // write under test.
        if (!entry.path().filename().string().starts_with(".velk-")) continue;
        std::string bytes = test::readFile(entry.path());
        // XOR with a nonzero value always changes the byte, whatever it held. The offset must lie
        // within the file.
        bytes[offset] = char(bytes[offset] ^ 0x5A);
        test::writeFile(entry.path(), bytes);
    }
}

// Gives each test its own folder and a path in it. No file exists there until a test writes one,
// which the missing-file cases rely on.
class SquidWavFile : public ::testing::Test {
protected:
    fs::path write(const std::string& bytes) {
        test::writeFile(file, bytes);
        return file;
    }
    std::string contents() const { return test::readFile(file); }
    // Reads the same bytes from memory and from disk and expects equal answers, so each case
    // covers both overloads. The bytes stay on disk afterwards, ready for a following write test.
    SampleSettingsReading readBoth(const std::string& bytes) {
        write(bytes);
        const auto fromBytes = SquidWavSettings::read(asBytes(bytes), spec());
        const auto fromFile = SquidWavSettings::read(file, spec());
        EXPECT_EQ(fromBytes, fromFile);
        return fromFile;
    }
    // Applies the values to whatever the test has put in place and expects an error of this kind
    // with its fixed sentence. Another type of exception isn't caught here and fails the test.
    void expectRefused(Kind kind, const SampleParameterValues& values, std::optional<std::int64_t> channel = 1) {
        const std::string before = fs::exists(file) ? contents() : std::string();
        try {
            SquidWavSettings::apply(values, channel, file, spec());
            ADD_FAILURE() << "no error";
        } catch (const SquidSettingsError& error) {
            EXPECT_EQ(error.kind(), kind);
            EXPECT_EQ(error.what(), std::string(SquidSettingsError::sentence(kind)));
        }
        // A missing or empty file has no contents to compare; the check for leftover temporary
        // files runs in either case.
        if (!before.empty()) {
            EXPECT_EQ(contents(), before);
        }
        EXPECT_FALSE(hasTemporaryFile(dir.path()));
    }

    // Must stay declared before the path below, which is built from it: members are initialised in
    // order of declaration.
    test::TempDir dir;
    fs::path file = dir / "Kick.wav";
};

TEST_F(SquidWavFile, ReadsFindTheChunkOrSayWhyNot) {
    // The header promises 1936 bytes but 900 follow. The chunk is found, so the answer is "cut
    // off" and not "no settings".
    const std::string cutOff = audio().rawChunk("busy", 1936, busyPayload().substr(0, 900)).bytes();
    // A chunk other than "busy" that claims more bytes than the file has ends the search quietly,
    // without an error.
    const std::string lying = audio().rawChunk("LIST", 5000, "INFOxxxx").bytes();
    // The data chunk claims 10000 bytes, so the real "busy" chunk lies inside its claimed span.
    // Chunks are found by walking from header to header, not by searching for the name, so it must
    // go unnoticed.
    const std::string behindALie = RiffBuilder().fmt(WavFormat::pcm(16, 1, 44100))
                                       .rawChunk("data", 10'000, std::string(10, '\0'))
                                       .chunk("busy", busyPayload())
                                       .bytes();
    const std::string old = audio().chunk("busy", busyPayload(114)).bytes();
    const std::string notRiff = RiffBuilder("RIFF", "AIFF").chunk("busy", busyPayload()).bytes();

    EXPECT_TRUE(readBoth(audio().bytes()).isNoSettings());
    EXPECT_TRUE(readBoth(lying).isNoSettings());
    EXPECT_TRUE(readBoth(behindALie).isNoSettings());
    EXPECT_TRUE(readBoth(notRiff).isNoSettings());
    EXPECT_TRUE(readBoth("RIFF").isNoSettings());
    EXPECT_EQ(readBoth(cutOff), SampleSettingsReading::unreadable("The Squid settings in this file are cut off."));
    EXPECT_EQ(readBoth(old), SampleSettingsReading::unreadable(
                                 "The Squid settings in this file are from a version this app cannot read."));
    // Reading a missing file is not an error, whereas writing to one is refused as not being a WAV
    // file.
    EXPECT_TRUE(SquidWavSettings::read(dir / "missing.wav", spec()).isNoSettings());

    // The first chunk wins; an odd chunk before it is padded.
    const std::string found = audio()
                                  .chunk("JUNK", "odd")
                                  .chunk("busy", busyPayload(119, {{{"level", 77}}}))
                                  .chunk("busy", busyPayload(119, {{{"level", 12}}}))
                                  .bytes();
    const auto reading = readBoth(found);
    ASSERT_TRUE(reading.reading());
    EXPECT_EQ(reading.reading()->values["level"], 77);
    EXPECT_TRUE(reading.reading()->hasPitch);
}

TEST_F(SquidWavFile, APatchChangesOnlyTheStoredValues) {
    const std::string before = audio().chunk("busy", busyPayload()).bytes();
    // The payload is the last thing in the file and has an even length, so no pad byte follows it.
    // Changed offsets are counted from here; a change before this point would wrap to a huge
    // number and fail the comparison.
    const std::size_t payloadAt = before.size() - 1936;
    // Offset 38 is reverse. For channel 6 the speed word also goes from 0x7FFF to 0x7FEE, so its
    // high byte at 59 is unchanged.
    const struct {
        std::optional<std::int64_t> channel;
        std::vector<std::size_t> changed;
    } cases[] = {{2, {38}}, {std::nullopt, {38}}, {6, {38, 58}}};  // 32767 to 32750: only the low byte
    for (const auto& c : cases) {
        // Each case starts from the same bytes, so a change made for one channel can't hide in the
        // next.
        write(before);
        SquidWavSettings::apply({{{"reverse", 1}}}, c.channel, file, spec());
        const std::string after = contents();
        ASSERT_EQ(after.size(), before.size());
        std::vector<std::size_t> changed;
        for (std::size_t i = 0; i < after.size(); ++i)
            if (after[i] != before[i]) changed.push_back(i - payloadAt);
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(SquidWavSettings::read(file, spec()).reading()->values["reverse"], 1);
    }
}

TEST_F(SquidWavFile, AFileWithoutAChunkGetsOneAppended) {
    // 12 + 24 ("fmt ") + 8 + 957 = 1001 bytes, with no pad byte at the end.
    const std::string before = RiffBuilder().fmt(WavFormat::pcm(16, 1, 44100)).chunk("data", std::string(957, 'a'), false).bytes();
    // The length has to be odd, or the pad byte expected before the new chunk wouldn't be needed.
    ASSERT_EQ(before.size(), 1001u);
    write(before);
    SquidWavSettings::apply({{{"level", 40}}}, 3, file, spec());
    const std::string after = contents();
    ASSERT_EQ(after.size(), 1001u + 1 + 8 + 1936);
    // The old bytes are kept exactly, so the RIFF size doesn't count the new chunk. The read below
    // still finds it, which means the search mustn't stop at that size.
    EXPECT_EQ(after.substr(0, 1001), before);  // the RIFF size at 4 included
    EXPECT_EQ(after[1001], '\0');
    // The length is given because the text contains zero bytes, which would otherwise end it
    // early. 0x0790 is 1936, low byte first.
    EXPECT_EQ(after.substr(1002, 8), std::string("busy\x90\x07\x00\x00", 8));
    // The payload starts at 1002 + 8 = 1010. The odd last byte of audio isn't a whole frame, so
    // 957 / 2 gives 478.
    EXPECT_EQ(le32At(after, 1010 + 20), 2u * 478);  // 957 bytes of 2-byte frames
    const auto reading = SquidWavSettings::read(file, spec());
    ASSERT_TRUE(reading.reading());
    EXPECT_EQ(reading.reading()->values["level"], 40);
    EXPECT_EQ(reading.reading()->values["speed"], 50);  // every default written

    // The chunk now patches in place.
    SquidWavSettings::apply({{{"level", 60}}}, 3, file, spec());
    // An equal size shows that the existing chunk was reused and no second one was added.
    EXPECT_EQ(contents().size(), after.size());
    EXPECT_EQ(SquidWavSettings::read(file, spec()).reading()->values["level"], 60);
}

TEST_F(SquidWavFile, TheNewChunkTakesTheFramesAndCueMarkers) {
    write(RiffBuilder()
              .fmt(WavFormat::pcm(16, 2, 44100))
              .data(std::string(400, '\0'))
              .raw(payloadText(WavCueWriter::cueChunk({{50, "b"}, {10, "a"}})))
              .bytes());
    // Stereo 16-bit frames take 4 bytes, so 400 bytes are 100 frames and the end is 200. The cue
    // markers are stored as 50 then 10, yet the sets must come out in order, split at 20 and 100.
    SquidWavSettings::apply({{{"loopMode", 1}}}, 1, file, spec());
    const std::string payload = contents().substr(contents().size() - 1936);
    EXPECT_EQ(le32At(payload, 20), 200u);
    ASSERT_EQ(std::uint8_t(payload[1680]), 3);
    // Start and end of each of the three sets; the loop words at 920, 932 and 944 are left out.
    const std::vector<std::uint32_t> sets = {le32At(payload, 912), le32At(payload, 916), le32At(payload, 924),
                                             le32At(payload, 928), le32At(payload, 936), le32At(payload, 940)};
    EXPECT_EQ(sets, (std::vector<std::uint32_t>{0, 20, 20, 100, 100, 200}));
}

TEST_F(SquidWavFile, TheSpeedOfTheHighChannelsIsNotVerified) {
    // One file gets a chunk appended and the other has its chunk patched. Both must skip speed
    // when reading the result back: channel 7 stores 50 in place of 70, and comparing that with
    // the request would fail every such write.
    for (const std::string& before : {audio().bytes(), audio().chunk("busy", busyPayload()).bytes()}) {
        write(before);
        SquidWavSettings::apply({{{"speed", 70}, {"level", 20}}}, 7, file, spec());
        const auto reading = SquidWavSettings::read(file, spec());
        ASSERT_TRUE(reading.reading());
        EXPECT_EQ(reading.reading()->values["speed"], 50);
        EXPECT_EQ(reading.reading()->values["level"], 20);
    }
}

TEST_F(SquidWavFile, FilesItCannotWriteAreRefusedUntouched) {
    expectRefused(Kind::notWav, {{{"level", 40}}});  // missing
    write(RiffBuilder("RIFF", "AIFF").data("xx").bytes());
    expectRefused(Kind::notWav, {{{"level", 40}}});

    // Version 118 can be read, without a pitch, but not patched. The write must refuse and not
    // append a second chunk, which a reader that takes the first would ignore.
    const std::string old = audio().chunk("busy", busyPayload(118, {{{"quant", 4}}})).bytes();
    const auto reading = readBoth(old);
    ASSERT_TRUE(reading.reading());
    EXPECT_FALSE(reading.reading()->hasPitch);
    EXPECT_FALSE(reading.reading()->values.isSet("pitch"));
    expectRefused(Kind::unreadableChunk, {{{"level", 40}}});

    // The three damaged forms differ: here the chunk is properly framed but too short, next it is
    // cut off by the end of the file, and last its magic is wrong.
    write(audio().chunk("busy", busyPayload().substr(0, 1900)).bytes());
    expectRefused(Kind::unreadableChunk, {{{"level", 40}}});
    write(audio().rawChunk("busy", 1936, busyPayload().substr(0, 1000)).bytes());
    expectRefused(Kind::unreadableChunk, {{{"level", 40}}});
    std::string noMagic = busyPayload();
    // Byte 0 is the version, so the magic is spoilt in byte 1.
    noMagic[1] = 0;
    write(audio().chunk("busy", noMagic).bytes());
    expectRefused(Kind::unreadableChunk, {{{"level", 40}}});
}

TEST_F(SquidWavFile, AFailedStepLeavesTheFileAsItWas) {
    const std::string patchable = audio().chunk("busy", busyPayload()).bytes();
    // The level word, at 60 in the payload: a byte this write sets itself.
    const std::size_t levelAt = patchable.size() - 1936 + 60;
    // Inside the samples, which start at 44: a byte the write must carry over unchanged.
    const std::size_t audioAt = 50;
    struct Case {
        const char* name;
        std::string file;
        std::function<void(FailingCalls&)> arrange;
        std::optional<Kind> kind;  // nothing: the file operation's own error
    };
    const std::vector<Case> cases = {
        {"write", patchable, [](FailingCalls& c) {
             // Stops the write at its first named step. The error must reach the caller as it is,
             // not turned into a settings error.
             c.onStep = [](std::string_view s) { if (s == "write") throw PosixError("write", ENOSPC); };
         }, std::nullopt},
        {"verify", audio().bytes(), [](FailingCalls& c) {
             c.onStep = [](std::string_view s) { if (s == "verify") throw PosixError("read", EIO); };
         }, std::nullopt},
        {"flush", patchable, [](FailingCalls& c) { c.failFlush = true; }, std::nullopt},
        {"swap", audio().bytes(), [](FailingCalls& c) { c.failSwap = true; }, std::nullopt},
        {"payload", patchable, [&](FailingCalls& c) {
             // At "verify" the temporary file is complete but hasn't been compared or swapped in,
             // so a byte changed now must be caught by the comparison.
             c.onStep = [&](std::string_view s) { if (s == "verify") flipTemporaryByte(dir.path(), levelAt); };
         }, Kind::verificationFailed},
        {"audio of a patch", patchable, [&](FailingCalls& c) {
             // Here the new settings are intact and only a sample differs, so checking the payload
             // alone wouldn't be enough. The next case asks the same of an append.
             c.onStep = [&](std::string_view s) { if (s == "verify") flipTemporaryByte(dir.path(), audioAt); };
         }, Kind::verificationFailed},
        {"audio of an append", audio().bytes(), [&](FailingCalls& c) {
             c.onStep = [&](std::string_view s) { if (s == "verify") flipTemporaryByte(dir.path(), audioAt); };
         }, Kind::verificationFailed},
    };
    for (const Case& c : cases) {
        write(c.file);
        // New for each case, so a failure arranged for one doesn't carry over to the next.
        FailingCalls calls;
        c.arrange(calls);
        try {
            SquidWavSettings::apply({{{"level", 40}}}, 2, file, spec(), calls);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const SquidSettingsError& error) {
            // Where no kind is expected, an empty optional never equals this one, so a settings
            // error fails the case. The handler below does the reverse for file errors.
            EXPECT_EQ(std::optional(error.kind()), c.kind) << c.name;
            EXPECT_STREQ(error.what(), "The settings did not read back correctly; the file was not changed.");
        } catch (const PosixError&) {
            EXPECT_FALSE(c.kind) << c.name;
        }
        // Holds for every case, whichever step failed: the original is intact and the temporary
        // file has been removed.
        EXPECT_EQ(contents(), c.file) << c.name;
        EXPECT_FALSE(hasTemporaryFile(dir.path())) << c.name;
    }
}

TEST_F(SquidWavFile, TheNewFileKeepsTheOldPermissions) {
    write(audio().bytes());
    // The write ends by renaming a new file over the old one, and a new file has a mode of its
    // own. Unless the mode 0640 is copied across, it would be lost.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    SquidWavSettings::apply({{{"level", 40}}}, 1, file, spec());
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(SquidWavFile, ALinkedFileIsWrittenWhereItLies) {
    const fs::path real = dir / "Real.wav";
    test::writeFile(real, audio().bytes());
    fs::create_symlink(real, file);
    SquidWavSettings::apply({{{"level", 40}}}, 1, file, spec());
    // Renaming over the link itself would turn it into a regular file and leave Real.wav without
    // the settings, so the link has to be resolved first.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(SquidWavSettings::read(real, spec()).reading()->values["level"], 40);
}

TEST_F(SquidWavFile, AReadFetchesOnlyTheHeadersAndThePayload) {
    // Three gigabytes of audio, never written (a sparse file), before the chunk.
    const std::uint32_t audioBytes = 3u << 30;
    const std::string head = RiffBuilder().fmt(WavFormat::pcm(16, 2, 44100)).rawChunk("data", audioBytes).bytes();
    const std::string chunk = "busy" + RiffBuilder::le32(1936) + busyPayload(119, {{{"crossfade", 12}}});
    test::writeFile(file, head);
    // Growing the file leaves a hole that reads as zeros and ends exactly where the data chunk
    // does. The size is even, so no pad byte is needed.
    fs::resize_file(file, head.size() + audioBytes);
    {
        // The inner scope closes the stream, so the chunk has reached the file before it is read.
        std::ofstream out(file, std::ios::binary | std::ios::app);
        out << chunk;
    }
    const auto reading = SquidWavSettings::read(file, spec());
    ASSERT_TRUE(reading.reading());
    EXPECT_EQ(reading.reading()->values["crossfade"], 12);
}

// Returns a reference into the built-in list. A test that changes the profile has to copy it
// first, as the one below does.
const DeviceProfile& squidProfile() {
    for (const DeviceProfile& p : DeviceProfile::builtIn())
        if (p.id == "alm-squid-salmple") return p;
    throw std::out_of_range("no Squid profile");
}

TEST_F(SquidWavFile, ProfilesAndLayoutsForwardOnlyWhatTheyKeep) {
    DeviceProfile plain = squidProfile();
    // Without a parameter table the profile returns nothing at all, which differs from the "no
    // settings" answer the Squid profile gives for the same file, and its writes do nothing.
    plain.sampleParameters.reset();
    const std::string before = audio().bytes();
    write(before);
    const auto stamp = fs::last_write_time(file);

    EXPECT_FALSE(plain.readSampleSettings(file));
    EXPECT_FALSE(plain.layout().readSampleSettings(file));
    plain.writeSampleSettings({{{"level", 40}}}, 1, file);
    plain.layout().writeSampleSettings({{{"level", 40}}}, 1, file);
    // With a table but no values there is nothing to store either, so no chunk of defaults is
    // appended.
    squidProfile().writeSampleSettings({}, 1, file);
    squidProfile().layout().writeSampleSettings({}, 1, file);
    EXPECT_EQ(contents(), before);
    // Equal contents could also come from rewriting the same bytes; the unchanged time shows that
    // the file wasn't replaced.
    EXPECT_EQ(fs::last_write_time(file), stamp);
    EXPECT_EQ(squidProfile().readSampleSettings(file), SampleSettingsReading::noSettings());
    EXPECT_EQ(squidProfile().readSampleSettings(dir / "missing.wav"), SampleSettingsReading::noSettings());

    squidProfile().layout().writeSampleSettings({{{"level", 40}}}, 1, file);
    const auto reading = squidProfile().readSampleSettings(file);
    ASSERT_TRUE(reading && reading->reading());
    EXPECT_EQ(reading->reading()->values["level"], 40);
    write("not a wave");
    // Errors pass through the profile to the caller.
    EXPECT_THROW(squidProfile().writeSampleSettings({{{"level", 40}}}, 1, file), SquidSettingsError);
}

}  // namespace
}  // namespace velk::squidwavtests
