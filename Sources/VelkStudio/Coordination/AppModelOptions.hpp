#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Drums/DrumMachineCallbacks.hpp"
#include "VelkCore/Model/Product/InstalledBuild.hpp"
#include "VelkStudio/Coordination/Updates/ReleaseLookup.hpp"

namespace velk {

class AppModel;
class AppPlatform;
class AudioInput;
class DemoMachinery;
class DrumMachineControls;
class EffectsControls;
class HTTPTransport;
class IndexingWork;
class LibraryAnalyzer;
class LibraryStore;
class MainQueue;
class ModelPackSource;
class Preferences;
class SamplePlayer;
class SamplePlayerControls;
class UpdateDownloader;
class UpdateInstaller;
class VolumeSource;

// What the application model is made with (`AppModel::make`); what is left
// out gets the stand-in or the default each field names.
struct AppModelOptions {
    // The data folder holding "library.sqlite"; none: the user's.
    std::optional<std::filesystem::path> dataFolder;
    std::shared_ptr<EffectsControls> effects;
    // The desktop; none: a recording stand-in (tests, tools).
    std::shared_ptr<AppPlatform> platform;
    // The user's settings; none: settings kept in memory for this run.
    std::shared_ptr<Preferences> preferences;
    // none: recording stand-ins until playback and the sequencer exist.
    std::shared_ptr<SamplePlayerControls> player;
    // The application's choice: controls made over the services' own
    // sample player, in place of `player`.
    std::function<std::shared_ptr<SamplePlayerControls>(SamplePlayer&)> playerOver;
    // An engine there from the start (tests of the settings it is given).
    std::shared_ptr<DrumMachineControls> drumMachine;
    // Makes the drum machine on first use, over the services' own sample
    // player and the model's queue, with the reports it sends back; none: a
    // recording stand-in.
    using DrumMachineFactory = std::function<std::shared_ptr<DrumMachineControls>(
        SamplePlayer&, MainQueue&, DrumMachineCallbacks)>;
    DrumMachineFactory drumMachineOver;
    // The process arguments after the program's name; opening reads
    // "--add-folder PATH" from them.
    std::vector<std::string> arguments;
    // The background passes' work on an open library; none: the store's
    // own (scan, index, measure, classify, map). A factory that gives
    // none keeps the passes from running (tests of other concerns).
    std::function<std::shared_ptr<IndexingWork>(LibraryStore&, LibraryAnalyzer&)> indexingWork;
    // Seconds since 1970 for grabs, plays and update checks; none: the
    // system clock.
    std::function<double()> now;
    // Makes the record button's input; none: the system's microphone,
    // opened on first use.
    std::function<std::unique_ptr<AudioInput>()> microphone;
    // Seconds on a steady clock for heard checks; none: the process's own.
    std::function<double()> uptime;
    // The mounted volumes drives are listed from; none: no drive is ever
    // mounted. The application also follows the mount table (watchMounts);
    // tests and tools announce mounts to the devices coordinator themselves.
    std::shared_ptr<VolumeSource> volumes;
    bool watchMounts = false;
    // The first run's demo sounds; none: the release server's demo content.
    std::shared_ptr<DemoMachinery> demo;
    // Where model packs come from; none: the release server with the pinned keys.
    std::shared_ptr<ModelPackSource> modelPacks;
    // Where shared labels go and how; none: the contribution service over the
    // live transport. Only tests (a loopback server) and velkdev set them.
    std::optional<std::string> contributionEndpoint;
    std::shared_ptr<HTTPTransport> contributionTransport;
    // The build this copy is; none: the running one. Only a release that
    // updates itself looks for updates.
    std::optional<InstalledBuild> installedBuild;
    // Answers update checks; none: the release server's signed feed.
    ReleaseLookup releases;
    // Where the shipped change log is read; none: the resource folder.
    std::optional<std::filesystem::path> resourceFolder;
    // Where crash reports are sent; none: the crash-report service (tests: a loopback server).
    std::optional<std::string> crashReportEndpoint;
    // How an update arrives and goes into place; none: the release
    // downloader and installer over the running app folder.
    std::shared_ptr<UpdateDownloader> updateDownloader;
    std::shared_ptr<UpdateInstaller> updateInstaller;
};

// `AppModel::make` for code that makes a model and then reaches its areas
// by type (tests, drivers), so it need not parse the root's header.
std::shared_ptr<AppModel> makeAppModel(MainQueue& queue, AppModelOptions options = {});

}  // namespace velk
