#include "ModelBenchLibrary.hpp"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/IndexingWork.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"

namespace velk::bench {

std::shared_ptr<AppModel> makeModel(
    MainQueue& queue, const std::filesystem::path& folder,
    std::function<std::shared_ptr<IndexingWork>(LibraryStore&, LibraryAnalyzer&)> indexingWork) {
    AppModel::Options options;
    options.dataFolder = folder;
    options.indexingWork = std::move(indexingWork);
    return AppModel::make(queue, options);
}

std::shared_ptr<AppModel> openModel(ManualMainQueue& queue, const std::filesystem::path& folder) {
    auto model =
        makeModel(queue, folder, [](LibraryStore&, LibraryAnalyzer&) { return std::shared_ptr<IndexingWork>(); });
    model->opening().bootstrap();
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (model->libraryData().libraryPhase().isOpening() || !model->opening().hasLibrarySnapshot()) {
        if (std::chrono::steady_clock::now() > give) throw std::runtime_error("the library did not open");
        queue.runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return model;
}

AppEnvironment environmentOf(AppModel& model) { return model.environment(); }

}  // namespace velk::bench
