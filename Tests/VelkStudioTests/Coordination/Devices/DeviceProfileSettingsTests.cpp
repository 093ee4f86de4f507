/*
 * Checks the settings of device profiles: the listed profiles and problems, the choice of a
 * profile folder, the saved example and the switches for owned devices. A test changes something
 * through a DeviceProfileSettings, waits until the drives are idle, and reads the result from a
 * new one. The file panel is answered from a list on the test platform, which also records the
 * panels and the files and folders shown. Profiles are read from temporary folders, and the
 * mounted card is switched through the shared volume source.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "TestSupport/CardVolumes.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Devices/DeviceProfileSettings.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"

using namespace velk;
using namespace velk::test;

namespace {

namespace fs = std::filesystem;

class DeviceProfileSettingsTest : public testing::Test {
protected:
    void SetUp() override {
        library.addFiles({"a.wav"});
        library.volumes = volumes;
        library.open();
        // The publish count has to be checked too: before the first look at the drives nothing may
        // be in flight yet, and the wait would end at once.
        ASSERT_TRUE(pumpUntil(library.queue, [&] { return drives().publishCount() > 0 && !drives().hasWorkInFlight(); }));
    }

    DevicesCoordinator& drives() { return area<DevicesCoordinator>(*library.model); }
    // A new object for each call, so a value that is read back has to come from the areas of the
    // model and not from something the settings object remembered.
    DeviceProfileSettings settings() {
        return DeviceProfileSettings(area<DevicesState>(*library.model), drives(), area<Preferences>(*library.model),
                                     area<AppPlatform>(*library.model));
    }
    void settle() { ASSERT_TRUE(pumpUntil(library.queue, [&] { return !drives().hasWorkInFlight(); })); }
    // The answer is queued before the panel opens, because the panel takes it from there. Choosing
    // a folder makes the drives be matched again, hence the wait.
    void chooseFolder(const fs::path& folder) {
        library.platform->folderAnswers.push_back(folder.string());
        settings().chooseFolder();
        settle();
    }

    CardBuilder squid;
    TempDir custom{"profiles"};
    // Built from `squid`, which therefore has to be declared first. No volume is mounted at the
    // start; a test that needs the card sets it.
    std::shared_ptr<FolderVolumeSource> volumes = cardVolumes(squid, {});
    ModelLibrary library;
};

}  // namespace

TEST_F(DeviceProfileSettingsTest, BuiltInProfilesOnlyThenACustomFileAndABadOne) {
    auto rows = settings().profileRows();
    ASSERT_EQ(rows.size(), DeviceProfile::builtIn().size());
    for (const auto& row : rows) EXPECT_EQ(row.origin, "Built in");
    EXPECT_TRUE(settings().problemLines().empty());
    // Only devices with per-sample settings have a switch.
    const auto owned = settings().ownedRows();
    ASSERT_EQ(owned.size(), 1u);
    EXPECT_EQ(owned[0].name, "ALM Squid Salmple");
    EXPECT_FALSE(owned[0].owned);

    std::string json = DeviceProfileFolder::exampleJSON();
    writeFile(custom / "mine.json", json);
    // A lone brace is not valid JSON, so this file has to end up as a problem line while the good
    // one beside it still loads.
    writeFile(custom / "bad.json", "{");
    chooseFolder(custom.path());
    rows = settings().profileRows();
    // One more row than the built-in ones: the example is added and the bad file gets no row.
    ASSERT_EQ(rows.size(), DeviceProfile::builtIn().size() + 1);
    EXPECT_EQ(rows.back(), (DeviceProfileSettings::ProfileRow{"Example Sampler", "Your own"}));
    const auto problems = settings().problemLines();
    ASSERT_EQ(problems.size(), 1u);
    // rfind with position 0 finds the text only at the very start, so this asks whether the line
    // begins with the file's name. The next check asks for a reason after it without fixing its
    // wording.
    EXPECT_EQ(problems[0].rfind("bad.json: ", 0), 0u) << problems[0];
    EXPECT_GT(problems[0].size(), std::string("bad.json: ").size());
}

TEST_F(DeviceProfileSettingsTest, AChosenFolderIsShownUntilTheStandardOneReturns) {
    EXPECT_EQ(settings().folderPath(), "");
    EXPECT_EQ(settings().folder(), DeviceProfileFolder::standard());
    EXPECT_FALSE(settings().showsUseStandardFolder());

    // A cancelled panel changes nothing; the panel opens in the folder.
    settings().chooseFolder();
    ASSERT_EQ(library.platform->panels.size(), 1u);
    EXPECT_EQ(library.platform->panels[0].prompt, "Choose");
    EXPECT_EQ(library.platform->panels[0].directory, DeviceProfileFolder::standard().string());
    EXPECT_TRUE(library.platform->panels[0].canCreateFolders);
    EXPECT_EQ(settings().folderPath(), "");

    writeFile(custom / "mine.json", DeviceProfileFolder::exampleJSON());
    // Taken before the choice, so that the later comparison shows a new publish caused by it.
    const auto published = drives().publishCount();
    chooseFolder(custom.path());
    EXPECT_EQ(settings().folder(), custom.path());
    EXPECT_TRUE(settings().showsUseStandardFolder());
    EXPECT_EQ(area<DevicesState>(*library.model).profiles().size(), DeviceProfile::builtIn().size() + 1);
    EXPECT_GT(drives().publishCount(), published);  // the drives were matched again

    // An empty folder path stands for the standard folder, so going back clears the path, and the
    // custom profile leaves the list again.
    settings().useStandardFolder();
    settle();
    EXPECT_EQ(settings().folderPath(), "");
    EXPECT_FALSE(settings().showsUseStandardFolder());
    EXPECT_EQ(area<DevicesState>(*library.model).profiles().size(), DeviceProfile::builtIn().size());
}

TEST_F(DeviceProfileSettingsTest, SaveExampleWritesOnceAndNeverThroughALink) {
    chooseFolder(custom.path());
    EXPECT_EQ(settings().saveExample(), "Saved Example Sampler.json. Edit it, then choose Reload.");
    ASSERT_EQ(library.platform->shownFiles.size(), 1u);
    EXPECT_EQ(library.platform->shownFiles[0], std::vector<fs::path>{custom / "Example Sampler.json"});
    // The second save finds the first one's file: it reports that and shows nothing, so the count
    // of shown files stays at 1.
    EXPECT_EQ(settings().saveExample(), "Example Sampler.json is already in that folder.");
    EXPECT_EQ(library.platform->shownFiles.size(), 1u);

    TempDir other{"linked"};
    // The link leads to a file that does not exist. std::filesystem::exists follows links and
    // would call the name free, and a plain write would then create elsewhere.json. The link
    // itself has to count as taken.
    fs::create_symlink(other / "elsewhere.json", other / "Example Sampler.json");
    chooseFolder(other.path());
    EXPECT_EQ(settings().saveExample(), "Example Sampler.json is already in that folder.");
    EXPECT_FALSE(fs::exists(other / "elsewhere.json"));

    // Shown in the file manager, made first when missing.
    chooseFolder(other / "new" / "Devices");
    // The chosen folder and its parent are both missing, so reveal() has to make the two levels
    // before showing the folder.
    settings().reveal();
    EXPECT_TRUE(fs::is_directory(other / "new" / "Devices"));
    ASSERT_FALSE(library.platform->shownFolders.empty());
    EXPECT_EQ(library.platform->shownFolders.back(), std::vector<fs::path>{other / "new" / "Devices"});
}

TEST_F(DeviceProfileSettingsTest, ConnectedFollowsTheDriveWhateverTheSwitch) {
    squid.file("ALM022/Bank 1/1/kick.wav", "RIFF");
    const VolumeFacts facts = removableCardFacts(squid, "SQUID", "SQUID-ID");
    struct Step {
        bool mounted;
        bool owned;
    };
    // The four steps cover each pairing of mounted and owned, changing one of them at a time, so a
    // row that mixed up the two values would fail.
    for (const auto& step : std::vector<Step>{{true, false}, {true, true}, {false, true}, {false, false}}) {
        volumes->setVolumes(step.mounted ? std::vector<VolumeFacts>{facts} : std::vector<VolumeFacts>{});
        // The new volumes are picked up by this refresh, and the rows are read only after it has
        // finished.
        drives().refreshUsbDrives(false);
        settle();
        settings().setOwned(DeviceProfile::squidSalmple().id, step.owned);
        const auto rows = settings().ownedRows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].connected, step.mounted);
        EXPECT_EQ(rows[0].owned, step.owned);
    }
}
