/*
 * Checks what a DeviceLayout derives from a device profile: the root folder, recognition markers,
 * the place of a path in a pool or bank, size estimates and warnings, and display paths. Most
 * tests fill a small profile, take its layout and compare plain values, while a few use built-in
 * profiles. Only the marker tests need a card and a lister, since the other answers follow from
 * the profile and the strings passed in. Expected places are built with bankAt, poolAt and the
 * empty value other.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TestSupport/CardBuilder.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"

namespace velk {
namespace {

using Location = DeviceLayout::Location;
using Pool = DeviceProfile::Pool;
using Banks = DeviceProfile::Banks;

// Builds a profile with an identity and just the parts under test. Passing nullopt means the
// device has no pool or no banks, which several tests use as the case where a question has no
// answer.
DeviceProfile placesDevice(std::optional<Pool> pool, std::optional<Banks> banks = std::nullopt) {
    DeviceProfile p;
    p.setIdentity("test-places", "Test", "Test");
    p.pool = std::move(pool);
    p.banks = std::move(banks);
    return p;
}

Pool placesPool(std::string folder) {
    Pool pool;
    pool.folder = std::move(folder);
    return pool;
}

// Slots are files here, so "1/3.wav" stands for slot 3 of bank 1.
Banks fileBanks() {
    Banks banks;
    banks.slotKind = Banks::SlotKind::file;
    banks.slotsPerBank = 8;
    banks.maxBanksPerSet = 8;
    return banks;
}

// A slot of nullopt means the path lies in the bank but names no valid slot of it.
Location bankAt(std::optional<std::string> set, std::int64_t number, std::optional<std::int64_t> slot) {
    return {Location::Bank{std::move(set), number, slot}};
}
// An empty folder list means the file lies directly in the pool.
Location poolAt(std::optional<std::string> set, std::vector<std::string> folders) {
    return {Location::Pool{std::move(set), std::move(folders)}};
}
// A default Location holds neither a bank nor a pool. It is the expected answer for paths the
// device does not use.
const Location other{};

TEST(DeviceLayoutPlacesTest, RootAppendsEachFolderOfTheProfile) {
    DeviceProfile p = placesDevice(std::nullopt);
    p.recognition.root = "Samples/Banks/";
    EXPECT_EQ(p.layout().rootURL("/media/card"), std::filesystem::path("/media/card/Samples/Banks"));
    // A root of "/" has no folder to append and leaves the volume path as it was, without a
    // trailing slash.
    p.recognition.root = "/";
    EXPECT_EQ(p.layout().rootURL("/media/card"), std::filesystem::path("/media/card"));
}

TEST(DeviceLayoutPlacesTest, MarkersByTypeFolderAndName) {
    test::CardBuilder card;
    card.file("take.wav").folder("x.WAV").folder("KITS").file("Kits2").folder("settings.txt").file(".hidden");
    // Three forms of marker are covered. "*.WAV" matches a file by its type, whatever the case. A
    // trailing slash asks for a folder, so "Kits/" finds KITS but "Kits2/" fails on the file
    // Kits2. A plain name matches either kind, which is why "settings.txt" is found although it is
    // a folder here. Hidden entries match none of them, not even by their exact name.
    const struct {
        std::string marker;
        bool matches;
    } cases[] = {
        {"*.WAV", true},    {"*.aif", false},       {"Kits/", true},      {"Kits2/", false}, {"kits2", true},
        {"settings.txt", true}, {".hidden", false}, {"*.hidden", false},  {"missing", false},
    };
    for (const auto& c : cases) {
        DeviceProfile p = placesDevice(std::nullopt);
        p.recognition.markers = {c.marker};
        SystemCardLister lister;
        EXPECT_EQ(p.layout().hasRecognitionMarker(card.volume(), lister), c.matches) << c.marker;
    }

    // The card above holds take.wav as well as the folder x.WAV, so it cannot show which of them
    // matched. With the folder alone the type marker must fail.
    test::CardBuilder folderOnly;
    folderOnly.folder("x.wav");
    DeviceProfile p = placesDevice(std::nullopt);
    p.recognition.markers = {"*.WAV"};
    SystemCardLister lister;
    EXPECT_FALSE(p.layout().hasRecognitionMarker(folderOnly.volume(), lister));
    // A profile without markers recognises no card by marker, even one full of entries.
    EXPECT_FALSE(placesDevice(std::nullopt).layout().hasRecognitionMarker(card.volume(), lister));
}

TEST(DeviceLayoutPlacesTest, AnEntryOfUnreadableKindCountsAsAFileForATypeMarker) {
    test::CardBuilder card;
    card.folder("x.wav");
    test::FaultyCardLister lister;
    // x.wav is really a folder, but its kind is reported as unknown. The marker then gives it the
    // benefit of the doubt and counts it as a file.
    lister.unreadableKinds = {card / "x.wav"};
    DeviceProfile p = placesDevice(std::nullopt);
    p.recognition.markers = {"*.wav"};
    EXPECT_TRUE(p.layout().hasRecognitionMarker(card.volume(), lister));
    // When the volume itself cannot be listed there is no entry to match, and the answer is false,
    // not an error.
    lister.failingFolders = {card.volume()};
    EXPECT_FALSE(p.layout().hasRecognitionMarker(card.volume(), lister));
}

TEST(DeviceLayoutPlacesTest, FoldersTheModuleKeepsBelongOnlyToARootPool) {
    Pool root = placesPool("");
    // "1" is also the name of a bank folder, which lets the test show that a bank path wins over
    // the ignored list when the device has banks.
    root.ignoredFolders = {"System", "1"};
    const DeviceLayout withBanks = placesDevice(root, fileBanks()).layout();
    const DeviceLayout poolOnly = placesDevice(root).layout();
    EXPECT_TRUE(withBanks.isDeviceFolder("SYSTEM"));
    EXPECT_EQ(withBanks.location("system/x.wav"), other);  // a bank path, not the pool folder "system"
    EXPECT_EQ(withBanks.location("1/3.wav"), bankAt(std::nullopt, 1, 3));
    // Without banks, folder 1 is just an ignored folder of the pool, so the same path belongs
    // nowhere.
    EXPECT_EQ(poolOnly.location("1/3.wav"), other);
    EXPECT_EQ(withBanks.location("Drums/k.wav"), poolAt(std::nullopt, {"Drums"}));

    // Once the pool has a folder of its own, the module's folders at the root are no longer inside
    // it, and the ignored list has no effect.
    Pool named = root;
    named.folder = "Pool";
    EXPECT_FALSE(placesDevice(named).layout().isDeviceFolder("System"));
    EXPECT_FALSE(placesDevice(std::nullopt).layout().isDeviceFolder("System"));
}

TEST(DeviceLayoutPlacesTest, LocationOfRelativePaths) {
    Pool perSet = placesPool("Samples");
    perSet.perSet = true;
    Pool fixed = placesPool("");
    fixed.fixedFolders = {"Kicks", "Snares"};
    const DeviceLayout perSetPool = placesDevice(perSet).layout();
    const DeviceLayout squid = DeviceProfile::squidSalmple().layout();
    const DeviceLayout fixedFolders = placesDevice(fixed).layout();
    const DeviceLayout loose = DeviceProfile::nebulae().layout();
    const DeviceLayout reels = DeviceProfile::morphagene().layout();
    const DeviceLayout nothing = placesDevice(std::nullopt).layout();
    // The last component is taken as the file and the ones before it as folders.
    // "Live/samples/Kicks/k.wav" gives set Live, then the pool folder matched without regard to
    // case, then the folders {"Kicks"}. A path that stops at the set is no place at all, while one
    // that stops at "Bank 2" is the bank without a slot. "Bank 2/9/x.wav" keeps bank 2 but drops
    // the slot, because 9 lies beyond the last one. Folders keep the spelling of the path, as
    // "kicks" shows.
    const struct {
        const DeviceLayout* layout;
        std::string path;
        Location expected;
    } cases[] = {
        {&perSetPool, "Live/samples/Kicks/k.wav", poolAt("Live", {"Kicks"})},
        {&perSetPool, "Live/samples/k.wav", poolAt("Live", {})},
        {&perSetPool, "Live/Other/k.wav", other},
        {&perSetPool, "Live", other},
        {&squid, "pool/a/b/c.wav", poolAt(std::nullopt, {"a", "b"})},
        {&squid, "Drums/c.wav", other},
        {&squid, "Bank 3/2/c.wav", bankAt(std::nullopt, 3, 2)},
        {&squid, "Set Live/Bank 2/3/x.wav", bankAt("Live", 2, 3)},
        {&squid, "Set Live", other},
        {&squid, "Bank 2", bankAt(std::nullopt, 2, std::nullopt)},
        {&squid, "Bank 2/Chan-4.wav", bankAt(std::nullopt, 2, 4)},
        {&squid, "Bank 2/9/x.wav", bankAt(std::nullopt, 2, std::nullopt)},
        {&squid, "//", other},
        {&fixedFolders, "kicks/k.wav", poolAt(std::nullopt, {"kicks"})},
        {&fixedFolders, "Kicks/sub/k.wav", other},
        {&fixedFolders, "Toms/t.wav", other},
        {&loose, "k.wav", poolAt(std::nullopt, {})},
        {&loose, "a/k.wav", other},
        {&loose, "k.txt", other},
        {&reels, "mg1.wav", bankAt(std::nullopt, 1, 1)},
        {&reels, "Reels/mg1.wav", other},
        {&nothing, "a/b.wav", other},
    };
    for (const auto& c : cases) EXPECT_EQ(c.layout->location(c.path), c.expected) << c.path;
}

TEST(DeviceLayoutPlacesTest, LoadWarningAtTheLimitAndBeyond) {
    const DeviceLayout nebulae = DeviceProfile::nebulae().layout();
    EXPECT_EQ(nebulae.poolLayout().maxTotalBytes, 75'000'000);
    // The limit itself is still allowed: 70,000,000 + 5,000,000 is exactly 75,000,000 and gives no
    // warning. One byte more does.
    EXPECT_EQ(nebulae.loadWarning(70'000'000, 5'000'000), std::nullopt);
    EXPECT_EQ(nebulae.loadWarning(70'000'000, 5'000'001),
              "Nebulae loads only the first 75 MB of audio on the stick. With these samples there is more, so the "
              "last files (in alphabetical order) will not play.");
    // This profile sets no limit, so even a huge total stays without a warning.
    EXPECT_EQ(DeviceProfile::squidSalmple().layout().loadWarning(1'000'000'000'000, 1), std::nullopt);
}

TEST(DeviceLayoutPlacesTest, AddedBytesEstimateBySourceType) {
    // Compressed sources grow when they are rewritten: 1,000 bytes of MP3 are estimated at ten
    // times the size and FLAC at twice. An MP3 copied as it is keeps its 1,000 bytes, and so do
    // aifc and wav even when rewritten.
    const struct {
        std::string extension;
        bool rewritten;
        std::int64_t expected;
    } cases[] = {{"MP3", true, 10'000}, {"MP3", false, 1'000}, {"FLAC", true, 2'000},
                 {"aifc", true, 1'000}, {"wav", true, 1'000}};
    for (const auto& c : cases)
        EXPECT_EQ(DeviceLayout::addedBytesEstimate(1'000, c.extension, c.rewritten), c.expected) << c.extension;
}

TEST(DeviceLayoutPlacesTest, PoolFactsAndDisplayPaths) {
    Pool perSet = placesPool("Samples");
    perSet.perSet = true;
    const DeviceLayout layout = placesDevice(perSet).layout();
    EXPECT_EQ(layout.poolDisplayPath("Live", {"Kicks"}), "Live/Samples/Kicks");
    // Without a set the path starts at the pool folder, with no empty component in front.
    EXPECT_EQ(layout.poolDisplayPath(std::nullopt, {"Kicks"}), "Samples/Kicks");
    // The pool of this profile is the root itself, so no pool folder is put before the names.
    EXPECT_EQ(DeviceProfile::distingSD().layout().poolDisplayPath({"Kicks", "808"}), "Kicks/808");
    EXPECT_EQ(placesDevice(std::nullopt).layout().poolLayout(), DevicePoolLayout{});
    // The result has the profile's spelling of the fixed folder, not the one that was passed in.
    EXPECT_EQ(DeviceProfile::arbhar().layout().fixedPoolFolder("1_1_SAMPLE"), "1_1_sample");
    // A depth of 0 means the pool reads loose files but no folders.
    EXPECT_EQ(DeviceProfile::nebulae().layout().maxPoolDepth(), 0);
    EXPECT_TRUE(DeviceProfile::nebulae().layout().isFileTypeRead("a.FLAC"));
    EXPECT_FALSE(DeviceProfile::nebulae().layout().isFileTypeRead("a.mp3"));
    // Set names compare without regard to case, and the unnamed set equals only itself.
    EXPECT_TRUE(DeviceLayout::sameSet(std::nullopt, std::nullopt));
    EXPECT_TRUE(DeviceLayout::sameSet("live", "Live"));
    EXPECT_FALSE(DeviceLayout::sameSet("Live", std::nullopt));
}

TEST(DeviceLayoutPlacesTest, TypedPoolPathsAreCleanNames) {
    const DeviceLayout squid = DeviceProfile::squidSalmple().layout();
    // The text is split at slashes, then each part is trimmed and cleaned. A part with nothing
    // left is dropped, so "!!/New Stuff!" becomes the single folder "New Stuff".
    EXPECT_EQ(squid.poolPath("Drums / Kicks"), (std::vector<std::string>{"Drums", "Kicks"}));
    EXPECT_EQ(squid.poolPath("///"), std::vector<std::string>{});
    EXPECT_EQ(squid.poolPath("!!/New Stuff!"), std::vector<std::string>{"New Stuff"});
}

TEST(DeviceLayoutPlacesTest, LocationInsideAPoolFolder) {
    const std::vector<std::string> kicks{"Kicks"};
    const struct {
        Location location;
        std::optional<std::string> set;
        bool inside;
    } cases[] = {
        {poolAt("Live", {"kicks", "808"}), "live", true},
        {poolAt("Live", {"kicks", "808"}), "Other", false},
        {poolAt("Live", {"kicks", "808"}), std::nullopt, false},
        {poolAt("Live", {"Kick"}), "Live", false},
        {poolAt("Live", {}), "Live", false},
        {poolAt(std::nullopt, {"KICKS"}), std::nullopt, true},
        {bankAt("Live", 1, 1), "Live", false},
        {other, std::nullopt, false},
    };
    for (const auto& c : cases) EXPECT_EQ(DeviceLayout::locationIsInPoolFolder(c.location, c.set, kicks), c.inside);
    // An empty folder list stands for the pool itself, so a file directly in it is inside. The
    // pool of a named set is still a different pool.
    EXPECT_TRUE(DeviceLayout::locationIsInPoolFolder(poolAt(std::nullopt, {}), {}));
    EXPECT_FALSE(DeviceLayout::locationIsInPoolFolder(poolAt("Live", {}), {}));
}

}  // namespace
}  // namespace velk
