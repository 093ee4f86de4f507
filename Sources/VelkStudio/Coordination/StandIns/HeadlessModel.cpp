#include "VelkStudio/Coordination/StandIns/HeadlessModel.hpp"

#include <fstream>
#include <stdexcept>

#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingDemoMachinery.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallWork.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

std::shared_ptr<AppModel> HeadlessModel::makeModel(MainQueue& queue) const {
    AppModel::Options options;
    options.dataFolder = dataFolder;
    options.platform = platform;
    options.arguments = arguments;
    options.indexingWork = indexingWork;
    options.microphone = microphone;
    options.uptime = uptime;
    options.playerOver = playerOver;
    options.volumes = volumes;
    options.effects = effects;
    options.drumMachineOver = drumMachineOver;
    options.demo = demo ? demo : std::make_shared<RecordingDemoMachinery>();
    options.modelPacks = modelPacks;
    options.contributionEndpoint = contributionEndpoint;
    options.preferences = preferences;
    options.now = now;
    options.installedBuild = installedBuild;
    options.releases = releases;
    options.resourceFolder = resourceFolder;
    options.crashReportEndpoint = crashReportEndpoint;
    options.updateDownloader = updateDownloader ? updateDownloader : offlineUpdateDownloader();
    options.updateInstaller = updateInstaller;
    return AppModel::make(queue, std::move(options));
}

bool HeadlessModel::hasOpened(const AppModel& model) {
    return !area<LibraryDataCoordinator>(const_cast<AppModel&>(model)).libraryPhase().isOpening();
}

// A failed library counts as writable, so a caller waiting for this does not wait forever on a
// library that could not open. While the phase is still opening the answer is false, whatever the
// opening coordinator says.
bool HeadlessModel::isWritable(const AppModel& model) {
    if (!hasOpened(model)) return false;
    return area<LibraryDataCoordinator>(const_cast<AppModel&>(model)).libraryPhase().isFailed() ||
           area<LibraryOpeningCoordinator>(const_cast<AppModel&>(model)).writesAdmitted();
}

std::int64_t addStandInFiles(const std::filesystem::path& dataFolder, const std::vector<std::string>& relPaths) {
    const auto root = dataFolder / "Sounds";
    std::vector<ScannedFile> files;
    // Raised before each use: the first file is recorded with 1700000001, the second with
    // 1700000002, so no two files in one call share a time.
    double mtime = 1'700'000'000.0;
    for (const auto& path : relPaths) {
        std::filesystem::create_directories((root / path).parent_path());
        std::ofstream out(root / path, std::ios::binary | std::ios::trunc);
        out << "RIFF";
        if (!out) throw std::runtime_error("Could not write " + quotedPath(root / path) + ".");
        // The size 4 is the length of the "RIFF" written above; change both together, or the
        // record no longer matches the file on disk.
        files.push_back(ScannedFile{path, 4, mtime += 1, {}});
    }
    LibraryStore store(dataFolder / "library.sqlite");
    const auto rootID = store.rootFolders().addRoot(root.native(), false, VolumeLocator::live()).id;
    store.folderSync().sync(rootID, files, [] { return false; }, VolumeLocator::live());
    return rootID;
}

}  // namespace velk
