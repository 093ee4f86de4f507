// The tessmere program: the window "Tessmere" on the user's library.
#include <QApplication>

#include <exception>
#include <memory>

#include "VelkCore/Features/Music/Playback/AudioOutput.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/App/QuitSignals.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Composition/ProductIdentity.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessmere"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tessmere"));
    QApplication::setDesktopFileName(QStringLiteral("tessmere"));

    velk::QuitSignals::install();

    velk::AppModel::Options options;
    options.playerOver = [](velk::SamplePlayer& player) { return std::make_shared<velk::LiveSamplePlayer>(player); };
    // "--add-folder PATH" adds a folder when the library opens.
    for (int i = 1; i < argc; ++i) options.arguments.emplace_back(argv[i]);
    try {
        auto preferences = std::make_shared<velk::JSONFilePreferences>(velk::JSONFilePreferences::defaultURL());
        velk::PreferencesMigration::run(*preferences, velk::ProductIdentity::predecessors(),
                                        [](const std::string&) { return std::nullopt; });
        options.preferences = std::move(preferences);
    } catch (const std::exception&) {
        // Without a home folder there are no settings to take over; the
        // model keeps them in memory for this run.
    }

    // Opening the sound system takes a moment; start it now so the first
    // play does not wait for it.
    velk::warmUpPortAudio();

    velk::StudioApp app(std::move(options));
    app.showMainWindow();
    return application.exec();
}
