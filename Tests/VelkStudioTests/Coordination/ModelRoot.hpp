#pragma once

// The few calls the tests make on the model's root itself, defined in one
// file, so a test includes only the areas it uses and `class AppModel;`.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velk {

class AppModel;
class AppPlatform;
class DrumMachine;
class EffectsWorkbench;
class IndexingWork;
class LibraryAnalyzer;
class LibraryStore;
class MainQueue;
class Preferences;
class SamplePlayerControls;
struct AppEnvironment;

}  // namespace velk

namespace velk::test {

// What a test gives the model it makes; each part left empty takes the
// model's own default.
struct ModelParts {
    std::optional<std::filesystem::path> dataFolder;
    std::shared_ptr<AppPlatform> platform;
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<SamplePlayerControls> player;
    std::shared_ptr<EffectsWorkbench> effects;
    std::shared_ptr<DrumMachine> drumMachine;
    std::vector<std::string> arguments;
    std::function<std::shared_ptr<IndexingWork>(LibraryStore&, LibraryAnalyzer&)> indexingWork;
    std::function<double()> now;

    // Copies the parts into the root's options (a template, so this header
    // needs no root).
    template <class Options>
    void fill(Options& options) const {
        options.dataFolder = dataFolder;
        options.platform = platform;
        options.preferences = preferences;
        options.player = player;
        options.effects = effects;
        options.drumMachine = drumMachine;
        options.arguments = arguments;
        options.indexingWork = indexingWork;
        options.now = now;
    }
};

std::shared_ptr<AppModel> makeModel(MainQueue& queue, const ModelParts& parts);

// True while a job the model holds has not returned.
bool hasRunningJobs(const AppModel& model);

// The model and its state objects, as the windows get them.
AppEnvironment environmentOf(AppModel& model);

// How often the model started the update check and the crash-report service.
int updateCheckStarts(const AppModel& model);
int crashReportStarts(const AppModel& model);

}  // namespace velk::test
