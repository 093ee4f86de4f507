// Window states with sampler cards plugged in: folders standing for cards,
// read and kept as transient roots as a plugged card is.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "WindowStates.hpp"
#include "VelkCore/Features/Devices/Volumes/FolderVolumeSource.hpp"
#include "VelkCore/Features/Library/Library/Sidebar/SidebarSelection.hpp"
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
void plugSquidAndBlankCards(WindowStage& stage) {
    const fs::path media = velkdev::freshFolder("drive-cards");
    const fs::path squid = media / "SQUID";
    for (const char* file : {"ALM022/Bank 1/1/kick.wav", "ALM022/Bank 1/2/snare.wav", "ALM022/Set Live/Bank 3/1/pad.wav",
                             "ALM022/Pool/Loops/loop.wav"})
        writeCardFile(squid / file);
    const fs::path blank = media / "STICK";
    writeCardFile(blank / "notes.txt");
    std::vector<velk::VolumeFacts> volumes;
    for (const auto& [folder, id] : {std::pair{squid, "SQUID-1"}, std::pair{blank, "STICK-1"}}) {
        velk::VolumeFacts facts;
        facts.mountPath = folder;
        facts.name = folder.filename().string();
        facts.uuid = id;
        facts.formatDescription = "FAT32";
        facts.isRemovable = true;
        volumes.push_back(facts);
    }
    auto& drives = stage.area<velk::DevicesCoordinator>();
    drives.setVolumeSource(std::make_shared<velk::FolderVolumeSource>(std::vector<fs::path>{media}, volumes));
    drives.volumesChanged(velk::DevicesCoordinator::VolumeEvent::mounted);
}

VELKDEV_WINDOW_STATE("drive-cards-plugged", [](WindowState& state) {
    state.samples = 4;
    state.settleMs = 1500;
    state.setup = plugSquidAndBlankCards;
});

// The card's first bank chosen once the drives are in: its two samples listed.
VELKDEV_WINDOW_STATE("drive-card-bank", [](WindowState& state) {
    state.samples = 4;
    state.settleMs = 2500;
    state.setup = [](WindowStage& stage) {
        plugSquidAndBlankCards(stage);
        auto& sidebar = stage.area<velk::SidebarCoordinator>();
        stage.area<velk::DevicesCoordinator>().afterDrivesSettle([&sidebar] {
            sidebar.selectSidebar(velk::SidebarSelection{velk::UsbSelection{"SQUID-1", velk::UsbSelection::Bank{std::nullopt, 1}}});
        });
    };
});

}  // namespace
