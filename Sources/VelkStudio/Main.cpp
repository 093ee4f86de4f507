// The tessmere program: the window "Tessmere" on the user's library.
#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "VelkCore/Features/App/Diagnostics/CrashCapture.hpp"
#include "VelkCore/Features/Devices/Volumes/LinuxVolumeSource.hpp"
#include "VelkCore/Features/Music/Playback/AudioOutput.hpp"
#include "VelkCore/Features/Updates/Relaunch.hpp"
#include "VelkCore/Features/Updates/ReleaseBackups.hpp"
#include "VelkCore/Features/Updates/ReleaseInstaller.hpp"
#include "VelkCore/Model/Product/InstalledBuild.hpp"
#include "VelkCore/Support/Concurrency/LeavableRun.hpp"
#include "VelkCore/Support/Files/FolderError.hpp"
#include "VelkCore/Support/Files/LibraryLocation.hpp"
#include "VelkCore/Support/Files/Locks/LibraryLock.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/App/CommandLine.hpp"
#include "VelkStudio/App/EventLoopStalls.hpp"
#include "VelkStudio/App/QtMainQueue.hpp"
#include "VelkStudio/App/QuitSignals.hpp"
#include "VelkStudio/App/ReadyCheck.hpp"
#include "VelkStudio/App/RunningCopy.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/App/ThreadsAhead.hpp"
#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Composition/PreferencesMigration.hpp"
#include "VelkStudio/Coordination/Drums/LiveDrumMachine.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"

namespace {

// Crashes and hangs leave their reports in the data folder for the next start.
std::optional<std::filesystem::path> captureCrashes() {
    try {
        const auto incoming = velk::CrashCapture::incomingFolder(velk::LibraryLocation::dataFolder());
        if (velk::CrashCapture::install(incoming)) return incoming;
    } catch (const velk::FolderError& error) {
        velk::Log::goingPast(velk::Log::crashReports(), "No data folder, so crashes are not captured this run", error);
    }
    return std::nullopt;
}

constexpr std::chrono::milliseconds settingsQuietTime{500};
// How long a second start waits for the copy that holds the library, which
// may itself be starting, to answer.
constexpr std::chrono::milliseconds raisePatience{5000};

// The window on the library, with what it needs around it; all of it closed
// when it returns.
int openWindow(int argc, char** argv, std::vector<std::string> arguments, std::optional<int> quitWhenListed);

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Answered on the terminal: no window, no library, no data folder.
    if (const auto answer = velk::CommandLine::answer(arguments)) {
        std::fputs(answer->text.c_str(), stdout);
        return answer->status;
    }
    // Said in a sentence here, before the crash capture makes the data
    // folder; Qt itself would abort with its platform plugin's message.
    if (const auto sentence = velk::CommandLine::noDisplay(arguments, [](const char* name) {
            const char* value = std::getenv(name);
            return value ? std::optional<std::string>(value) : std::nullopt;
        })) {
        std::fprintf(stderr, "%s\n", sentence->c_str());
        return 1;
    }
    // Started again after a restore: nothing opens while the old process lives.
    if (const auto previous = velk::Relaunch::waitArgument(arguments)) {
        const auto watch = velk::Relaunch::ExitWatch::live(*previous);
        if (!velk::Relaunch::waitForExit(*watch)) return 0;
        arguments = velk::Relaunch::withoutWaitArgument(std::move(arguments));
    }
    std::optional<int> quitWhenListed;
    try {
        quitWhenListed = velk::ReadyCheck::take(arguments);
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "tessmere: %s\n", error.what());
        return 2;
    }
    QApplication application(argc, argv);
    const int status = openWindow(argc, argv, std::move(arguments), quitWhenListed);
    // A model's background run left inside a step that cannot be stopped
    // does not hold the process: it ends here, before Qt closes its display
    // (a library that lets go waits for the module's opening too).
    velk::ProcessEnd::finish(status);
    // The window, the library and the files are closed and nothing of the
    // program runs: nothing is left for the exit's destructors to do.
    velk::ProcessEnd::endNow(status);
}

