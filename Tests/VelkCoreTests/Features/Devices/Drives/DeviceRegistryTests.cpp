/*
 * Checks how a folder of JSON profiles becomes a DeviceRegistry, with the built-ins first and the
 * accepted files after them. A file that is refused does not stop the load: it leaves a Problem
 * holding its name and one sentence, while entries that are no candidates are passed over
 * silently. Further tests cover which folder is in use, the example profile written into it, and
 * how DeviceSendError values compare.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceRegistry.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using RegistryJson = nlohmann::json;

// The remaining fields come from the squid profile, cues included, so the result is valid as long
// as the id is well formed.
DeviceProfile registryProfile(const std::string& id) {
    DeviceProfile profile = DeviceProfile::squidSalmple();
    profile.setIdentity(id, "Custom " + id, "Custom");
    profile.setRecognition({"CUSTOM/"}, "CUSTOM");
    return profile;
}

// Walks the profiles to keep their load order, which customIDs cannot show because it is a set
// sorted by id.
std::vector<std::string> registryCustomIDs(const DeviceRegistry& registry) {
    std::vector<std::string> ids;
    for (const DeviceProfile& profile : registry.profiles)
        if (registry.isCustom(profile)) ids.push_back(profile.id);
    return ids;
}


TEST(DeviceRegistryTest, NoFolderGivesTheBuiltInsAlone) {
    test::TempDir dir("registry");
    // No path at all and a path that does not exist have to behave alike, giving the built-ins and
    // no problem.
    for (const std::optional<fs::path>& folder : {std::optional<fs::path>(), std::optional<fs::path>(dir / "none")}) {
        const DeviceRegistry registry = DeviceRegistry::load(folder);
        EXPECT_EQ(registry, DeviceRegistry::builtInOnly());
        EXPECT_EQ(registry.profiles, DeviceProfile::builtIn());
        EXPECT_TRUE(registry.customIDs.empty());
        EXPECT_TRUE(registry.problems.empty());
    }
    for (const DeviceProfile& profile : DeviceProfile::builtIn()) EXPECT_FALSE(DeviceRegistry::builtInOnly().isCustom(profile));
}

TEST(DeviceRegistryTest, OnlyVisibleJsonFilesInFileBrowserOrder) {
    test::TempDir dir("registry");
    test::writeFile(dir / "b.json", registryProfile("b-device").toJson());
    // The extension is matched without regard to case.
    test::writeFile(dir / "A.JSON", registryProfile("a-device").toJson());
    test::writeFile(dir / "notes.txt", "not a profile");
    // This content would be refused if it were read, so the empty problem list below proves that
    // the file is skipped. The text file serves the same end.
    test::writeFile(dir / ".hidden.json", "{");
    fs::create_directories(dir / "x.json");
    test::writeFile(dir / "10 x.json", registryProfile("ten").toJson());
    test::writeFile(dir / "9 x.json", registryProfile("nine").toJson());
    const DeviceRegistry registry = DeviceRegistry::load(dir.path());
    // Numbers in names sort by value, so "9 x" precedes "10 x"; plain byte order would put ten
    // first.
    EXPECT_EQ(registryCustomIDs(registry), (std::vector<std::string>{"nine", "ten", "a-device", "b-device"}));
    EXPECT_EQ(registry.customIDs, (std::set<std::string>{"nine", "ten", "a-device", "b-device"}));
    EXPECT_TRUE(registry.problems.empty());
    EXPECT_EQ(registry.profiles.size(), DeviceProfile::builtIn().size() + 4);
}

TEST(DeviceRegistryTest, FifosAndLinksToDevicesAreSkippedWithoutWaiting) {
    test::TempDir dir("registry");
    // Opening a FIFO for reading normally waits for a writer. None ever comes here, so a loader
    // that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo((dir / "f.json").c_str(), 0600), 0);
    // Reading /dev/zero never reaches an end, so the kind of the link's target has to be checked
    // before its content is read.
    fs::create_symlink("/dev/zero", dir / "z.json");
    fs::create_symlink(dir / "missing.json", dir / "dangling.json");
    const DeviceRegistry registry = DeviceRegistry::load(dir.path());
    EXPECT_TRUE(registry.problems.empty());
    EXPECT_TRUE(registry.customIDs.empty());
}

TEST(DeviceRegistryTest, SizeLimit) {
    test::TempDir dir("registry");
    std::string exact = registryProfile("exact").toJson();
    // Spaces after the closing brace are legal JSON, so the file can be padded to exactly the
    // limit and still parse. One more space puts the second file over it.
    exact.resize(std::size_t(DeviceRegistry::maxFileBytes), ' ');
    test::writeFile(dir / "exact.json", exact);
    test::writeFile(dir / "over.json", exact + " ");
    const DeviceRegistry registry = DeviceRegistry::load(dir.path());
    EXPECT_EQ(registryCustomIDs(registry), std::vector<std::string>{"exact"});
    EXPECT_EQ(registry.problems, (std::vector<DeviceRegistry::Problem>{
                                     {"over.json", "The file is larger than 64 KB, which no device description needs."}}));
}

TEST(DeviceRegistryTest, EachRefusedFileGivesItsSentence) {
    test::TempDir dir("registry");
    RegistryJson missing = RegistryJson::parse(registryProfile("m").toJson());
    missing["banks"].erase("slotsPerBank");
    RegistryJson wrongKind = RegistryJson::parse(registryProfile("w").toJson());
    wrongKind["banks"]["slotsPerBank"] = "eight";
    DeviceProfile broken = registryProfile("Broken ID");
    broken.name = "";
    broken.shortName = "";
    // Guards the expected text for file 4: the first of three problems is quoted and the other two
    // become "(and 2 more)".
    ASSERT_EQ(broken.problems().size(), 3u);
    const std::string full = registryProfile("t").toJson();

    test::writeFile(dir / "1 missing.json", missing.dump());
    test::writeFile(dir / "2 wrong.json", wrongKind.dump());
    test::writeFile(dir / "3 truncated.json", full.substr(0, full.size() / 2));
    test::writeFile(dir / "4 broken.json", broken.toJson());
    // A custom file cannot replace a built-in by reusing its id.
    test::writeFile(dir / "5 taken.json", registryProfile("alm-squid-salmple").toJson());
    test::writeFile(dir / "6 first.json", registryProfile("twice").toJson());
    // Files load in name order, so file 6 keeps the id and this one is refused, though its content
    // is the same.
    test::writeFile(dir / "7 second.json", registryProfile("twice").toJson());

    const std::vector<DeviceRegistry::Problem> expected{
        {"1 missing.json", "The field “banks.slotsPerBank” is missing."},
        {"2 wrong.json", "The field “banks.slotsPerBank” has the wrong kind of value."},
        {"3 truncated.json", "The file is not valid JSON."},
        {"4 broken.json", broken.problems().front() + " (and 2 more)"},
        {"5 taken.json", "Another device already uses the id “alm-squid-salmple”."},
        {"7 second.json", "Another device already uses the id “twice”."},
    };
    const DeviceRegistry registry = DeviceRegistry::load(dir.path());
    EXPECT_EQ(registry.problems, expected);
    // Five of the seven files fall away without costing the valid one its place.
    EXPECT_EQ(registryCustomIDs(registry), std::vector<std::string>{"twice"});
    EXPECT_EQ(registry.profiles.back().name, "Custom twice");
}

TEST(DeviceRegistryTest, JoinableProfilesKeepRegistryOrder) {
    DeviceProfile withCues = registryProfile("cued");
    DeviceProfile without = registryProfile("plain");
    without.cues.reset();
    // The profile without cues goes in first, so its absence from the result must come from
    // filtering and not from its position.
    const DeviceRegistry registry(DeviceProfile::builtIn(), {without, withCues}, {});
    std::vector<std::string> expected;
    for (const DeviceProfile& profile : DeviceProfile::builtIn())
        if (profile.cues) expected.push_back(profile.id);
    expected.push_back("cued");
    std::vector<std::string> joinable;
    for (const DeviceProfile& profile : registry.joinableProfiles()) joinable.push_back(profile.id);
    EXPECT_EQ(joinable, expected);
}

TEST(DeviceRegistryTest, FolderInUse) {
    test::TempDir data("data");
    test::ScopedEnv env("TESSMERE_DATA_DIR", data.path().c_str());
    EXPECT_EQ(DeviceProfileFolder::standard(), data / "Devices");
    InMemoryPreferences preferences;
    EXPECT_EQ(DeviceProfileFolder::current(preferences), data / "Devices");
    // An empty string counts as no choice and falls back to the standard folder.
    preferences.set(DeviceProfileFolder::preferenceKey, std::string());
    EXPECT_EQ(DeviceProfileFolder::current(preferences), data / "Devices");
    preferences.set(DeviceProfileFolder::preferenceKey, std::string("/srv/profiles"));
    // A set path is returned as given; the test never creates that folder.
    EXPECT_EQ(DeviceProfileFolder::current(preferences), fs::path("/srv/profiles"));
}

TEST(DeviceRegistryTest, ExampleIsWrittenOnceIntoAFolderItMakes) {
    test::TempDir dir("registry");
    // Neither level exists yet, so writeExample has to create both.
    const fs::path folder = dir / "new" / "Devices";
    const fs::path written = DeviceProfileFolder::writeExample(folder);
    EXPECT_EQ(written, folder / "Example Sampler.json");
    // Read now, because the next step overwrites the file to prove that a second call leaves
    // existing content alone.
    const std::string bytes = test::readFile(written);

    test::writeFile(written, "kept");
    try {
        DeviceProfileFolder::writeExample(folder);
        // Reached only if the second call does not throw.
        ADD_FAILURE() << "wrote over the example";
    } catch (const DeviceSendError& error) {
        EXPECT_EQ(error, DeviceSendError::failed("Example Sampler.json is already in that folder."));
        EXPECT_STREQ(error.what(), "Example Sampler.json is already in that folder.");
    }
    EXPECT_EQ(test::readFile(written), "kept");

    DeviceProfile example = DeviceProfile::fromJson(bytes);
    EXPECT_EQ(example.id, "example-sampler");
    EXPECT_EQ(example.name, "Example Sampler");
    EXPECT_EQ(example.shortName, "Example");
    EXPECT_EQ(example.recognition.markers, std::vector<std::string>{"EXAMPLE/"});
    EXPECT_EQ(example.recognition.root, "EXAMPLE");
    const DeviceProfile& squid = DeviceProfile::squidSalmple();
    // With the squid's identity and recognition put back, equality shows that the example differs
    // from the built-in in those fields alone.
    example.setIdentity(squid.id, squid.name, squid.shortName);
    example.setRecognition(squid.recognition.markers, squid.recognition.root);
    EXPECT_EQ(example, squid);
    // Sorted keys at every level: nlohmann's std::map order is the sorted one.
    EXPECT_EQ(RegistryJson::parse(bytes).dump(2), bytes);
}

TEST(DeviceSendErrorTest, CasesCompareByCaseAndPayload) {
    using Case = DeviceSendError::Case;
    EXPECT_EQ(DeviceSendError::invalid("The USB stick is not available.").which(), Case::invalid);
    EXPECT_STREQ(DeviceSendError::invalid("The USB stick is not available.").what(), "The USB stick is not available.");
    // The same sentence under another case is a different error, so comparing messages is not
    // enough.
    EXPECT_FALSE(DeviceSendError::invalid("A.") == DeviceSendError::failed("A."));
    EXPECT_FALSE(DeviceSendError::exists("Bank 1") == DeviceSendError::bankExists("Bank 1"));
    // The two cases share one text. Code that must tell them apart has to use which() or ==, not
    // what().
    EXPECT_STREQ(DeviceSendError::exists("Bank 1").what(), DeviceSendError::bankExists("Bank 1").what());
    // The number is part of the comparison as well as the name.
    EXPECT_FALSE(DeviceSendError::folderFull("A", 1) == DeviceSendError::folderFull("A", 2));
    // Sizes are cut to whole units of 1024 bytes: 5000 is 4.88 and shows as 4, the same as 4096.
    // The text can therefore show equal figures although the space is too small.
    EXPECT_STREQ(DeviceSendError::notEnoughSpace(5000, 4096).what(),
                 "Not enough space on the stick (4 KB needed, 4 KB free).");
    EXPECT_EQ(DeviceSendError::notEnoughSpace(5000, 4096), DeviceSendError::notEnoughSpace(5000, 4096));
}

}  // namespace
}  // namespace velk
