// The records, notes, errors and shared steps every writer to a card uses.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/CardBuilder.hpp"
#include "TestSupport/LoggedLines.hpp"
#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSender.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSource.hpp"
#include "VelkCore/Features/Devices/Sending/LiveCardFileManager.hpp"
#include "VelkCore/Features/Devices/Settings/SampleParameterTable.hpp"
#include "VelkCore/Features/Library/Metadata/WavMetadataWriter.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

// The live layer with a volume's free space set by the test.
class SpaceCardFiles final : public CardFileManager {
public:
    // The value availableCapacity hands back for any path, whatever the real disk holds. It starts
    // empty, and empty stands for a volume whose free space can't be told.
    std::optional<std::int64_t> space;
    LiveCardFileManager live;

    // This and the other overrides apart from availableCapacity pass straight to the live layer,
    // so a test using this class still works on real files and folders.
    Kind kind(const fs::path& item) override { return live.kind(item); }
    std::optional<std::vector<std::string>> contents(const fs::path& folder) override { return live.contents(folder); }
    std::optional<std::int64_t> availableCapacity(const fs::path&) override { return space; }
    void copyFile(const fs::path& from, const fs::path& to) override { live.copyFile(from, to); }
    void writeNewFile(const fs::path& file, std::string_view bytes) override { live.writeNewFile(file, bytes); }
    void makeFolder(const fs::path& folder, unsigned permissions) override { live.makeFolder(folder, permissions); }
    void moveItem(const fs::path& from, const fs::path& to) override { live.moveItem(from, to); }
    void removeItem(const fs::path& item) override { live.removeItem(item); }
    bool contentsEqual(const fs::path& a, const fs::path& b) override { return live.contentsEqual(a, b); }
    void syncVolume(const fs::path& item) override { live.syncVolume(item); }
};

// Four mono samples of 16 bits. The bytes are the same on each call, so a test can tell that a
// file was left alone by comparing it with a fresh call instead of keeping a copy.
std::string exporterWav() {
    return test::RiffBuilder::wav(test::WavFormat::pcm(16, 1, 44100), test::RiffBuilder::pcm16({1, -1, 2, -2}));
}

// Checks both the error value and its sentence, because two different cases can read alike:
// exists("a") and bankExists("a") share one sentence. An exception of another type is not caught
// here and fails the test by itself.
template <typename Body>
void expectExportError(const DeviceSendError& expected, Body&& body) {
    try {
        body();
        // ADD_FAILURE records the failure without throwing, so the handler below does not see it.
        ADD_FAILURE() << "no error, expected: " << expected.what();
    } catch (const DeviceSendError& error) {
        EXPECT_EQ(error, expected);
        EXPECT_STREQ(error.what(), expected.what());
    }
}

TEST(DeviceSendNotesTest, SummaryJoinsNotesInOrder) {
    DeviceSendNotes notes;
    // Without notes the summary is absent, not an empty string, so a caller can tell that there is
    // nothing to show. The line break stands between notes and not after the last one.
    EXPECT_EQ(notes.summary(), std::nullopt);
    notes.add("a");
    notes.add("b");
    EXPECT_EQ(notes.summary(), "a\nb");
    EXPECT_EQ(notes.all(), (std::vector<std::string>{"a", "b"}));
}

// Each note's text is unique ("3:17" is note 17 of thread 3). A total of 8000 shows that no note
// was lost, and 8000 distinct texts show that none was doubled or mixed with another.
TEST(DeviceSendNotesTest, NotesFromManyThreadsAreAllKept) {
    DeviceSendNotes notes;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value, since the loop goes on changing it while the
        // threads run.
        threads.emplace_back([&notes, t] {
            for (int i = 0; i < 1000; ++i) notes.add(std::to_string(t) + ":" + std::to_string(i));
        });
    }
    // The threads must be joined before the notes are read, or the count could be taken too early.
    // Destroying a std::thread that is still joinable would also end the whole program.
    for (std::thread& thread : threads) thread.join();
    const std::vector<std::string> all = notes.all();
    EXPECT_EQ(all.size(), 8000U);
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 8000U);
}

