// Named states of the per-sample device settings: mixed values over three
// samples, a changed sample, a card file's own settings (read and cut off),
// and the Devices settings page with problems; and the inspector's device
// sections in velkdev window's "inspectorView".
#include <nlohmann/json.hpp>

#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DriveCardFixtures.hpp"
#include "WindowReports.hpp"
#include "WindowStates.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceRegistry.hpp"
#include "VelkCore/Features/Devices/Settings/SampleParameterTable.hpp"
#include "VelkCore/Features/Devices/Settings/SquidWavSettings.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Indexing/StoreIndexingWork.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarSelection.hpp"
#include "VelkStudio/Coordination/Devices/DeviceValueEditsCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Views/Inspector/InspectorView.hpp"
#include "VelkStudio/Views/Inspector/SeveralSamplesPanel.hpp"
#include "VelkStudio/Views/MainWindowView.hpp"
#include "VelkStudio/Views/Settings/DevicesSettingsView.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"

namespace {

namespace fs = std::filesystem;
using velkdev::WindowStage;
using velkdev::WindowState;

// Brings up the Squid's per-sample settings in the inspector, from values stored for library
// samples or from a card's WAV file, and pictures the Devices settings page by itself. The library
// states mark the device as owned, store values, select samples and open the sections last. The
// card states write the file, sync the card's roots into the store, reload the samples and wait
// until the sample is listed before selecting it. The report at the end adds the sections shown to
// the inspector's existing JSON.
const velk::DeviceProfile& squidProfile() { return velk::DeviceProfile::squidSalmple(); }

// Assigns only the keys given and leaves the rest of the sample's set as the coordinator hands it
// over, so {{"level", 60}} touches one parameter.
void storeSquidValues(WindowStage& stage, std::int64_t id, const std::map<std::string, std::int64_t>& values) {
    stage.area<velk::DeviceValueEditsCoordinator>().changeDeviceValues(
            {id}, squidProfile(), "Set", [&](velk::SampleParameterValues& set) {
                for (const auto& [key, value] : values) set.values[key] = value;
            });
}

// The result can be null, so callers check it before use.
velk::InspectorView* inspectorOf(WindowStage& stage) {
    return velk::InspectorView::of(stage.app.mainView().view(velk::ViewKinds::inspector));
}

// Opens the device sections once the inspector has drawn them.
void openSections(WindowStage& stage) {
    velk::InspectorView* view = inspectorOf(stage);
    if (!view) return;
    view->renderNow();
    view->setDeviceSectionsOpen(true);
    // The panel for several samples keeps sections of its own, which are opened one by one; the
    // cast gives null and skips this when the panel is of another type.
    if (auto* several = dynamic_cast<velk::SeveralSamples*>(&view->severalSamples()))
        for (const auto& section : several->deviceSections()) section->setOpen(true);
}

VELKDEV_WINDOW_STATE("settings-mixed", [](WindowState& state) {
    state.samples = 6;
    state.setup = [](WindowStage& stage) {
        stage.area<velk::DevicesCoordinator>().setDeviceOwned(squidProfile().id, true);
        // Pitch, loopMode and reverse are set on the first sample, level on the second and nothing
        // on the third. Each of the four keys is thus set on just one of the three selected
        // samples.
        storeSquidValues(stage, stage.sampleIDs.at(0), {{"pitch", 150}, {"loopMode", 2}, {"reverse", 1}});
        storeSquidValues(stage, stage.sampleIDs.at(1), {{"level", 60}});
        stage.area<velk::SelectionState>().setIDs(
                {stage.sampleIDs.at(0), stage.sampleIDs.at(1), stage.sampleIDs.at(2)});
        openSections(stage);
    };
});

VELKDEV_WINDOW_STATE("settings-changed", [](WindowState& state) {
    state.samples = 6;
    state.setup = [](WindowStage& stage) {
        stage.area<velk::DevicesCoordinator>().setDeviceOwned(squidProfile().id, true);
        // Two keys are set and one sample is selected, so its changed rows stand next to unchanged
        // ones.
        storeSquidValues(stage, stage.sampleIDs.at(0), {{"level", 55}, {"attack", 12}});
        stage.area<velk::FocusCoordinator>().select(stage.sampleIDs.at(0), false, false, false);
        openSections(stage);
    };
});

// A short mono PCM file, then the Squid's settings written into it.
void writeSettingsWav(const fs::path& file, const velk::SampleParameterValues& values) {
    // 400 frames of one 16-bit channel make 800 bytes, which is 0.05 seconds at 8000 Hz.
    const std::uint32_t frames = 400, dataBytes = frames * 2;
    std::string bytes = "RIFF";
    // Bytes are pushed lowest first, as RIFF wants, whatever the byte order of the machine: 800 is
    // 0x320 and goes out as 20 03 00 00.
    const auto le32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(char((v >> (8 * i)) & 0xFF));
    };
    const auto le16 = [&](std::uint16_t v) {
        bytes.push_back(char(v & 0xFF));
        bytes.push_back(char(v >> 8));
    };
    // The RIFF size leaves out its own first eight bytes: 36 bytes of header plus 800 of data give
    // 836, in a file of 844 bytes.
    le32(36 + dataBytes);
    bytes += "WAVEfmt ";
    // The format chunk is 16 bytes long: PCM, one channel, 8000 frames a second, 16000 bytes a
    // second (8000 times 2), 2 bytes a frame, 16 bits a sample. These have to agree with the frame
    // and byte counts above.
    le32(16);
    le16(1);
    le16(1);
    le32(8000);
    le32(16000);
    le16(2);
    le16(16);
    bytes += "data";
    le32(dataBytes);
    bytes.append(dataBytes, '\0');
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before the settings are written into it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    velk::SquidWavSettings::apply(values, 1, file, velk::SampleParameterSpec::squidSalmple());
}

