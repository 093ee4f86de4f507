// Window states with sampler cards plugged in: folders standing for cards,
// read and kept as transient roots as a plugged card is.
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DriveCardFixtures.hpp"
#include "WindowStates.hpp"
#include "VelkCore/Features/Devices/Volumes/FolderVolumeSource.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarSelection.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"

namespace {

namespace fs = std::filesystem;
using velkdev::WindowStage;
using velkdev::WindowState;

void writeCardFile(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << "RIFF";
}

// A Squid Salmple card with two sets and a pool, and a blank stick beside it.
void plugSquidAndBlankCards(WindowStage& stage, std::function<void()> then = {}) {
    velkdev::plugFixtureCards(stage,
                              {{"SQUID", "SQUID-1",
                                {"ALM022/Bank 1/1/kick.wav", "ALM022/Bank 1/2/snare.wav",
                                 "ALM022/Set Live/Bank 3/1/pad.wav", "ALM022/Pool/Loops/loop.wav"}},
                               {"STICK", "STICK-1", {"notes.txt"}}},
                              std::move(then));
}

}  // namespace

void velkdev::plugFixtureCards(WindowStage& stage, const std::vector<FixtureCard>& cards, std::function<void()> then) {
    const fs::path media = freshFolder("drive-cards");
    std::vector<velk::VolumeFacts> volumes;
    for (const FixtureCard& card : cards) {
        const fs::path folder = media / card.name;
        fs::create_directories(folder);
        for (const std::string& file : card.files) writeCardFile(folder / file);
        for (const auto& [file, text] : card.texts) {
            fs::create_directories((folder / file).parent_path());
            std::ofstream(folder / file, std::ios::binary) << text;
        }
        velk::VolumeFacts facts;
        facts.mountPath = folder;
        facts.name = card.name;
        facts.uuid = card.id;
        facts.formatDescription = card.format;
        facts.isRemovable = true;
        volumes.push_back(facts);
    }
    stage.area<velk::AppServices>().volumes =
        std::make_shared<velk::FolderVolumeSource>(std::vector<fs::path>{media}, volumes);
    // The picture waits for the cards, read and handed to `then`.
    const auto plugged = std::make_shared<bool>(false);
    stage.await("the fixture cards are read", [plugged] { return *plugged; });
    stage.area<velk::DevicesCoordinator>().afterDrivesSettle([then = std::move(then), plugged] {
        if (then) then();
        *plugged = true;
    });
}

namespace {

VELKDEV_WINDOW_STATE("drive-cards-plugged", [](WindowState& state) {
    state.samples = 4;
    state.setup = [](WindowStage& stage) { plugSquidAndBlankCards(stage); };
});

// The card's first bank chosen once the drives are in: its two samples listed.
VELKDEV_WINDOW_STATE("drive-card-bank", [](WindowState& state) {
    state.samples = 4;
    state.setup = [](WindowStage& stage) {
        auto& sidebar = stage.area<velk::SidebarCoordinator>();
        plugSquidAndBlankCards(stage, [&sidebar] {
            sidebar.selectSidebar(velk::SidebarSelection{velk::UsbSelection{"SQUID-1", velk::UsbSelection::Bank{std::nullopt, 1}}});
        });
    };
});

}  // namespace
