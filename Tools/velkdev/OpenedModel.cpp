/*
 * Opens a library's application model without windows and waits in a local event loop until it is
 * usable, has failed or a minute has passed. withOpenedModel sets up the Qt application and the
 * main queue that openedModel relies on, then lends the model to a callback. fixtureApp is the
 * separate route to the application with windows: it builds the options and returns at once,
 * without waiting for the library.
 */
#include "OpenedModel.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "VelkStudio/App/QtMainQueue.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingWork.hpp"
#include "VelkStudio/Coordination/StandIns/HeadlessModel.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"

namespace velkdev {

std::shared_ptr<velk::AppModel> openedModel(const std::filesystem::path& folder, velk::MainQueue& queue) {
    velk::HeadlessModel setup;
    setup.dataFolder = folder;
    const auto model = setup.makeModel(queue);
    std::string problem;
    bool failed = false;
    // Connected before bootstrap, so a failure raised during that very call is caught too. The
    // handler writes to the two locals above, which the polling below reads.
    const auto failure = velk::area<velk::LibraryOpeningCoordinator>(*model).openFailed.connect([&](const std::string& text) {
        problem = text;
        failed = true;
    });
    velk::area<velk::LibraryOpeningCoordinator>(*model).bootstrap();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The steps edit from the main queue, which is refused while the file is checked.
        if (failed || (velk::area<velk::LibraryOpeningCoordinator>(*model).hasLibrarySnapshot() &&
                       velk::HeadlessModel::isWritable(*model)))
            loop.quit();
    });
    poll.start(5);
    // Ends the wait after a minute even if nothing was reported. The loop does not say why it
    // ended, so the checks after it tell a failure, a missing snapshot and an unfinished file
    // check apart, each with its own message.
    QTimer::singleShot(std::chrono::seconds(60), &loop, &QEventLoop::quit);
    loop.exec();
    if (failed) throw std::runtime_error("The library could not be opened: " + problem);
    if (!velk::area<velk::LibraryOpeningCoordinator>(*model).hasLibrarySnapshot()) throw std::runtime_error("The library did not open within a minute.");
    if (!velk::HeadlessModel::isWritable(*model))
        throw std::runtime_error("The library file's check did not report within a minute.");
    return model;
}

void withOpenedModel(const std::filesystem::path& folder, const std::function<void(velk::AppModel&)>& use) {
    // Set before the application is constructed, because Qt chooses its platform then.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QCoreApplication keeps references to argc and argv, so they must outlive it; static storage
    // sees to that.
    static int argc = 1;
    static char name[] = "velkdev";
    static char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    // Declared between the application and the model, so on return the model reference is released
    // first, then the queue, then the application.
    velk::QtMainQueue queue;
    const auto model = openedModel(folder, queue);
    use(*model);
}

std::unique_ptr<velk::StudioApp> fixtureApp(const std::filesystem::path& folder,
                                            const std::function<void(velk::AppModelOptions&)>& parts) {
    velk::AppModelOptions options;
    options.dataFolder = folder;
    options.indexingWork = [](velk::LibraryStore&, velk::LibraryAnalyzer&) {
        return std::shared_ptr<velk::IndexingWork>();
    };
    // Runs after the defaults are set, so the caller can replace them, the data folder and the
    // indexing work included. An empty function is skipped.
    if (parts) parts(options);
    return std::make_unique<velk::StudioApp>(std::move(options));
}

}  // namespace velkdev
