/*
 * Checks device profiles as plain data: the built-in list, what each entry derives for export,
 * joining and sending, the sentences shown before a send, and which profiles show settings. The
 * tests either read built-ins through accessors that return references, or start from a blank
 * DeviceProfile and fill in just the fields a rule depends on. Sentences that print a sample rate
 * follow ICU's process-wide default locale, so those tests hold a ProfileNotesLocale for their
 * whole body. Ownership is tested through an in-memory preferences store.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include <unicode/locid.h>

#include "VelkCore/Features/Devices/Profiles/DeviceOwnership.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Library/Export/ExportFormat.hpp"
#include "VelkCore/Features/Music/Join/JoinPlanner.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

namespace velk {
namespace {

// ICU's default locale for a scope: the notes' rate follows it.
class ProfileNotesLocale {
public:
    // previous_ is copied in the initialiser list, before setDefault runs, so it holds the old
    // locale. ICU calls do nothing when handed a failing status, so status must start as
    // U_ZERO_ERROR.
    explicit ProfileNotesLocale(const char* name) : previous_(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    // The default is global to the process, so without this later tests would format numbers in
    // this test's locale.
    ~ProfileNotesLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous_, status);
    }

private:
    icu::Locale previous_;
};

TEST(DeviceProfileTest, TwelveBuiltInsInOrderWithDistinctIDs) {
    const auto& all = DeviceProfile::builtIn();
    ASSERT_EQ(all.size(), 12u);
    EXPECT_EQ(all.front(), DeviceProfile::squidSalmple());
    EXPECT_EQ(all.back(), DeviceProfile::rample());
    std::set<std::string> ids;
    // insert gives false for an id already in the set, so the failure names the second profile
    // that uses it.
    for (const auto& p : all) EXPECT_TRUE(ids.insert(p.id).second) << p.id;
    EXPECT_EQ(DeviceProfile::defaultDevice(), DeviceProfile::squidSalmple());
    EXPECT_EQ(DeviceProfile::defaultDevice(), all.front());

    // Six by six names with the second number running fastest: index 6 is (2-1)*6 + (1-1), so 2_1,
    // and index 35 is 6_6.
    const auto& folders = DeviceProfile::arbhar().pool->fixedFolders;
    ASSERT_EQ(folders.size(), 36u);
    EXPECT_EQ(folders.front(), "1_1_sample");
    EXPECT_EQ(folders[6], "2_1_sample");
    EXPECT_EQ(folders.back(), "6_6_sample");
    // The first newline must be the last character, so the text is a single line with its end. An
    // empty text would pass too, as npos equals size() - 1 when size() is 0; the exact sizes below
    // rule that out.
    for (const auto* p : {&DeviceProfile::distingSD(), &DeviceProfile::radioMusic()}) {
        const std::string& text = *p->recognition.setUpFileText;
        EXPECT_EQ(text.find('\n'), text.size() - 1) << p->id;
    }
    EXPECT_EQ(DeviceProfile::distingSD().recognition.setUpFileText->size(), 20u);
    EXPECT_EQ(DeviceProfile::radioMusic().recognition.setUpFileText->size(), 31u);
    EXPECT_EQ(DeviceProfile::arbhar().name, "Instru\u014D arbhar");
}

TEST(DeviceProfileTest, BuiltInDerivedValues) {
    using Depth = ExportFormat::BitDepth;
    const struct {
        // A reference, not a copy, because the loop below recognises one row by the address of its
        // profile.
        const DeviceProfile& profile;
        bool sets, pool, bankNames, collectionSend;
        std::optional<Depth> depth;  // none: the default format
        bool mono, stereo;
        double rate;
    } rows[] = {
        {DeviceProfile::squidSalmple(), true, true, true, true, Depth::int16, true, false, 44'100},
        {DeviceProfile::queenOfPentacles(), false, false, false, false, Depth::int16, false, false, 44'100},
        {DeviceProfile::distingSD(), false, true, false, true, Depth::int16, false, false, 44'100},
        {DeviceProfile::distingNT(), false, true, false, true, Depth::int24, false, false, 48'000},
        {DeviceProfile::sampleDrum(), false, true, false, true, Depth::int16, true, false, 48'000},
        {DeviceProfile::nebulae(), false, true, false, true, std::nullopt, false, false, 0},
        {DeviceProfile::morphagene(), false, false, false, false, Depth::float32, false, true, 48'000},
        {DeviceProfile::er301(), false, true, false, true, std::nullopt, false, false, 0},
        {DeviceProfile::octatrack(), false, true, false, true, Depth::int16, false, false, 44'100},
        {DeviceProfile::arbhar(), false, true, false, false, Depth::int24, false, false, 48'000},
        {DeviceProfile::radioMusic(), false, false, false, false, Depth::int16, true, false, 44'100},
        {DeviceProfile::rample(), false, false, false, false, Depth::int16, true, false, 44'100},
    };
    for (const auto& row : rows) {
        const DeviceProfile& p = row.profile;
        EXPECT_EQ(p.supportsSets(), row.sets) << p.id;
        EXPECT_EQ(p.supportsPool(), row.pool) << p.id;
        EXPECT_EQ(p.supportsBankNames(), row.bankNames) << p.id;
        EXPECT_EQ(p.supportsCollectionSend(), row.collectionSend) << p.id;
        // Exactly one row may have join settings. Comparing addresses works because the accessor
        // returns the same object on each call.
        EXPECT_EQ(p.joinSettings().has_value(), &p == &DeviceProfile::squidSalmple()) << p.id;
        // Without a depth the row only claims the default format; its mono, stereo and rate are
        // never read, which is why they are just false and 0.
        if (!row.depth) {
            EXPECT_TRUE(p.exportFormat().isDefault()) << p.id;
            continue;
        }
        // Starts from a default ExportFormat, so a field not set here must also be at its default
        // in the profile's format.
        ExportFormat expected;
        expected.bitDepth = *row.depth;
        expected.mono = row.mono;
        expected.stereo = row.stereo;
        expected.sampleRate = row.rate;
        EXPECT_EQ(p.exportFormat(), expected) << p.id;
    }
    // An empty optional never equals a value, so this checks that the settings exist as well as
    // what they hold.
    EXPECT_EQ(DeviceProfile::squidSalmple().joinSettings(), (JoinSettings{11, 0.1, 64, true}));
    EXPECT_EQ(DeviceProfile::er301().settingsSpec(), SampleParameterSpec{});
}

TEST(DeviceProfileTest, ReadsFileSystems) {
    // Only the file systems are filled in, so the answer can't depend on another field.
    const auto with = [](std::vector<std::string> systems) {
        DeviceProfile p;
        p.recognition.fileSystems = std::move(systems);
        return p;
    };
    // Case is ignored on both sides. A bare "FAT" without a number counts as FAT32 but not as
    // FAT16, and a FAT32 profile refuses "FAT16" and "exFAT" although both contain "FAT". An empty
    // list accepts everything, even an empty description.
    const struct {
        std::vector<std::string> systems;
        const char* described;
        bool reads;
    } cases[] = {
        {{"FAT32"}, "MS-DOS (FAT32)", true}, {{"FAT32"}, "FAT32", true},  {{"FAT32"}, "FAT", true},
        {{"FAT32"}, "FAT16", false},         {{"FAT32"}, "exFAT", false}, {{"fat32"}, "MS-DOS (FAT32)", true},
        {{"fat32"}, "FAT16", false},         {{"fat32"}, "msdos fat", true},
        {{"FAT32", "exFAT"}, "EXFAT", true}, {{"FAT16"}, "FAT", false},   {{}, "", true},
        {{}, "ext4", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(with(c.systems).reads(c.described), c.reads) << c.described << " by " << c.systems.size();
    EXPECT_TRUE(DeviceProfile::queenOfPentacles().reads("FAT16"));
    EXPECT_FALSE(DeviceProfile::squidSalmple().reads("FAT16"));
    EXPECT_TRUE(DeviceProfile::rample().reads("anything"));
}

TEST(DeviceProfileTest, RootOnTheVolume) {
    DeviceProfile p;
    const std::filesystem::path volume = "/media/card";
    // An empty root must give the volume itself, since "/media/card/" with a trailing slash
    // compares unequal to "/media/card". A leading slash must be dropped before joining: appending
    // an absolute path with operator/ would replace the volume altogether.
    const struct {
        const char* root;
        std::filesystem::path expected;
    } cases[] = {{"ER-301/samples", "/media/card/ER-301/samples"}, {"", "/media/card"}, {"/a//b/", "/media/card/a/b"}};
    for (const auto& c : cases) {
        p.recognition.root = c.root;
        EXPECT_EQ(p.rootURL(volume), c.expected) << c.root;
    }
}

TEST(DeviceProfileTest, JoinExportAndCollectionSendRules) {
    DeviceProfile p;
    // Cues are what give this profile join settings, so they must be set before the dereference
    // below. With no length chosen, a join may run to 300 seconds.
    p.cues = DeviceProfile::Cues{8, 0.2};
    EXPECT_EQ(p.joinSettings()->maxSeconds, 300);
    // 20 has no export depth of its own and falls back to int16.
    p.audio.bitDepth = 20;
    EXPECT_EQ(p.exportFormat().bitDepth, ExportFormat::BitDepth::int16);
    // The depth stays set to show that convert = false wins over it.
    p.audio.bitDepth = 32;
    p.audio.convert = false;
    EXPECT_TRUE(p.exportFormat().isDefault());

    // These banks allow collection sends on the profile they are borrowed from. Together with a
    // pool of fixed folders they still give sets, but no collection send.
    DeviceProfile fixed = DeviceProfile::arbhar();
    fixed.banks = DeviceProfile::squidSalmple().banks;
    ASSERT_TRUE(fixed.supportsSets());
    EXPECT_FALSE(fixed.supportsCollectionSend());
    // The reverse case: adding a pool that works elsewhere doesn't make this profile accept
    // collections.
    DeviceProfile voices = DeviceProfile::rample();
    voices.pool = DeviceProfile::squidSalmple().pool;
    EXPECT_FALSE(voices.supportsCollectionSend());
}

TEST(DeviceProfileNotesTest, SentencesBeforeASend) {
    const ProfileNotesLocale english("en_US");
    DeviceProfile p;
    p.shortName = "Thing";
    // Depth and rate are left unset, so the sentences show the defaults, 16-bit and 44.1 kHz.
    p.audio.mono = true;
    p.audio.maxSeconds = 45;
    EXPECT_EQ(p.conversionNote(false, false),
              "Written as 16-bit, 44.1 kHz mono, cut at 45 seconds, with trims and sound edits applied.");
    // The arguments are joined, then match. A joined send leaves the 45 second cut out of this
    // sentence; the arrangement note carries the limit instead.
    EXPECT_EQ(p.conversionNote(true, true), "Each sound is brought to the same level, then joined as 16-bit, 44.1 kHz "
                                            "mono with trims and sound edits applied.");
    EXPECT_EQ(p.joinedArrangementNote(),
              "Joins into as few files as possible (45 seconds max, with cues), one file per bank.");
    EXPECT_EQ(p.collectionConversionNote(false), "Samples are converted to 16-bit, 44.1 kHz mono and cut at 45 "
                                                 "seconds. Trims are applied.");
    EXPECT_FALSE(p.cardNote());

    // None of these can be shown as whole seconds: negative, infinite, not a number, or past the
    // largest signed 64-bit integer (about 9.2e18). The cut is then left out rather than
    // converted, which would be undefined.
    for (const double limit : {-1.0, std::numeric_limits<double>::infinity(), std::nan(""), 1e19}) {
        p.audio.maxSeconds = limit;
        EXPECT_EQ(p.conversionNote(false, false),
                  "Written as 16-bit, 44.1 kHz mono, with trims and sound edits applied.")
            << limit;
    }
    // Seconds are truncated, not rounded: 45.9 reads as 45.
    p.audio.maxSeconds = 45.9;
    EXPECT_NE(p.conversionNote(false, false).find("cut at 45 seconds"), std::string::npos);
    // Zero is a real limit and still shown; only a missing or unusable one drops the phrase.
    p.audio.maxSeconds = 0;
    EXPECT_NE(p.conversionNote(false, false).find("cut at 0 seconds"), std::string::npos);
    p.audio.maxSeconds.reset();
    EXPECT_EQ(p.collectionConversionNote(true),
              "Samples are converted to 16-bit, 44.1 kHz mono. Trims are applied and levels matched.");
    EXPECT_EQ(p.joinedArrangementNote(), "Joins into as few files as possible, with cues, one file per bank.");

    DeviceProfile wide;
    wide.audio.bitDepth = 32;
    wide.audio.sampleRate = 48'000;
    EXPECT_EQ(wide.formatSummary(), "32-bit float, 48 kHz, mono or stereo");
    wide.audio.stereo = true;
    EXPECT_EQ(wide.formatSummary(), "32-bit float, 48 kHz stereo");

    DeviceProfile kept;
    kept.audio.convert = false;
    EXPECT_EQ(kept.formatSummary(), "any bit depth and sample rate");
    // When files are kept as they are, joining makes no difference to the sentence, but matching
    // levels is still passed on.
    for (const bool match : {false, true}) {
        for (const bool joined : {false, true})
            EXPECT_EQ(kept.conversionNote(joined, match), kept.keptFilesNote(match));
        EXPECT_EQ(kept.collectionConversionNote(match), kept.keptFilesNote(match));
    }
    EXPECT_EQ(DeviceProfile::morphagene().cardNote(),
              "Take the card out of the module (Morphagene) before sending, and put it back when done.");
}

TEST(DeviceProfileNotesTest, RateFollowsTheLocale) {
    // Only the decimal separator follows the locale; the words stay English.
    const ProfileNotesLocale german("de_DE");
    EXPECT_EQ(DeviceProfile::radioMusic().formatSummary(), "16-bit, 44,1 kHz mono");
}

TEST(DeviceProfileNotesTest, FileSystemsAsOnePhrase) {
    const ProfileNotesLocale english("en_US");
    EXPECT_EQ(DeviceProfile::queenOfPentacles().fileSystemsPhrase(), "FAT32 and FAT16");
    EXPECT_EQ(DeviceProfile::rample().fileSystemsPhrase(), "");
}

TEST(DeviceOwnershipTest, StoredSortedAndShownForOwnedOrConnected) {
    InMemoryPreferences preferences;
    EXPECT_TRUE(DeviceOwnership::load(preferences).empty());
    DeviceOwnership::save({"b", "a"}, preferences);
    EXPECT_EQ(preferences.strings("devices.owned"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(DeviceOwnership::load(preferences), (std::set<std::string>{"a", "b"}));
    // A value of another type under the same key reads as nothing owned instead of failing.
    preferences.set("devices.owned", std::int64_t{3});
    EXPECT_TRUE(DeviceOwnership::load(preferences).empty());

    // Differs from the built-in only in its id, so the two can be told apart in the results.
    DeviceProfile second = DeviceProfile::squidSalmple();
    second.id = "second-squid";
    const std::vector<DeviceProfile> profiles{second, DeviceProfile::er301(), DeviceProfile::squidSalmple()};
    // Results keep the order of profiles, not of the sets: "second-squid" comes first although it
    // sorts after "alm-squid-salmple".
    const auto shownIDs = [&](std::set<std::string> owned, std::set<std::string> connected) {
        std::vector<std::string> ids;
        for (const auto& p : DeviceOwnership::showingSettings(profiles, owned, connected)) ids.push_back(p.id);
        return ids;
    };
    EXPECT_EQ(shownIDs({"alm-squid-salmple", "second-squid"}, {}),
              (std::vector<std::string>{"second-squid", "alm-squid-salmple"}));
    EXPECT_EQ(shownIDs({}, {"alm-squid-salmple"}), std::vector<std::string>{"alm-squid-salmple"});
    // Owned and connected is still not enough for this profile, whose settings spec is the default
    // one.
    EXPECT_TRUE(shownIDs({"orthogonal-devices-er-301"}, {"orthogonal-devices-er-301"}).empty());
}

}  // namespace
}  // namespace velk