TEST(DeviceSendErrorTest, SentencesAndEquality) {
    // Sizes are shown in units of 1024 bytes, rounded down: 5000 reads as 4 KB, 1023 as 0 KB and
    // 2048000000 as 2000000 KB. Needed and free can therefore show the same number although the
    // byte counts differ.
    const struct {
        DeviceSendError error;
        const char* sentence;
    } cases[] = {
        {DeviceSendError::invalid("No bank was chosen."), "No bank was chosen."},
        {DeviceSendError::bankExists("Bank 3"), "Bank 3 already exists on the stick."},
        {DeviceSendError::tooManySets(8), "The module reads at most 8 bank sets per stick."},
        {DeviceSendError::folderFull("Pool", 1000), "Pool would hold more than 1000 entries, which the module cannot browse."},
        {DeviceSendError::notEnoughSpace(5000, 4096), "Not enough space on the stick (4 KB needed, 4 KB free)."},
        {DeviceSendError::notEnoughSpace(1023, 2'048'000'000), "Not enough space on the stick (0 KB needed, 2000000 KB free)."},
        {DeviceSendError::exists("Kick.wav"), "Kick.wav already exists on the stick."},
        {DeviceSendError::missing("Bank 2"), "Bank 2 is no longer on the stick."},
        {DeviceSendError::failed("Kick.wav: No space left on device"), "Kick.wav: No space left on device"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.error.what(), c.sentence);
    EXPECT_EQ(DeviceSendError::exists("a"), DeviceSendError::exists("a"));
    EXPECT_NE(DeviceSendError::exists("a"), DeviceSendError::exists("b"));
    // Equality takes in the kind of error as well as its text, so these two differ although the
    // next check finds their sentences identical.
    EXPECT_NE(DeviceSendError::exists("a"), DeviceSendError::bankExists("a"));
    EXPECT_STREQ(DeviceSendError::exists("a").what(), DeviceSendError::bankExists("a").what());
    // Both errors would print 0 KB for each size. The comparison has to use the exact byte counts
    // to tell them apart.
    EXPECT_NE(DeviceSendError::notEnoughSpace(1, 2), DeviceSendError::notEnoughSpace(1, 3));
}

TEST(DeviceSenderStepTest, RequireSpaceComparesWithWhatTheVolumeSays) {
    test::CardBuilder card;
    SpaceCardFiles files;
    files.space = 4096;
    expectExportError(DeviceSendError::notEnoughSpace(5000, 4096),
                      [&] { DeviceSender::requireSpace(5000, card.volume(), files); });
    // The limit is inclusive: needing exactly the 4096 free bytes is accepted, while 5000 was
    // refused above.
    EXPECT_NO_THROW(DeviceSender::requireSpace(4096, card.volume(), files));
    files.space.reset();  // unreadable, or a volume reporting no blocks
    // Unknown free space does not block a send. The same 5000 bytes that were refused against 4096
    // pass once no figure is available.
    EXPECT_NO_THROW(DeviceSender::requireSpace(5000, card.volume(), files));
}

TEST(DeviceSenderStepTest, CapacityOfAVolumeWithoutBlocksIsUnknown) {
    // The capacity is free blocks times block size, 10 * 4096 = 40960. The third argument only
    // decides whether the answer is known: zero there gives no value, even with free blocks
    // reported.
    EXPECT_EQ(LiveCardFileManager::capacityOf(10, 4096, 100), 40960);
    EXPECT_EQ(LiveCardFileManager::capacityOf(10, 4096, 0), std::nullopt);
    // This product is far too large for a signed 64-bit number, so the result stops at the largest
    // value instead of wrapping to a small or negative one.
    EXPECT_EQ(LiveCardFileManager::capacityOf(~std::uint64_t{0}, 4096, 1), std::numeric_limits<std::int64_t>::max());
    test::CardBuilder card;
    // The fallback of -1 makes an unknown capacity fail this check as well, so the folder of the
    // test card must report a real figure.
    EXPECT_GT(LiveCardFileManager().availableCapacity(card.volume()).value_or(-1), 0);
    EXPECT_EQ(LiveCardFileManager().availableCapacity(card / "gone"), std::nullopt);
}

TEST(DeviceSenderStepTest, RequireVolumeWantsAFolder) {
    test::CardBuilder card;
    card.file("file.txt");
    LiveCardFileManager files;
    // One path does not exist and the other is a plain file. Both get the same sentence, so
    // existing is not enough: the volume has to be a folder.
    for (const fs::path& volume : {card / "gone", card / "file.txt"}) {
        expectExportError(DeviceSendError::invalid("The USB stick is not available."),
                          [&] { DeviceSender::requireVolume(volume, files); });
    }
    // A trailing slash, as a typed or joined path may carry, must not make a present volume look
    // missing.
    EXPECT_NO_THROW(DeviceSender::requireVolume(card.volume().string() + "/", files));
}

TEST(DeviceSenderStepTest, RequireRealFoldersRefusesALinkLeavingTheCard) {
    test::CardBuilder card;
    test::TempDir elsewhere("elsewhere");
    // Bank 2 is a link into a second temporary folder outside the card, so writing through it
    // would land on the computer's own disk.
    card.folder("Bank 1").link("Bank 2", elsewhere.path());
    EXPECT_NO_THROW(DeviceSender::requireRealFolders(card / "Bank 1", card.volume()));
    // Neither Bank 3 nor the folder inside it exists yet. Missing parts pass, which lets the check
    // run before the folders of a send are made.
    EXPECT_NO_THROW(DeviceSender::requireRealFolders(card / "Bank 3/new", card.volume()));
    expectExportError(DeviceSendError::invalid("A folder on this drive points somewhere else on this computer, so "
                                                 "nothing was written. Format the drive or choose another one."),
                      [&] { DeviceSender::requireRealFolders(card / "Bank 2", card.volume()); });
}

TEST(DeviceSenderStepTest, ExistingNamesAndFileSize) {
    test::CardBuilder card;
    card.file("Bank/.x").file("Bank/b.wav", "12345").file("Bank/a.wav");
    LiveCardFileManager files;
    std::vector<std::string> names = DeviceSender::existingNames(card / "Bank", files);
    // The order in which a file system lists a folder is not fixed, so the expected order is read
    // from the live layer. The names themselves are checked after sorting.
    const std::vector<std::string> listed = *files.contents(card / "Bank");
    std::vector<std::string> visible;
    for (const std::string& name : listed)
        if (name != ".x") visible.push_back(name);
    EXPECT_EQ(names, visible);  // listing order, hidden entry left out
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.wav", "b.wav"}));
    // A missing folder counts as having no names and is not an error. In the same way, the size of
    // a missing file is 0 below.
    EXPECT_TRUE(DeviceSender::existingNames(card / "missing", files).empty());
    EXPECT_EQ(DeviceSender::fileSize(card / "Bank/b.wav"), 5);
    EXPECT_EQ(DeviceSender::fileSize(card / "Bank/none.wav"), 0);
}

// The set holds lowercase names, so a match ignores case while the answer keeps the case it was
// given. The number is added to the whole stem: with "hat 2" and "hat 2 2" taken, "Hat 2" becomes
// "Hat 2 3", not "Hat 3". The accented stem needs lowercasing that goes beyond ASCII.
TEST(DeviceSenderStepTest, UniqueStemCountsFromTheGivenStem) {
    const struct {
        std::string stem;
        std::set<std::string> used;
        std::string answer;
    } cases[] = {
        {"Kick", {"kick", "kick 2"}, "Kick 3"},
        {"Snare", {}, "Snare"},
        {"KICK", {"kick"}, "KICK 2"},
        {"Hat 2", {"hat 2", "hat 2 2"}, "Hat 2 3"},
        {"Éclat", {"éclat"}, "Éclat 2"},
    };
    for (const auto& c : cases) {
        // The call adds to the set it is given, so it gets a copy and the case's own set stays
        // available for building the expectation.
        std::set<std::string> used = c.used;
        EXPECT_EQ(DeviceSender::uniqueStem(c.stem, used), c.answer) << c.stem;
        std::set<std::string> expected = c.used;
        // The answer is reserved in lowercase along with the names already there. A second call
        // with the same set and stem would thus move on to the next number.
        expected.insert(UnicodeText::lowercased(c.answer));
        EXPECT_EQ(used, expected) << c.stem;
    }
}

class DeviceSenderFileTest : public ::testing::Test {
protected:
    // The senders a test makes share one notes object. The test keeps its own pointer to it, so it
    // can read the notes after a temporary sender is gone.
    DeviceSender exporter(const DeviceProfile& profile) { return DeviceSender(DeviceLayout(profile), notes); }

    std::shared_ptr<DeviceSendNotes> notes = std::make_shared<DeviceSendNotes>();
    test::TempDir dir;
};

TEST_F(DeviceSenderFileTest, TagWritesTheGenreOrLeavesANote) {
    const DeviceSender squid = exporter(DeviceProfile::squidSalmple());
    const fs::path wav = dir / "x.wav";
    test::writeFile(wav, exporterWav());
    // An empty genre and an absent one are treated alike: the file keeps its exact bytes and is
    // not given an empty tag.
    squid.tag(wav, "");
    squid.tag(wav, std::nullopt);
    EXPECT_EQ(test::readFile(wav), exporterWav());
    squid.tag(wav, "Kick");
    EXPECT_EQ(WavInfo::genre(wav), "Kick");
    EXPECT_EQ(notes->summary(), std::nullopt);

    const fs::path aiff = dir / "x.aif";
    // An AIFF file can't take the tag, which forces the failure path. The assertion stops the test
    // if the file could not be made, since the later checks would then mean nothing.
    ASSERT_TRUE(test::writeSoundFile(aiff, test::SoundFormat::aiff16, 44100, 1, {0.f, 0.5f, -0.5f}));
    const std::string before = test::readFile(aiff);
    // A failed tag must not throw, because the sample itself has already been copied. The user
    // gets a note, the reason goes to the log, and the file keeps its bytes.
    const auto lines = test::linesLoggedDuring([&] { EXPECT_NO_THROW(squid.tag(aiff, "Kick")); });
    EXPECT_EQ(notes->all(),
              (std::vector<std::string>{"x.aif: the category could not be written into the file. The sample was still sent."}));
    EXPECT_EQ(test::readFile(aiff), before);
    // Only the start of the message is compared, since the text after the colon is the underlying
    // reason. Other lines may be logged in the same span, so one match is enough.
    const bool logged = std::any_of(lines.begin(), lines.end(), [](const LogEntry& line) {
        return line.category == "squid" && line.level == "error" &&
               line.message.starts_with("Could not write the category into x.aif: ");
    });
    EXPECT_TRUE(logged);
}

TEST_F(DeviceSenderFileTest, WriteSettingsOnlyWithValuesAndAParameterTable) {
    const fs::path wav = dir / "Kick.wav";
    test::writeFile(wav, exporterWav());
    const SampleParameter& first = SampleParameterSpec::squidSalmple().parameters.front();
    SampleParameterValues values;
    // The value has to differ from the default. If the default is the minimum the maximum is used,
    // otherwise the minimum, so the choice holds whatever the table's first parameter is.
    values.set(first, first.defaultValue == first.minimum ? first.maximum : first.minimum);

    const DeviceSource library{dir / "Library Kick.wav", std::nullopt, "Kick", std::nullopt, false, false, values};
    // Two ways of having nothing to write: settings that are present but hold no values, and no
    // settings at all. The third call below has values, but a profile that takes none. All three
    // must leave the file's bytes as they were.
    DeviceSource empty = library;
    empty.settings = SampleParameterValues{};
    DeviceSource none = library;
    none.settings.reset();

    exporter(DeviceProfile::squidSalmple()).writeSettings(empty, 1, wav);
    exporter(DeviceProfile::squidSalmple()).writeSettings(none, 1, wav);
    exporter(DeviceProfile::er301()).writeSettings(library, 1, wav);
    EXPECT_EQ(test::readFile(wav), exporterWav());

    exporter(DeviceProfile::squidSalmple()).writeSettings(library, 1, wav);
    EXPECT_NE(test::readFile(wav), exporterWav());

    const fs::path text = dir / "Kick.txt";
    test::writeFile(text, "not audio");
    try {
        exporter(DeviceProfile::squidSalmple()).writeSettings(library, 1, text);
        ADD_FAILURE() << "no error";
    } catch (const DeviceSendError& error) {
        EXPECT_EQ(error.which(), DeviceSendError::Case::failed);
        // The sentence names the library file the settings came from, not Kick.txt, the file being
        // written. The target's bytes must also survive the refusal.
        EXPECT_STREQ(error.what(), "Library Kick.wav: The file is not a WAV file the Squid can take settings in.");
    }
    EXPECT_EQ(test::readFile(text), "not audio");
}

}  // namespace
}  // namespace velk