// The card's sample named `name`, once a pass has listed it.
std::optional<std::int64_t> listedCardSample(const WindowStage& stage, const std::string& name) {
    // Being in the devices state is not enough: the library's lookup by id has to know the record
    // too. The first record that passes both is taken.
    for (const auto& record : stage.area<velk::DevicesState>().samples())
        if (record.name == name && stage.area<velk::LibraryDataCoordinator>().sampleByID()[record.id]) return record.id;
    return std::nullopt;
}

// Selects that sample in its bank once it is listed.
void selectCardSample(const WindowStage& stage, const std::string& name) {
    // The stage and name are captured by value, as both lambdas run after this call may have
    // returned.
    stage.await(
            "the card's sample " + name + " is listed", [stage, name] { return listedCardSample(stage, name).has_value(); },
            [stage, name] {
                // The drive's bank listed, so the selection stays on its sample.
                stage.area<velk::SidebarCoordinator>().selectSidebar(velk::SidebarSelection{
                        velk::UsbSelection{"SQUID-1", velk::UsbSelection::Bank{std::nullopt, 1}}});
                // The dereference relies on the wait above, which ends only when the same lookup
                // finds a sample.
                stage.area<velk::FocusCoordinator>().select(*listedCardSample(stage, name), false, false, false);
            });
}

