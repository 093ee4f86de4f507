/*
 * Builds models over a library folder and can bring one to the point where its first list is in.
 * openModel gets its model from makeModel, starts the opening, then runs the main queue from the
 * calling thread until the library is ready or two minutes have passed.
 */
#include "ModelBenchLibrary.hpp"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingWork.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"

namespace velk::bench {

std::shared_ptr<AppModel> makeModel(
    MainQueue& queue, const std::filesystem::path& folder,
    std::function<std::shared_ptr<IndexingWork>(LibraryStore&, LibraryAnalyzer&)> indexingWork) {
    AppModelOptions options;
    options.dataFolder = folder;
    options.indexingWork = std::move(indexingWork);
    return makeAppModel(queue, options);
}

std::shared_ptr<AppModel> openModel(ManualMainQueue& queue, const std::filesystem::path& folder) {
    // The factory is set but returns null, which differs from passing no factory at all.
    auto model =
        makeModel(queue, folder, [](LibraryStore&, LibraryAnalyzer&) { return std::shared_ptr<IndexingWork>(); });
    area<LibraryOpeningCoordinator>(*model).bootstrap();
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Leaving the opening phase is not enough: the list must also be in and writable.
    while (area<LibraryDataCoordinator>(*model).libraryPhase().isOpening() || !area<LibraryOpeningCoordinator>(*model).isListedAndWritable()) {
        if (std::chrono::steady_clock::now() > give) throw std::runtime_error("the library did not open");
        // Pending queue work runs here, on the waiting thread, between two looks at the state.
        queue.runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return model;
}

AppEnvironment environmentOf(AppModel& model) { return AppEnvironment::of(model); }

}  // namespace velk::bench
