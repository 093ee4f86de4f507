// velkdev window --library DATA_DIR [--png FILE]: opens the real main window
// offscreen on a library and, once its list is shown, prints what it shows
// (and saves a picture of it).
#include <nlohmann/json.hpp>

#include <QAbstractItemModel>
#include <QApplication>
#include <QEventLoop>
#include <QPixmap>
#include <QTimer>
#include <QTreeView>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Views/LibraryTable.hpp"

namespace {

using velkdev::Json;

Json showWindow(const velkdev::Args& args) {
    const velkdev::Options options(args, {}, {"--library", "--png"});
    const std::filesystem::path folder = options.libraryFile().parent_path();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "velkdev";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);

    velk::AppModel::Options modelOptions;
    modelOptions.dataFolder = folder;
    velk::StudioApp app(std::move(modelOptions));
    std::string problem;
    bool failed = false;
    const auto failure = app.model().openFailed.connect([&](const std::string& text) {
        problem = text;
        failed = true;
    });
    app.showMainWindow();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (failed || app.model().hasLibrarySnapshot()) loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(std::chrono::seconds(60), &loop, &QEventLoop::quit);
    loop.exec();
    if (failed) throw std::runtime_error("The library could not be opened: " + problem);
    if (!app.model().hasLibrarySnapshot()) throw std::runtime_error("The library did not open within a minute.");
    // Let the window paint the list before it is looked at.
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();

    QWidget* window = app.mainWindow();
    const auto* model = qobject_cast<QTreeView*>(app.table().widget())->model();
    Json names = Json::array();
    for (int row = 0; row < std::min(model->rowCount(), 20); ++row) {
        names.push_back(model->index(row, 0).data().toString().toStdString());
    }
    if (const auto png = options.value("--png")) {
        if (!window->grab().save(QString::fromStdString(*png), "PNG")) throw std::runtime_error("Could not write " + *png);
    }
    return Json{{"title", window->windowTitle().toStdString()},
                {"width", window->width()},
                {"height", window->height()},
                {"rows", model->rowCount()},
                {"columns", app.table().visibleColumnIDs()},
                {"names", names}};
}

VELKDEV_COMMAND("window", "--library DATA_DIR [--png FILE]",
                "open the main window offscreen on a library; once the list is shown: title, size, rows, visible "
                "columns and the first 20 names",
                [](const velkdev::Args& args) { return velkdev::single([&] { return showWindow(args); }); });

}  // namespace
