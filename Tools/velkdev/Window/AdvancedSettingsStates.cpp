// The settings window's Advanced tab for people to look at (fresh, a model
// skipped after a crash, a failed export, a share running), and its content
// in `velkdev window --settings advanced`: the sections in order with their
// rows, toggles, enabled buttons, hints and result lines.
#include <nlohmann/json.hpp>

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "WindowReports.hpp"
#include "WindowStates.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLaunchGuard.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkStudio/Coordination/Settings/SettingsCoordinator.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"
#include "VelkStudio/Coordination/TrainingExport/TrainingExportCoordinator.hpp"
#include "VelkStudio/Views/Settings/AdvancedSettingsView.hpp"
#include "VelkStudio/Views/Settings/ContributionSettingsSection.hpp"
#include "VelkStudio/Views/Settings/SettingsWindow.hpp"

namespace velkdev {

namespace {

namespace fs = std::filesystem;

std::string advancedText(const QString& value) { return value.toStdString(); }

// Opens the settings window on the Advanced tab and returns it for the picture. The tab is stored
// before the window is shown, so that the window comes up on it, and the stage settles before the
// widget is handed back.
QWidget* shownAdvanced(WindowStage& stage) {
    stage.area<velk::SettingsCoordinator>().storeTab(velk::SettingsTab::advanced);
    stage.app.showSettings();
    settleQuiet(stage);
    return stage.app.settingsWindow();
}

// Markers of a launch that crashed while loading CLAP audio and BirdNET
// species, in a guard folder of the state's own.
void crashedWhileLoading(WindowStage& stage) {
    // The folder lies in the state's own data folder, so the markers do not mix with those of a
    // real installation.
    const fs::path folder = fs::path(stage.app.model().dataFolder()) / "Launch guard";
    fs::create_directories(folder);
    // Points the launch guard at this folder, replacing a value already set. The variable holds
    // for the whole process, not just for this window.
    setenv("TESSMERE_LAUNCH_GUARD_DIR", folder.c_str(), 1);
    const fs::path source = folder / "source.bin";
    // Written only when missing, so a second run over the same folder keeps the file and its
    // modification time.
    if (!fs::exists(source)) std::ofstream(source) << "x";
    // Taken from the guard's own function, so the time in the markers has the same form as the one
    // the guard works with.
    const double modified = velk::ModelLaunchGuard::modified(source).value_or(0);
    // Writes one marker per model, named after it, such as CLAPAudio.loading. Both name the same
    // source file and carry a fixed session id instead of one from the running program.
    for (const char* name : {"CLAPAudio", "BirdNET3"})
        std::ofstream(folder / (std::string(name) + ".loading"))
                << Json{{"session", "00000000-0000-4000-8000-000000000000"},
                        {"source", source.string()},
                        {"sourceModified", modified}}
                           .dump();
}

// The fresh state: setup changes nothing, so the tab shows what a new model gives it.
VELKDEV_WINDOW_STATE("settings-advanced", [](WindowState& state) {
    state.window = "settings";
    state.setup = [](WindowStage&) {};
    state.pictured = shownAdvanced;
});

// Differs from the fresh state only in the crash markers, which have to be written before the
// models' state is read from the guard folder.
VELKDEV_WINDOW_STATE("settings-advanced-skipped-fallback", [](WindowState& state) {
    state.window = "settings";
    state.setup = crashedWhileLoading;
    state.pictured = shownAdvanced;
});

// Fills the result lines of two sections, export and sharing, with long messages, so the picture
// also shows how they wrap. The results are set directly; no export or share is run.
VELKDEV_WINDOW_STATE("settings-advanced-export-failed", [](WindowState& state) {
    state.window = "settings";
    state.setup = [](WindowStage& stage) {
        stage.area<velk::TrainingExportCoordinator>().setTrainingExportResult(velk::TrainingExportResult{
                "Export failed: The export folder could not be created: the disk holding the chosen folder is full.",
                std::nullopt, true});
        stage.area<velk::LabelSharingCoordinator>().setContributionResult(velk::ContributionResult{
                "The sharing server has had too many shares from your network. Try again in an hour.", true});
    };
    // Scrolled down to the export's red line.
    state.pictured = [](WindowStage& stage) {
        // The window has to be up and settled first, since scrolling to a label needs its final
        // position.
        QWidget* window = shownAdvanced(stage);
        auto& settings = stage.app.settings();
        // If the current tab is not the Advanced view, the window is returned as it is, without
        // scrolling.
        if (auto* view = velk::AdvancedSettingsView::of(settings.tabs()->currentWidget())) {
            view->scrollArea()->ensureWidgetVisible(view->exportResult(), 0, 0);
            // Scrolling moves and repaints the page, so the stage settles once more before the
            // picture.
            settleQuiet(stage);
        }
        return window;
    };
});

// Sharing is switched on as well as marked as running, so the toggle and the progress indicator
// are shown together.
VELKDEV_WINDOW_STATE("settings-advanced-sharing", [](WindowState& state) {
    state.window = "settings";
    state.setup = [](WindowStage& stage) {
        auto& sharing = stage.area<velk::LabelSharingCoordinator>();
        sharing.setContributionEnabled(true);
        sharing.setContributionRunning(true);
    };
    state.pictured = shownAdvanced;
});

// Leaves out buttons that are hidden within the box. Visibility is asked relative to the box, so
// the answer does not depend on the window being on screen.
Json buttonsOf(QGroupBox* box) {
    Json buttons = Json::array();
    for (auto* button : box->findChildren<QPushButton*>())
        if (button->isVisibleTo(box)) buttons.push_back(Json{{"title", advancedText(button->text())}, {"enabled", button->isEnabled()}});
    return buttons;
}

// Unlike the buttons, check boxes are listed whether or not they are hidden.
Json togglesOf(QGroupBox* box) {
    Json toggles = Json::array();
    for (auto* toggle : box->findChildren<QCheckBox*>())
        toggles.push_back(Json{{"title", advancedText(toggle->text())}, {"checked", toggle->isChecked()}});
    return toggles;
}

// Null stands for a hidden label, which keeps it apart from a label that is shown but empty,
// reported as "".
Json shownText(QLabel* label, QWidget* within) {
    return label->isVisibleTo(within) ? Json(advancedText(label->text())) : Json(nullptr);
}

}  // namespace

// Reads the page's widgets rather than the model, so the report says what a person would see.
// Sections are added in a fixed order: sharing, listening, suggestions if shown, training. A page
// that is not the Advanced view gives an empty array.
Json advancedSettingsContent(QWidget* page) {
    Json sections = Json::array();
    auto* view = velk::AdvancedSettingsView::of(page);
    if (!view) return sections;
    auto& contribution = view->contribution();
    QGroupBox* sharing = contribution.widget();
    // "running" is read from whether the progress indicator is visible in its box, not from the
    // coordinator's flag.
    sections.push_back(Json{{"section", advancedText(sharing->title())},
                            {"toggles", togglesOf(sharing)},
                            {"buttons", buttonsOf(sharing)},
                            {"running", contribution.indicator()->isVisibleTo(sharing)},
                            {"hint", shownText(contribution.hint(), sharing)},
                            {"result", shownText(contribution.result(), sharing)}});
    QGroupBox* listening = view->listeningSection();
    // The label "In use" is a constant of this report; only the value comes from the view. The
    // fallback note and the skipped line are null while hidden.
    sections.push_back(Json{{"section", advancedText(listening->title())},
                            {"rows", Json::array({Json{{"label", "In use"}, {"value", advancedText(view->inUse()->text())}}})},
                            {"note", shownText(view->fallbackNote(), listening)},
                            {"skipped", shownText(view->skippedLine(), listening)},
                            {"buttons", buttonsOf(listening)}});
    // The one section that can be missing, so the array has three or four entries and training is
    // not always at the same index. Look sections up by title.
    if (view->suggestionsSection()->isVisibleTo(page))
        sections.push_back(Json{{"section", advancedText(view->suggestionsSection()->title())},
                                {"note", advancedText(view->suggestionsNote()->text())}});
    QGroupBox* training = view->trainingSection();
    // Has the same keys as the sharing section, so both can be checked in the same way.
    sections.push_back(Json{{"section", advancedText(training->title())},
                            {"toggles", togglesOf(training)},
                            {"buttons", buttonsOf(training)},
                            {"running", view->exportIndicator()->isVisibleTo(training)},
                            {"hint", shownText(view->exportHint(), training)},
                            {"result", shownText(view->exportResult(), training)}});
    return sections;
}

}  // namespace velkdev
