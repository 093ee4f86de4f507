/*
 * Checks the mapping between bank and slot numbers and the folder and file names on a device, in
 * both directions, along with the cleaning of sample names. Each test builds a DeviceProfile, or
 * takes a built-in one, and asks its layout() for names, numbers and ranges. Writing a name pulls
 * a number that is out of range back to a usable one, whereas reading a name or building a bank
 * path answers with nothing instead. The last test feeds random names through random profiles to
 * check rules that hold for every stem.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"

namespace velk {
namespace {

using Banks = DeviceProfile::Banks;
using SlotKind = Banks::SlotKind;
using Number = std::optional<std::int64_t>;

// Starts from 8 slots and 99 banks, then lets the callback change the banks before they are stored
// in the profile. A test thus states just the settings it depends on.
DeviceProfile layoutDevice(SlotKind kind, std::function<void(Banks&)> change) {
    DeviceProfile p;
    p.setIdentity("test-layout", "Test", "Test");
    p.setRecognition({"T/"}, "T");
    Banks b;
    b.slotKind = kind;
    b.slotsPerBank = 8;
    b.maxBanksPerSet = 99;
    change(b);
    p.banks = b;
    return p;
}

TEST(DeviceLayoutTest, WithoutBanks) {
    DeviceProfile p;
    p.pool = DeviceProfile::Pool{};
    const DeviceLayout layout = p.layout();
    EXPECT_EQ(layout.bankLayout(), DeviceBankLayout{});
    // The upper bound of a range is one past its last number, so 1 to 1 holds nothing. That is why
    // no name below reads as a bank or a slot, even though names can still be written.
    EXPECT_EQ(layout.bankLayout().bankNumbers, (DeviceNumberRange{1, 1}));
    EXPECT_EQ(layout.bankLayout().slotNumbers, (DeviceNumberRange{1, 1}));
    EXPECT_EQ(layout.bankFolder(7), "7");
    EXPECT_EQ(layout.slotFileName(3), "3.wav");
    EXPECT_EQ(layout.slotFileName(3, "Kick"), "3.wav");
    for (const char* name : {"7", "Bank 7", "3.wav", "Chan-3.wav"}) {
        EXPECT_EQ(layout.bankNumber(name), std::nullopt) << name;
        EXPECT_EQ(layout.fileSlot(name), std::nullopt) << name;
        EXPECT_EQ(layout.legacySlot(name), std::nullopt) << name;
    }
    EXPECT_EQ(layout.setFolder("Live"), "Live");
}

TEST(DeviceLayoutTest, BankFoldersBothWays) {
    const auto letters = layoutDevice(SlotKind::voiceFile, [](Banks& b) {
        b.bankNaming = Banks::BankNaming::letterNumber;
        // Letter naming has 26 letters with 100 numbers each, which makes 2600 the highest bank it
        // can express.
        b.maxBanksPerSet = 2600;
        b.slotsPerBank = 4;
    });
    const auto padded = layoutDevice(SlotKind::folder, [](Banks& b) {
        b.bankFolderPrefix = "Bank";
        b.bankNumberDigits = 3;
        b.maxBanksPerSet = 2000;
    });
    const auto spaced = layoutDevice(SlotKind::folder, [](Banks& b) {
        b.bankFolderPrefix = "Bank ";
        b.bankNumberDigits = 2;
    });
    const auto unspaced = layoutDevice(SlotKind::folder, [](Banks& b) {
        b.bankFolderPrefix = "Bank";
        b.bankNumberDigits = 2;
    });
    const auto bare = layoutDevice(SlotKind::file, [](Banks&) {});
    // For letters, the number less one is split by 100: 101 gives 100, so letter B and number 0.
    // Bank 9999 gives 9998, where the letter stops at Z but the remainder 98 stays. Digit padding
    // is a minimum width, so 1234 is not cut to three digits.
    const struct {
        const DeviceProfile& profile;
        std::int64_t number;
        std::string folder;
    } written[] = {
        {letters, 1, "A0"},         {letters, 2, "A1"},     {letters, 100, "A99"},  {letters, 101, "B0"},
        {letters, 2600, "Z99"},     {letters, 0, "A0"},     {letters, 9999, "Z98"}, {padded, 7, "Bank007"},
        {padded, 1234, "Bank1234"}, {spaced, 5, "Bank 05"}, {bare, 3, "3"},
    };
    for (const auto& c : written) EXPECT_EQ(c.profile.layout().bankFolder(c.number), c.folder) << c.number;
    // Reading ignores case and does not insist on the padding, so "bank 7" is 7. Text after the
    // number is accepted where the prefix ends in a space, and refused for the prefix without one.
    // The twenty-digit number does not fit 64 bits and must give nothing rather than wrap.
    const struct {
        const DeviceProfile& profile;
        std::string folder;
        Number number;
    } read[] = {
        {letters, "a0", 1},
        {letters, "B99", 200},
        {letters, "A100", std::nullopt},
        {letters, "A", std::nullopt},
        {letters, "5", std::nullopt},
        {padded, "Bank007", 7},
        {padded, "bank 7", 7},
        {padded, "Bank2001", std::nullopt},
        {spaced, "Bank 05", 5},
        {spaced, "bank 05 Drums", 5},
        {unspaced, "Bank 05 Drums", std::nullopt},
        {spaced, "Set 05", std::nullopt},
        {bare, "3", 3},
        {bare, "100", std::nullopt},
        {bare, "x", std::nullopt},
        {spaced, "Bank 99999999999999999999 Drums", std::nullopt},
    };
    for (const auto& c : read) EXPECT_EQ(c.profile.layout().bankNumber(c.folder), c.number) << c.folder;
    // Letter banks are shown as a kit, the others as a bank, with the same padding as the folder:
    // 3 becomes "03" with two digits.
    EXPECT_EQ(letters.layout().bankDisplayName(1), "Kit A0");
    EXPECT_EQ(bare.layout().bankDisplayName(3), "Bank 3");
    EXPECT_EQ(spaced.layout().bankDisplayName(3), "Bank 03");
}

TEST(DeviceLayoutTest, SlotFilesBothWays) {
    const auto reels = layoutDevice(SlotKind::reelFile, [](Banks& b) {
        b.slotFilePrefix = "mg";
        b.slotsPerBank = 32;
        b.maxBanksPerSet = 1;
    });
    const auto spacedVoices = layoutDevice(SlotKind::voiceFile, [](Banks& b) { b.slotsPerBank = 4; });
    // Same device without the space among the allowed characters. The space after the slot number
    // belongs to the file format and stays, while the one inside the name goes.
    auto plainVoicesProfile = spacedVoices;
    plainVoicesProfile.names.extraCharacters = "-_";
    const auto named = layoutDevice(SlotKind::namedFiles, [](Banks&) {});
    const auto files = layoutDevice(SlotKind::file, [](Banks& b) { b.legacySlotFilePrefix = "Chan-"; });

    // Reel slots use one character: 1 to 9, then letters from a for 10, so 32 is w. Slots 0 and -3
    // are raised to 1, and 40 is lowered to 32.
    EXPECT_EQ(reels.layout().slotFileName(10), "mga.wav");
    EXPECT_EQ(reels.layout().slotFileName(0), "mg1.wav");
    EXPECT_EQ(reels.layout().slotFileName(-3), "mg1.wav");
    EXPECT_EQ(reels.layout().slotFileName(40), "mgw.wav");
    // Reel files lie in the root, so the bank adds no folder.
    EXPECT_EQ(reels.layout().bankFolder(1), "");
    EXPECT_EQ(spacedVoices.layout().slotFileName(2, "Kick Hard"), "2 Kick Hard.wav");
    EXPECT_EQ(plainVoicesProfile.layout().slotFileName(2, "Kick Hard"), "2 KickHard.wav");
    EXPECT_EQ(named.layout().slotFileName(5, "Kick Hard"), "Kick Hard.wav");
    // Accented letters lose their accent instead of being dropped; the fallback name is used when
    // nothing is left.
    EXPECT_EQ(named.layout().slotFileName(5, "ÄÖ!"), "AO.wav");
    EXPECT_EQ(named.layout().slotFileName(5, "!!!"), "Sample.wav");
    EXPECT_EQ(files.layout().slotFileName(5, "Kick"), "5.wav");

    // The slot and legacy columns exclude each other: a file with the old prefix counts as legacy
    // alone, and in both forms the slot must be within the bank, so 9 fails where there are 8
    // slots.
    const struct {
        const DeviceProfile& profile;
        std::string file;
        Number slot;
        Number legacy;
    } read[] = {
        {reels, "MGA.WAV", 10, std::nullopt},
        {reels, "mg.wav", std::nullopt, std::nullopt},
        {reels, "mgaa.wav", std::nullopt, std::nullopt},
        {reels, "mgw.wav", 32, std::nullopt},
        {spacedVoices, "2 anything.wav", 2, std::nullopt},
        {spacedVoices, "5x.wav", std::nullopt, std::nullopt},
        {named, "1.wav", std::nullopt, std::nullopt},
        {files, "8.WAV", 8, std::nullopt},
        {files, "9.wav", std::nullopt, std::nullopt},
        {files, "3.aif", std::nullopt, std::nullopt},
        {files, "chan-3.wav", std::nullopt, 3},
        {files, "Chan-.wav", std::nullopt, std::nullopt},
        {files, "Chan-9.wav", std::nullopt, std::nullopt},
    };
    for (const auto& c : read) {
        EXPECT_EQ(c.profile.layout().fileSlot(c.file), c.slot) << c.file;
        EXPECT_EQ(c.profile.layout().legacySlot(c.file), c.legacy) << c.file;
    }
}

TEST(DeviceLayoutTest, CleanedStems) {
    const struct {
        std::string extra;
        std::string strip;
        std::int64_t limit;
        std::string name;
        std::string stem;
    } cases[] = {
        {"", "", 8, "Ça va! (take 2)", "Cavatake"},
        {"_", "_", 24, "__x", "x"},
        {".", "", 24, "..", "Sample"},
        {".", "", 24, "..x", "x"},
        {". _", "_", 24, "_ .x", "x"},
        {" ", "", 5, "Kick Hard", "Kick"},
        {"", "", 24, "", "Sample"},
    };
    // Characters outside ASCII letters, digits and the extra set go first, then leading dots,
    // spaces and strip characters, and the limit cuts the rest. "Kick Hard" at 5 leaves "Kick "
    // and then loses its trailing space. A stem with nothing left becomes the fallback.
    for (const auto& c : cases) {
        DeviceProfile p;
        p.names = {c.limit, c.extra, c.strip};
        EXPECT_EQ(p.layout().cleanFileStem(c.name, "Sample"), c.stem) << c.name;
    }
}

TEST(DeviceLayoutTest, SetFoldersAndBankPaths) {
    const DeviceLayout squid = DeviceProfile::squidSalmple().layout();
    EXPECT_EQ(squid.setFolder("  "), std::nullopt);
    EXPECT_EQ(squid.setFolder("A/B"), std::nullopt);
    // The typed text is kept as it is, so the leading space follows the one that ends the prefix.
    EXPECT_EQ(squid.setFolder(" Live"), "Set  Live");
    EXPECT_EQ(squid.setName("set Live"), "Live");
    EXPECT_EQ(squid.setName("Set "), std::nullopt);
    EXPECT_EQ(squid.bankPath(std::nullopt, 100), std::nullopt);
    EXPECT_EQ(squid.bankPath(std::nullopt, 3), "Bank 3");
    EXPECT_EQ(squid.bankPath(std::string("Live"), 3), "Set Live/Bank 3");
    // A set name that cannot be a folder voids the whole bank path, even though bank 3 itself is
    // valid.
    EXPECT_EQ(squid.bankPath(std::string("A:B"), 3), std::nullopt);
    EXPECT_EQ(DeviceLayout::infoContents("Kicks"), "Kicks\n");
    EXPECT_FALSE(squid.keepsFiles());
}

TEST(DeviceLayoutTest, BankFactsAndFileTypes) {
    const auto reels = layoutDevice(SlotKind::reelFile, [](Banks& b) {
        b.firstBankNumber = 0;
        b.maxBanksPerSet = 1;
        b.fileTypes = {"wav", "aif"};
    });
    const DeviceBankLayout facts = reels.layout().bankLayout();
    // One bank counted from 0 gives the range 0 up to but not including 1; the 8 slots give 1 up
    // to 9.
    EXPECT_EQ(facts.bankNumbers, (DeviceNumberRange{0, 1}));
    EXPECT_EQ(facts.slotNumbers, (DeviceNumberRange{1, 9}));
    EXPECT_TRUE(facts.isFileSlots);
    EXPECT_TRUE(facts.isRootFiles);
    EXPECT_FALSE(facts.isNamedFiles || facts.isVoiceFiles);
    // The last name has no dot, so "wav" is a bare name and not a file type.
    for (const auto& [file, read] : {std::pair{"a.WAV", true}, {"b.aif", true}, {"c.mp3", false}, {"wav", false}})
        EXPECT_EQ(reels.layout().isBankFileTypeRead(file), read) << file;
    // A device that lists no file types reads any.
    EXPECT_TRUE(layoutDevice(SlotKind::file, [](Banks&) {}).layout().isBankFileTypeRead("c.mp3"));
}

TEST(DeviceLayoutTest, RangesThatCannotBeFormedAreEmpty) {
    const auto huge = layoutDevice(SlotKind::file, [](Banks& b) {
        // The end of both ranges would pass the largest 64-bit value: INT64_MAX + 10 for banks and
        // 1 + INT64_MAX for slots. Signed overflow is undefined in C++, so the layout has to
        // notice this before adding.
        b.firstBankNumber = INT64_MAX;
        b.maxBanksPerSet = 10;
        b.slotsPerBank = INT64_MAX;
    });
    const DeviceLayout layout = huge.layout();
    EXPECT_TRUE(layout.bankLayout().bankNumbers.isEmpty());
    EXPECT_TRUE(layout.bankLayout().slotNumbers.isEmpty());
    EXPECT_EQ(layout.bankNumber("5"), std::nullopt);
    EXPECT_EQ(layout.bankPath(std::nullopt, INT64_MAX), std::nullopt);
}

// No stem the layout writes may escape its folder, hide itself, or be cut
// short at a system call, whatever name a sample carries.
TEST(DeviceLayoutTest, CleanedStemsAreAlwaysPlainNames) {
    // The fixed seed repeats the same run with a given standard library, so a failure can be
    // reproduced.
    std::mt19937 random(20261219);
    const std::string asciiPool = " -_.!#$%&'()+,;=@[]^`{}~";
    // The bounds are inclusive, hence n - 1. n must be at least 1, since 0 would wrap to the
    // largest size.
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const std::vector<std::string> pieces = {"a",    "Z",  "7", ".",  " ",      "_",
                                             "\t",   "é",  "Ç", "ß",  "\u200B", "\u0301",
                                             "日",   "🎹",  "/", "\\", ":",      std::string(1, '\0'),
                                             "\x01", "..", "\n"};
    int usable = 0;
    for (int round = 0; round < 400; ++round) {
        DeviceProfile p;
        p.pool = DeviceProfile::Pool{};
        p.pool->title = "Pool";
        p.setIdentity("random", "Random", "Random");
        p.setRecognition({"R/"}, "R");
        p.names.fileStemMaxLength = static_cast<std::int64_t>(1 + pick(100));
        p.names.extraCharacters.clear();
        for (std::size_t n = pick(6); n > 0; --n) p.names.extraCharacters += asciiPool[pick(asciiPool.size())];
        p.names.leadingCharactersToStrip.clear();
        for (std::size_t n = pick(3); n > 0; --n) p.names.leadingCharactersToStrip += asciiPool[pick(asciiPool.size())];
        // Random settings may form a profile that is refused; those rounds test nothing, so they
        // are skipped and the rest counted.
        if (!p.isUsable()) continue;
        ++usable;
        const DeviceLayout layout = p.layout();
        for (int sample = 0; sample < 20; ++sample) {
            std::string name;
            for (std::size_t n = pick(12); n > 0; --n) name += pieces[pick(pieces.size())];
            const std::string stem = layout.cleanFileStem(name, "Sample");
            SCOPED_TRACE("extra \"" + p.names.extraCharacters + "\" name \"" + name + "\" stem \"" + stem + "\"");
            EXPECT_NE(stem, "");
            EXPECT_NE(stem, ".");
            EXPECT_NE(stem, "..");
            EXPECT_NE(stem.front(), '.');
            // The explicit length 2 keeps the zero byte in the search set; without it the string
            // would end at the slash.
            EXPECT_EQ(stem.find_first_of(std::string("/\0", 2)), std::string::npos);
            // Where char is signed, bytes of 128 and up are negative and would pass for control
            // characters without the cast.
            for (const char c : stem) EXPECT_FALSE(static_cast<unsigned char>(c) < 32 || c == 127);
            // The fallback "Sample" is not cut to the limit, so its 6 bytes are allowed even when
            // the limit is smaller.
            EXPECT_LE(static_cast<std::int64_t>(stem.size()), std::max<std::int64_t>(p.names.fileStemMaxLength, 6));
        }
    }
    // Guards against a run in which nearly all profiles were skipped and the checks above passed
    // for want of input.
    EXPECT_GT(usable, 300);
}

}  // namespace
}  // namespace velk