namespace {

int openWindow(int argc, char** argv, std::vector<std::string> arguments, std::optional<int> quitWhenListed) {
    // Qt has taken its own options (-platform, -style, ...) out of argv; one
    // left that is not the program's is named, and nothing opens, as a
    // terminal program does.
    {
        std::vector<std::string> left = velk::Relaunch::withoutWaitArgument({argv + 1, argv + argc});
        velk::ReadyCheck::take(left);  // checked above
        if (const auto sentence = velk::CommandLine::unknownArguments(left)) {
            std::fprintf(stderr, "%s\n", sentence->c_str());
            return 2;
        }
    }
    const auto incoming = captureCrashes();
    // Copies an update replaced stay until the process that ran them ends.
    if (velk::InstalledBuild::current().updatesItself())
        velk::ReleaseBackups::removeFinished(velk::ReleaseInstaller::applicationsDirectory());

    QApplication::setApplicationName(QStringLiteral("Tessmere"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tessmere"));
    QApplication::setDesktopFileName(QStringLiteral("tessmere"));

    velk::QuitSignals::install();
    velk::EventLoopStalls::logIfAsked();

    // One library, one process: two copies on one database and one plug-in
    // host setup ran into each other. Held until the process ends.
    std::optional<velk::LibraryLock> libraryLock;
    std::optional<std::filesystem::path> raiseSocket;
    try {
        const std::filesystem::path dataFolder = velk::LibraryLocation::dataFolder();
        long holder = 0;
        libraryLock = velk::LibraryLock::acquire(dataFolder, &holder);
        raiseSocket = velk::RunningCopy::socketPath(dataFolder);
        if (!libraryLock) {
            // The copy that holds the library shows its window instead; one
            // that does not answer (hung, or of a build without the socket)
            // is named as before.
            if (velk::RunningCopy::askToRaise(*raiseSocket, raisePatience)) {
                std::printf("%s\n", velk::RunningCopy::broughtForward().c_str());
                return 0;
            }
            const std::string sentence = velk::LibraryLock::openElsewhere(holder);
            std::fprintf(stderr, "%s\n", sentence.c_str());
            QMessageBox::information(nullptr, QStringLiteral("Tessmere"), QString::fromStdString(sentence));
            return 1;
        }
    } catch (const velk::FolderError&) {
        // No data folder: the library cannot open either, and says so itself.
    }

    velk::AppModelOptions options;
    options.playerOver = [](velk::SamplePlayer& player) { return std::make_shared<velk::LiveSamplePlayer>(player); };
    options.drumMachineOver = [](velk::SamplePlayer& player, velk::MainQueue& queue,
                                 velk::DrumMachineCallbacks callbacks) {
        return std::make_shared<velk::LiveDrumMachine>(player, queue, std::move(callbacks));
    };
    // "--add-folder PATH" adds a folder when the library opens.
    options.arguments = std::move(arguments);
    // The machine's own volumes, followed as they mount and go.
    options.volumes = std::make_shared<velk::LinuxVolumeSource>();
    options.watchMounts = true;
    std::shared_ptr<velk::JSONFilePreferences> settingsFile;
    try {
        auto preferences = std::make_shared<velk::JSONFilePreferences>(velk::JSONFilePreferences::defaultURL());
        velk::PreferencesMigration::run(*preferences, velk::ProductIdentity::predecessors(),
                                        velk::PreferencesMigration::earlierSettings);
        settingsFile = preferences;
        options.preferences = std::move(preferences);
    } catch (const std::exception& error) {
        // The program's start: the settings file and the migration from the
        // older products' files read and write through the standard library.
        // Without a home folder there are no settings to take over; the
        // model keeps them in memory for this run.
        velk::Log::goingPast(velk::Log::storage(), "The settings file could not be opened; settings stay in memory",
                             error);
    }

    // Before the library opens: a model may start loading as soon as it does.
    velk::ThreadsAhead::start();
    velk::StudioApp app(std::move(options));
    // Later starts on this library bring this window forward.
    std::optional<velk::RunningCopy::RaiseListener> raiseListener;
    if (libraryLock && raiseSocket)
        raiseListener.emplace(*raiseSocket, [&app] {
            QWidget* window = app.mainWindow();
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            app.showMainWindow();
            // A sheet stays above the window it belongs to.
            if (QWidget* sheet = QApplication::activeModalWidget()) sheet->raise();
        });
    if (raiseListener && !raiseListener->isListening())
        std::fprintf(stderr, "%s\n", raiseListener->error().c_str());
    velk::QtMainQueue watchedQueue;
    std::optional<velk::HangWatchdog> watchdog;
    if (incoming) watchdog.emplace(watchedQueue, *incoming);
    // A slider drag changes the volume many times a second; the settings
    // file is written once the changes stop, and whatever waits at quit.
    if (settingsFile) settingsFile->writeBehind(watchedQueue, settingsQuietTime);
    // Opening the sound system takes a moment; started on its own thread
    // once the window has drawn, so the first play does not wait for it and
    // the first frame does not share the processor with it.
    app.afterFirstStartUp([] { velk::warmUpPortAudio(); });
    app.showMainWindow();
    if (quitWhenListed) velk::ReadyCheck::quitWhenListed(app, *quitWhenListed);
    const int status = QApplication::exec();
    // From here the background runs that may be left stop reading in: their
    // page reads would hold the process's memory map through the closing.
    velk::ProcessEnd::begin();
    if (settingsFile) settingsFile->writeAtOnce();
    return status;
}

}  // namespace
