#pragma once

// The application model without a window, made the one way both the
// developer driver and the coordination tests make it, so what the driver
// shows and what the tests check cannot drift apart.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingAppPlatform.hpp"

namespace velk {

class AppModel;
class AudioInput;
class DemoMachinery;
class EffectsControls;
class IndexingWork;
class LibraryAnalyzer;
class LibraryStore;
class MainQueue;
class Preferences;
class SamplePlayer;
class SamplePlayerControls;
class VolumeSource;

struct HeadlessModel {
    // The data folder holding "library.sqlite".
    std::filesystem::path dataFolder;
    // The process arguments, as "--add-folder PATH".
    std::vector<std::string> arguments;
    // Answers the panels and alerts as told, and keeps what was shown.
    std::shared_ptr<RecordingAppPlatform> platform = std::make_shared<RecordingAppPlatform>();
    // The background passes' work; empty: the real passes. A factory that
    // gives none keeps the passes from running.
    std::function<std::shared_ptr<IndexingWork>(LibraryStore&, LibraryAnalyzer&)> indexingWork;
    // The record button's input; empty: the system's microphone.
    std::function<std::unique_ptr<AudioInput>()> microphone;
    // Seconds on a steady clock for heard checks; empty: the process's own.
    std::function<double()> uptime;
    // Controls over the services' own player; empty: a recording stand-in.
    std::function<std::shared_ptr<SamplePlayerControls>(SamplePlayer&)> playerOver;
    // The mounted volumes; none: no drive is ever mounted. Folders standing
    // for cards (FolderVolumeSource) let a test or the driver plug cards in.
    std::shared_ptr<VolumeSource> volumes;
    // The effects drawer; none: a recording stand-in.
    std::shared_ptr<EffectsControls> effects;
    // Makes the drum machine on first use; empty: a recording stand-in.
    AppModelOptions::DrumMachineFactory drumMachineOver;
    // The first run's demo sounds; none: a recording stand-in (no download).
    std::shared_ptr<DemoMachinery> demo;
    // Where model packs come from; none: the release server with the pinned keys.
    std::shared_ptr<ModelPackSource> modelPacks;
    // Where shared labels go; none: the contribution service. Set only by
    // tests (a loopback server) and velkdev's --share-labels.
    std::optional<std::string> contributionEndpoint;
    // The user's settings, shared by the models of one "run after run";
    // none: settings of this model's own, kept in memory.
    std::shared_ptr<Preferences> preferences;
    // Seconds since 1970; empty: the system clock.
    std::function<double()> now;
    // The build the model takes itself for, where update checks ask the
    // feed, and where the change log lies; none: the program's own.
    std::optional<InstalledBuild> installedBuild;
    ReleaseLookup releases;
    std::optional<std::filesystem::path> resourceFolder;
    // Where crash reports are sent; none: the crash-report service.
    std::optional<std::string> crashReportEndpoint;
    // How an update arrives and goes into place; none: no download ever
    // succeeds (offlineUpdateDownloader) and the live installer.
    std::shared_ptr<UpdateDownloader> updateDownloader;
    std::shared_ptr<UpdateInstaller> updateInstaller;

    std::shared_ptr<AppModel> makeModel(MainQueue& queue) const;

    // The opening has ended: the first list is in, or the library failed.
    static bool hasOpened(const AppModel& model);
    // It has opened and the library file's check has reported (or no library
    // opened): the window's own writes are no longer refused.
    static bool isWritable(const AppModel& model);
};

// Writes a four-byte stand-in file for each relative path below the folder
// "Sounds" of `dataFolder`, adds that folder to the library there (made when
// new) and records the files as a scan finds them; nothing reads them.
// Returns the folder's id.
std::int64_t addStandInFiles(const std::filesystem::path& dataFolder, const std::vector<std::string>& relPaths);

}  // namespace velk
