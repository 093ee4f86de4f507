// Pairing three mounted cards with the built-in profiles plus 50 custom
// marker profiles, beside one listing of each card's top level.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceRegistry.hpp"

namespace {

namespace fs = std::filesystem;

// The names of the listing counters below contain the totals: 50 marker profiles beside 12
// built-in ones make 62. Changing this number means renaming the counter too.
constexpr int markerProfiles = 50;

// Makes the parent folders first, so driveCards can name a file at any depth without preparing the
// tree.
void makeDriveCardFile(const fs::path& path) {
    fs::create_directories(path.parent_path());
    velk::test::writeFile(path, "RIFF");
}

// A Squid card with banks, a Morphagene card of reels and an Octatrack card
// of sets; each also holds ordinary clutter at its top.
std::vector<velk::UsbDrive> driveCards() {
    // The three cards are sibling folders under one root, and each folder's own name later serves
    // as the drive's name.
    const fs::path root = velk::bench::runFolder() / "drive-cards";
    const fs::path squid = root / "SQUID", reels = root / "REELS", sets = root / "SETS";
    for (int bank = 1; bank <= 20; ++bank) makeDriveCardFile(squid / "ALM022" / ("Bank " + std::to_string(bank)) / "1" / "a.wav");
    for (int reel = 1; reel <= 9; ++reel) makeDriveCardFile(reels / ("mg" + std::to_string(reel) + ".wav"));
    for (int set = 1; set <= 4; ++set) makeDriveCardFile(sets / ("Set" + std::to_string(set)) / "AUDIO" / "a.wav");
    std::vector<velk::UsbDrive> drives;
    for (const fs::path& card : {squid, reels, sets}) {
        // Twenty text files at the top of each card make its top-level listing longer than the
        // folders and reels alone would.
        for (int i = 0; i < 20; ++i) makeDriveCardFile(card / ("notes " + std::to_string(i) + ".txt"));
        drives.push_back(velk::UsbDrive{card, card.filename().string(), "FAT32", std::nullopt, std::nullopt, false,
                                        std::nullopt});
    }
    return drives;
}

// Each custom profile is a copy of the Squid one with its own identity and its own marker, from
// "MARK0/" to "MARK49/". driveCards makes no folder of such a name, so the markers add matching
// work without a card that fits them.
velk::DeviceRegistry withMarkerProfiles() {
    std::vector<velk::DeviceProfile> custom;
    for (int i = 0; i < markerProfiles; ++i) {
        velk::DeviceProfile profile = velk::DeviceProfile::squidSalmple();
        profile.setIdentity("marker-" + std::to_string(i), "Marker " + std::to_string(i), "Marker");
        profile.setRecognition({"MARK" + std::to_string(i) + "/"}, "");
        custom.push_back(std::move(profile));
    }
    return velk::DeviceRegistry(velk::DeviceProfile::builtIn(), custom, {});
}

void BM_DeviceDrivesThreeCards(benchmark::State& state) {
    const std::vector<velk::UsbDrive> drives = driveCards();
    // Built before the timing starts, so copying and registering the 50 profiles is not part of
    // the match figure.
    const velk::DeviceRegistry large = withMarkerProfiles();
    const velk::MarkedDrives marked;
    std::size_t paired = 0;
    std::int64_t listings = 0;
    const double match = velk::bench::bestIterationSeconds(state, [&] {
        // Made anew inside the timed part, so that each match has to list the cards itself and the
        // count is that of a single match.
        velk::SystemCardLister lister;
        paired = large.deviceDrives(drives, marked, lister).size();
        listings = lister.listings();
        benchmark::DoNotOptimize(paired);
    });
    // An untimed match with the built-in profiles alone. Its result is dropped; it runs for the
    // lister's count, which shows beside the large registry's count what the 50 extra profiles
    // cost in listings.
    velk::SystemCardLister builtInLister;
    velk::DeviceRegistry::builtInOnly().deviceDrives(drives, marked, builtInLister);
    // The reference lists each drive's top once, three listings a run, again with a new lister
    // every time.
    const double top = velk::bench::bestSeconds(
        [&] {
            velk::SystemCardLister lister;
            for (const velk::UsbDrive& drive : drives) benchmark::DoNotOptimize(lister.list(drive.url, false));
        },
        20);
    // Every card must find a device, otherwise the time would be that of an incomplete match.
    if (paired != drives.size()) state.SkipWithError("a card was not paired");
    state.counters["match_us"] = match * 1e6;
    state.counters["top_listings_us"] = top * 1e6;
    state.counters["ratio_to_top_listings"] = match / top;
    state.counters["listings_62_profiles"] = static_cast<double>(listings);
    state.counters["listings_12_profiles"] = static_cast<double>(builtInLister.listings());
}
BENCHMARK(BM_DeviceDrivesThreeCards)->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace
