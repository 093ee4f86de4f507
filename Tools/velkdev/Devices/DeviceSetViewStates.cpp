// The set view's named states, on cards plugged in as folders: banks of a
// Squid Salmple set, one bank, named files, sets without kits or banks, a
// selected cell and a bank being renamed; and its report under "deviceSet".
#include <nlohmann/json.hpp>

#include <QWidget>

#include <cstdint>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DriveCardFixtures.hpp"
#include "WindowReports.hpp"
#include "WindowStates.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Volumes/FolderVolumeSource.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarSelection.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Views/Devices/DeviceSetView.hpp"

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;

const velkdev::FixtureCard squidThreeBanks{
        "SQUID", "CARD-1",
        {"ALM022/Bank 1/1/kick.wav", "ALM022/Bank 1/2/snare.wav", "ALM022/Bank 1/info.txt", "ALM022/Bank 2/1/pad.wav",
         "ALM022/Bank 2/3/bell.wav", "ALM022/Bank 2/5/hat.wav", "ALM022/Bank 2/info.txt",
         "ALM022/Bank 5/8/crash.wav", "ALM022/Set Live/Bank 1/1/loop.wav"}};

// Plugs `card` in as plugFixtureCards does, its name files naming banks "Drums".
void plugSoundingCard(WindowStage& stage, const velkdev::FixtureCard& card, std::function<void()> then) {
    namespace fs = std::filesystem;
    const fs::path media = velkdev::freshFolder("set-view-cards");
    // The volume source gets the parent folder, while the facts name this child as the mount path.
    const fs::path folder = media / card.name;
    fs::create_directories(folder);
    for (const std::string& file : card.files) {
        fs::create_directories((folder / file).parent_path());
        // A .wav gets just the four bytes "RIFF", so it holds no sound to measure. Every other
        // file gets "Drums", which includes settings.txt and notes.txt. The stream is a temporary,
        // so each file is closed before the next one starts.
        std::ofstream(folder / file) << (file.ends_with(".wav") ? "RIFF" : "Drums\n");
    }
    velk::VolumeFacts facts;
    facts.mountPath = folder;
    facts.name = card.name;
    facts.uuid = card.id;
    facts.formatDescription = "FAT32";
    facts.isRemovable = true;
    // The source has to be in place before the wait for the drives below, as the card is known
    // only through it.
    stage.area<velk::AppServices>().volumes =
            std::make_shared<velk::FolderVolumeSource>(std::vector<fs::path>{media}, std::vector<velk::VolumeFacts>{facts});
    // Both lambdas can run after this function has returned, so they share the flag through a
    // pointer; a plain local would be gone by then.
    const auto plugged = std::make_shared<bool>(false);
    stage.await("the card is read", [plugged] { return *plugged; });
    // The flag goes up only after `then` has run, so the wait above also covers the selection and
    // records made there.
    stage.area<velk::DevicesCoordinator>().afterDrivesSettle([then = std::move(then), plugged] {
        then();
        *plugged = true;
    });
}

void selectPlace(WindowStage& stage, velk::UsbSelection::Area area) {
    // The card id is fixed here: a card with another id would be plugged in but not selected.
    stage.area<velk::SidebarCoordinator>().selectSidebar(
            velk::SidebarSelection{velk::UsbSelection{"CARD-1", std::move(area)}});
}

// The window states read no sound: the card's files get records of their
// own, as the library would hold them once read, in the devices state.
void standInCardRecords(WindowStage& stage, const velkdev::FixtureCard& card) {
    auto& devices = stage.area<velk::DevicesState>();
    const auto drive = devices.drive(card.id);
    if (!drive) return;
    const auto roots = stage.area<velk::DevicesCoordinator>().sampleRoots(*drive);
    if (roots.empty()) return;
    // The top folder is cut off by length, so each .wav has to lie below it. With "ALM022", seven
    // characters go and "ALM022/Bank 2/3/bell.wav" becomes "Bank 2/3/bell.wav".
    const std::string top = velk::DeviceLayout(drive->device).rootFolder();
    std::vector<velk::SampleRecord> records;
    // Numbering restarts on each call and only .wav files use a number, so the same card gets the
    // same ids both times. In squidThreeBanks kick is 900001 and bell, the fourth .wav, is 900004.
    std::int64_t id = 900'000;
    for (const std::string& file : card.files) {
        if (!file.ends_with(".wav")) continue;
        velk::SampleRecord record{};
        record.id = ++id;
        record.rootPath = roots.front();
        record.relPath = top.empty() ? file : file.substr(top.size() + 1);
        const std::string leaf = std::filesystem::path(file).stem().string();
        // The fallback keeps the name from being empty, which the write to its first character
        // below needs.
        record.name = leaf.empty() ? file : leaf;
        // The cast to unsigned char matters because toupper is undefined for negative values other
        // than EOF.
        record.name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(record.name[0])));
        record.ext = "wav";
        // The size is read before the record is added, so the lengths run 0.4, 0.7, 1.0 seconds
        // and so on, giving each cell its own.
        record.duration = 0.4 + 0.3 * static_cast<double>(records.size());
        record.status = velk::SampleStatus::ok;
        records.push_back(std::move(record));
    }
    devices.setSamples(std::move(records));
}

// `card` plugged in, the place chosen once the drives are in, then `after`
// once its records are read.
std::function<void(WindowState&)> setViewState(velkdev::FixtureCard card, velk::UsbSelection::Area area,
                                               std::function<void(WindowStage&)> after = {},
                                               std::optional<std::string> markedAs = std::nullopt) {
    // Copies are captured because the state runs long after this call's arguments are gone.
    return [=](WindowState& state) {
        state.samples = 2;
        state.setup = [=](WindowStage& stage) {
            // The mark is made before the card is plugged in, so it is already there when the
            // drives are read.
            if (markedAs) stage.area<velk::DevicesCoordinator>().markedDrives().mark(card.id, *markedAs);
            plugSoundingCard(stage, card, [&stage, card, area, after] {
                selectPlace(stage, area);
                standInCardRecords(stage, card);
                if (after) after(stage);
                // The library's reload after the card's roots came in puts
                // their own (empty) card records back and drops a selection
                // it does not list: the stand-ins and the state follow it,
                // once the window has settled after it.
                stage.await("the library reloads the card's folders", {}, [&stage, card, after] {
                    standInCardRecords(stage, card);
                    // This is the second run of `after`, so a step passed in has to give the same
                    // result when repeated.
                    if (after) after(stage);
                });
            });
        };
    };
}

// Takes the path below the device's top folder, as standInCardRecords stores it, and gives the
// first match or nothing.
std::optional<std::int64_t> recordAt(WindowStage& stage, const std::string& relPath) {
    for (const auto& record : stage.area<velk::DevicesState>().samples())
        if (record.relPath == relPath) return record.id;
    return std::nullopt;
}

using Set = velk::UsbSelection::Set;
using Bank = velk::UsbSelection::Bank;

// The chosen set has no name: banks 1, 2 and 5 lie directly under ALM022, while the loop sits
// apart in "Set Live". Bank 5 has no info.txt, so one bank without a name file is there too.
VELKDEV_WINDOW_STATE("setview-squid-3-banks", setViewState(squidThreeBanks, Set{std::nullopt}));

// Bank 2 of the unnamed set has files in cells 1, 3 and 5, which leaves gaps between them.
VELKDEV_WINDOW_STATE("setview-only-bank", setViewState(squidThreeBanks, Bank{std::nullopt, 2}));

VELKDEV_WINDOW_STATE("setview-named-files",
                     setViewState({"RADIO", "CARD-1",
                                   {"settings.txt", "00/Rain.wav", "00/Wind.wav", "00/Birds.wav", "03/Thunder.wav"}},
                                  Set{std::nullopt}));

VELKDEV_WINDOW_STATE("setview-empty-kits",
                     setViewState({"RAMPLE", "CARD-1", {"notes.txt"}}, Set{std::nullopt}, {},
                                  velk::DeviceProfile::rample().id));

// "Set Live" holds a text file but no bank folder, while the card's one sound lies outside it, in
// Bank 1.
VELKDEV_WINDOW_STATE("setview-empty-banks",
                     setViewState({"SQUID", "CARD-1", {"ALM022/Bank 1/1/kick.wav", "ALM022/Set Live/notes.txt"}},
                                  Set{"Live"}));

VELKDEV_WINDOW_STATE("card-selected-cell",
                     setViewState(squidThreeBanks, Set{std::nullopt}, [](WindowStage& stage) {
                         // Nothing is selected when the record is not there. On the repeat the id
                         // is the same, so the selection lands on the same cell.
                         if (const auto id = recordAt(stage, "Bank 2/3/bell.wav"))
                             stage.area<velk::SelectionState>().setSelectedID(*id);
                     }));

VELKDEV_WINDOW_STATE("card-renaming", setViewState(squidThreeBanks, Set{std::nullopt}, [](WindowStage& stage) {
                         stage.area<velk::DevicesState>().setRenamingUsb(
                                 velk::UsbRename{velk::UsbRename::Bank{"CARD-1", std::nullopt, 2}});
                     }));

// Optional values that are not set are written as null, so every key is there whatever the view
// shows.
velkdev::Json shownJson(const velk::DeviceSetShown& shown) {
    using velkdev::Json;
    Json cards = Json::array();
    for (const auto& card : shown.cards) {
        Json cells = Json::array();
        for (const auto& cell : card.cells)
            cells.push_back({{"slot", cell.slot}, {"name", cell.name}, {"seconds", cell.seconds}});
        cards.push_back({{"title", card.title},
                         {"name", card.name},
                         {"badge", card.badge ? Json(*card.badge) : Json(nullptr)},
                         {"cells", cells}});
    }
    Json empty = nullptr;
    if (shown.empty) empty = Json{{"title", shown.empty->first}, {"text", shown.empty->second}};
    return Json{{"title", shown.title},
                {"bank", shown.bank ? Json(*shown.bank) : Json(nullptr)},
                {"driveLine", shown.driveLine},
                {"buttons", shown.buttons},
                {"cards", cards},
                {"empty", empty}};
}

VELKDEV_WINDOW_REPORT({.name = "deviceSet",
                       .summary = "deviceSet: the set view's {title, bank, driveLine, buttons, cards [{title, name, "
                                  "badge, cells [{slot, name, seconds}]}], empty}, while it shows",
                       .order = 33,
                       .add = [](velkdev::WindowLook& look, velkdev::Json& out) {
                           auto* widget = look.window->findChild<QWidget*>(QStringLiteral("deviceSetView"));
                           const velk::DeviceSetView* view = velk::DeviceSetView::of(widget);
                           // isVisibleTo asks whether the view would show if the window did, so
                           // the report also works for a window not on screen. Otherwise the key
                           // is left out altogether.
                           if (!view || !widget->isVisibleTo(look.window)) return;
                           out["deviceSet"] = shownJson(view->shown());
                       }});

}  // namespace