// Both card states share these steps and differ only in whether the file is shortened after
// writing.
std::function<void(WindowState&)> cardSettingsState(bool cutOff) {
    return [cutOff](WindowState& state) {
        state.samples = 2;
        state.setup = [cutOff](WindowStage& stage) {
            velkdev::plugFixtureCards(stage, {{"SQUID", "SQUID-1", {"ALM022/Bank 1/1/kick.wav"}}}, [stage, cutOff]() mutable {
                for (const auto& drive : stage.area<velk::DevicesState>().drives()) {
                    const fs::path file = drive.drive.url / "ALM022/Bank 1/1/kick.wav";
                    // This replaces whatever the fixture put in the file, and comes before the
                    // sync below so that the listing meets the finished file.
                    writeSettingsWav(file, {{{"pitch", 150}, {"level", 30}, {"attack", 20}, {"loopMode", 1}}});
                    // The cut comes after the settings are in, so the file ends ten bytes short of
                    // what was written.
                    if (cutOff) fs::resize_file(file, fs::file_size(file) - 10);
                }
                // The card's folder listed as a pass would list it.
                velk::LibraryStore& store = *stage.area<velk::AppServices>().store;
                velk::CancelToken token;
                // The sync runs right here instead of waiting for a background pass, with a token
                // nobody cancels and a progress callback that does nothing.
                for (const velk::RootRecord& root : store.rootFolders().transientRoots())
                    velk::StoreIndexingWork::syncRoot(root, store, token, [] { return false; }, [](std::int64_t) {});
                // The reload has to follow the sync, since it is what brings the new rows from the
                // store to the library's data; the wait in selectCardSample depends on that.
                stage.area<velk::LibraryOpeningCoordinator>().reloadSamples(true);
                selectCardSample(stage, "kick");
            });
        };
    };
}

VELKDEV_WINDOW_STATE("card-settings-values", cardSettingsState(false));
VELKDEV_WINDOW_STATE("card-settings-unreadable", cardSettingsState(true));

// The Devices page alone, over a folder with a good and a bad profile file.
VELKDEV_WINDOW_STATE("devices-tab-problems", [](WindowState& state) {
    state.samples = 1;
    state.setup = [](WindowStage& stage) {
        const fs::path folder = velkdev::freshFolder("device-profiles");
        fs::create_directories(folder);
        // A lone opening brace is not valid JSON, so this file fails to parse, while mine.json
        // gets the example profile's text.
        std::ofstream(folder / "bad.json") << "{";
        std::ofstream(folder / "mine.json") << velk::DeviceProfileFolder::exampleJSON();
        // The preference has to point at the folder before the profiles are reloaded, or the
        // reload would look elsewhere.
        stage.area<velk::Preferences>().set(velk::DeviceProfileFolder::preferenceKey, folder.string());
        stage.area<velk::DevicesState>().reloadProfiles();
        stage.area<velk::DevicesCoordinator>().setDeviceOwned(squidProfile().id, true);
    };
    state.pictured = [](WindowStage& stage) -> QWidget* {
        // Opening the library reads the profiles too; this read is the last.
        stage.area<velk::DevicesState>().reloadProfiles();
        QWidget* page = velk::makeDevicesSettingsView(stage.model, nullptr);
        // The page has no parent to delete it, so closing it does.
        page->setAttribute(Qt::WA_DeleteOnClose);
        // The size is set before the page is shown, so it is first laid out at 640 by 720.
        page->resize(640, 720);
        page->show();
        return page;
    };
});

VELKDEV_WINDOW_REPORT(
        {.name = "deviceSections",
         .summary = "inspectorView.deviceSections: the inspector's device settings sections [{title, open, rows: "
                    "[{label, value, mixed, changed}]}], when one shows",
         .order = 91,
         .add = [](velkdev::WindowLook& look, velkdev::Json& out) {
             velk::InspectorView* view = velk::InspectorView::of(look.app.mainView().view(velk::ViewKinds::inspector));
             // The sections go inside an object that must already be in the output, which ties
             // this report's order to the one that writes "inspectorView". The contains check
             // comes first because indexing a missing key would add it as null.
             if (!view || !out.contains("inspectorView") || !out["inspectorView"].is_object()) return;
             // Only where a section shows, so the outputs of old never change.
             const auto shown = view->shown().deviceSections;
             if (shown.empty()) return;
             velkdev::Json sections = velkdev::Json::array();
             for (const auto& section : shown) {
                 velkdev::Json rows = velkdev::Json::array();
                 for (const auto& row : section.rows)
                     rows.push_back({{"label", row.label}, {"value", row.value}, {"mixed", row.mixed}, {"changed", row.changed}});
                 sections.push_back({{"title", section.title}, {"open", section.open}, {"rows", rows}});
             }
             out["inspectorView"]["deviceSections"] = sections;
         }});

}  // namespace
