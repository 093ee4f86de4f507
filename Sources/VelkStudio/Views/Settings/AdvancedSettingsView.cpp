/*
 * Builds the Advanced settings page and keeps it in step with the models behind it. The
 * constructor creates the widgets from top to bottom, connects them and renders once. Each render
 * reads the models inside a tracked block, with itself as the callback for the next change, and
 * then writes the widgets from the copies it took. Buttons only call the coordinators; what they
 * change comes back through a later render. When the tab appears, the skipped models and the
 * contribution section are brought up to date.
 */
#include "VelkStudio/Views/Settings/AdvancedSettingsView.hpp"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/App/Diagnostics/DiagnosticsReport.hpp"
#include "VelkCore/Features/Audio/ML/Packs/Capability.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksCoordinator.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"
#include "VelkStudio/Coordination/TrainingExport/TrainingExportCoordinator.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/Settings/ContributionSettingsSection.hpp"
#include "VelkStudio/Views/Settings/SettingsCaptions.hpp"
#include "VelkStudio/Views/Settings/SettingsForm.hpp"
#include "VelkStudio/Views/Settings/SettingsPageRoot.hpp"
#include "VelkStudio/Views/Settings/TabVisibility.hpp"

namespace velk {

namespace {

constexpr const char* notLoadedYet = "Not loaded yet";
// Stands in when the language capability gives no reason of its own, or an empty one.
constexpr const char* noLanguageModel =
        "The language model is not downloaded, so descriptions are searched as typed.";

// "Skipped because Tessmere closed unexpectedly while loading them: CLAP audio and BirdNET species."
// The models come in the diagnostics' order (audio first), others after them by name.
std::string skippedSentence(std::vector<std::string> files) {
    const auto& known = ModelInventory::modelFiles();
    // A file's place in the known list; an unknown file gets the list's length and so sorts after
    // all known ones. With a, b known, the files x, b, a rank 2, 1, 0 and come out as a, b, x.
    // Equal ranks are ordered by file name, not by the name displayed.
    const auto rank = [&](const std::string& file) {
        return std::find(known.begin(), known.end(), file) - known.begin();
    };
    std::stable_sort(files.begin(), files.end(), [&](const std::string& a, const std::string& b) {
        return std::pair(rank(a), a) < std::pair(rank(b), b);
    });
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const auto& file : files) names.push_back(ModelInventory::displayName(file));
    return "Skipped because " + std::string(ProductIdentity::name) + " closed unexpectedly while loading them: " +
           localizedList(names) + ".";
}

}  // namespace

// Everything the page holds, kept behind a pointer so that its address stays fixed: the signal
// handlers and the observation's callback refer to it directly.
struct AdvancedSettingsView::State {
    State(QWidget* root, const AppEnvironment& environment, MainQueue& queue)
        : root(root),
          modelState(environment.modelState),
          indexing(environment.indexingState),
          sharing(environment.area<LabelSharingCoordinator>()),
          trainingExport(environment.area<TrainingExportCoordinator>()),
          packs(environment.area<ModelPacksCoordinator>()),
          libraryData(environment.area<LibraryDataCoordinator>()),
          platform(environment.area<AppPlatform>()),
          queue(queue) {}
    QWidget* root;
    // References into the environment, so the objects behind them must outlive the page.
    ModelState& modelState;
    IndexingState& indexing;
    LabelSharingCoordinator& sharing;
    TrainingExportCoordinator& trainingExport;
    ModelPacksCoordinator& packs;
    LibraryDataCoordinator& libraryData;
    AppPlatform& platform;
    MainQueue& queue;

    // The widgets belong to their Qt parents and are null until the constructor fills them in.
    // render() uses nearly all of them unchecked, so it must not run earlier.
    QScrollArea* scroll = nullptr;
    std::unique_ptr<ContributionSettingsSection> contribution;
    QGroupBox* listening = nullptr;
    QLabel* inUse = nullptr;
    QLabel* fallback = nullptr;
    QLabel* skipped = nullptr;
    QPushButton* tryAgain = nullptr;
    QPushButton* download = nullptr;
    QGroupBox* suggestions = nullptr;
    QLabel* suggestionsNote = nullptr;
    QGroupBox* training = nullptr;
    QCheckBox* manualOnly = nullptr;
    QPushButton* exportButton = nullptr;
    QProgressBar* exportIndicator = nullptr;
    QLabel* exportHint = nullptr;
    QLabel* exportResult = nullptr;
    QPushButton* reveal = nullptr;
    // Set by render() only for a successful export that names a folder; the reveal button acts on
    // it.
    std::optional<std::filesystem::path> revealFolder;
    // Each render replaces it with a new one, and the page's destructor cancels the last.
    Observation observation;

    void render() {
        std::string title, note;
        bool fallsBack = false, busy = false, listeningInstalled = true, languageReady = false;
        std::vector<std::string> skippedFiles;
        std::optional<std::string> languageReason;
        bool manual = false, canExport = false, exporting = false;
        std::optional<std::string> hint;
        std::optional<TrainingExportResult> result;
        // Every model value the page depends on has to be read inside this block to be tracked;
        // one read further down would change without a new render. The block only copies into
        // locals, and widgets are touched after it.
        observation = Observation::track(
                [&] {
                    title = modelState.title();
                    note = modelState.note();
                    fallsBack = modelState.usesFallback();
                    skippedFiles = modelState.skipped();
                    listeningInstalled = modelState.isAvailable(ModelFeature::listening);
                    // The reference serves only within the block; the reason is copied out for use
                    // below.
                    const Capability& language = modelState.capabilities().language;
                    languageReady = language.isReady();
                    languageReason = language.reason();
                    busy = indexing.isBusy();
                    manual = sharing.exportManualLabelsOnly();
                    canExport = trainingExport.canExportTrainingData();
                    exporting = trainingExport.trainingExportRunning();
                    hint = trainingExport.trainingExportHint();
                    result = trainingExport.trainingExportResult();
                    // The hints ask whether a library is open, which only the phase tells.
                    (void)libraryData.libraryPhase();
                },
                [this] { render(); }, queue);

        inUse->setText(qs(title.empty() ? std::string(notLoadedYet) : title));
        // The note needs both a fallback in use and some text, so an empty line never shows.
        fallback->setVisible(fallsBack && !note.empty());
        fallback->setText(qs(note));
        skipped->setVisible(!skippedFiles.empty());
        if (!skippedFiles.empty()) skipped->setText(qs(skippedSentence(skippedFiles)));
        // Trying again needs a reason, a skipped model or a fallback, and an idle indexer: with
        // one skipped file while indexing is busy, the button stays off.
        tryAgain->setEnabled(!busy && (!skippedFiles.empty() || fallsBack));
        download->setVisible(!listeningInstalled);

        suggestions->setVisible(!languageReady);
        suggestionsNote->setText(
                qs(languageReason && !languageReason->empty() ? *languageReason : std::string(noLanguageModel)));

        {
            // setChecked() would emit toggled, and its handler would write the value just read
            // back to the sharing coordinator. The block scope ends the silence right after, so
            // the user's clicks still count.
            const QSignalBlocker quiet(manualOnly);
            manualOnly->setChecked(manual);
        }
        exportButton->setEnabled(canExport);
        exportIndicator->setVisible(exporting);
        // While an export runs, the busy indicator takes the place of the hint, the earlier result
        // and the reveal button.
        exportHint->setVisible(hint.has_value() && !exporting);
        exportHint->setText(qs(hint.value_or("")));
        exportResult->setVisible(result.has_value() && !exporting);
        // Cleared first, so a failed or missing result cannot leave an earlier export's folder
        // behind the button.
        revealFolder.reset();
        if (result) {
            exportResult->setText(qs(result->message));
            // The label is reused from export to export, so the tone is set each time; otherwise a
            // success after a failure would keep the failure's look.
            SettingsCaptions::setTone(exportResult, result->failed ? SettingsCaptions::Tone::failure
                                                                   : SettingsCaptions::Tone::secondary);
            if (!result->failed && result->folder) revealFolder = std::filesystem::path(*result->folder);
        }
        reveal->setVisible(revealFolder.has_value() && !exporting);
        if (contribution) contribution->refresh();
    }

    // Reached from the tab's visibility and from the page's public method of the same name, so it
    // may run many times.
    void appeared() {
        // A guard that cannot be made counts as no skipped model.
        packs.refreshSkipped();
        contribution->appeared();
    }

    void downloadListening() {
        // Asked again at the click, because the model may have become available since the render
        // that showed the button.
        if (modelState.isAvailable(ModelFeature::listening)) return;
        packs.prompt(ModelFeature::listening);
    }
};

AdvancedSettingsView* AdvancedSettingsView::make(const AppEnvironment& environment, MainQueue& queue,
                                                 QWidget* parent) {
    return SettingsPageRoot<AdvancedSettingsView>::make(parent, environment, queue);
}

AdvancedSettingsView* AdvancedSettingsView::of(QWidget* widget) {
    return SettingsPageRoot<AdvancedSettingsView>::of(widget);
}

AdvancedSettingsView::AdvancedSettingsView(QWidget* root, const AppEnvironment& environment, MainQueue& queue)
    : state_(std::make_unique<State>(root, environment, queue)) {
    State& s = *state_;
    s.scroll = SettingsForm::scrollingPage(root);

    // Has no parent until the scroll area takes it over at the end of the building.
    auto* content = new QWidget();
    auto* column = SettingsForm::pageLayout(content);

    // Made before the first render, which refreshes it, and added first, so it heads the page.
    s.contribution = std::make_unique<ContributionSettingsSection>(content, s.sharing, s.platform, queue);
    column->addWidget(s.contribution->widget());

    s.listening = SettingsForm::section(qs("Listening models"), content);
    auto* listeningRows = new QVBoxLayout(s.listening);
    auto* form = new QFormLayout();
    // Lets the value beside "In use" take the full width of the row, whatever the platform's form
    // style would do.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    s.inUse = SettingsForm::paragraph(QString(), s.listening);
    form->addRow(qs("In use"), s.inUse);
    listeningRows->addLayout(form);
    s.fallback = SettingsForm::note(QString(), s.listening);
    listeningRows->addWidget(s.fallback);
    s.skipped = SettingsForm::note(QString(), s.listening);
    SettingsCaptions::setTone(s.skipped, SettingsCaptions::Tone::warning);
    listeningRows->addWidget(s.skipped);
    auto* modelButtons = new QHBoxLayout();
    s.tryAgain = new QPushButton(qs("Try Models Again"), s.listening);
    s.download = new QPushButton(qs("Download the Listening Model…"), s.listening);
    modelButtons->addWidget(s.tryAgain);
    modelButtons->addWidget(s.download);
    modelButtons->addStretch(1);
    listeningRows->addLayout(modelButtons);
    column->addWidget(s.listening);

    s.suggestions = SettingsForm::section(qs("Search suggestions"), content);
    auto* suggestionRows = new QVBoxLayout(s.suggestions);
    s.suggestionsNote = SettingsForm::note(QString(), s.suggestions);
    suggestionRows->addWidget(s.suggestionsNote);
    column->addWidget(s.suggestions);

    s.training = SettingsForm::section(qs("Training data for your own models"), content);
    auto* trainingRows = new QVBoxLayout(s.training);
    trainingRows->addWidget(
            SettingsForm::note(qs("Exports embeddings and labels for training your own classifiers."), s.training));
    s.manualOnly = new QCheckBox(qs("Only categories I set myself"), s.training);
    trainingRows->addWidget(s.manualOnly);
    auto* exportLine = new QHBoxLayout();
    // Keeps the button and indicator to the right while the hint is hidden; a visible hint has the
    // same stretch and shares the spare width.
    exportLine->addStretch(1);
    s.exportButton = new QPushButton(qs("Export Training Data…"), s.training);
    exportLine->addWidget(s.exportButton);
    s.exportIndicator = SettingsCaptions::busyIndicator(s.training);
    exportLine->addWidget(s.exportIndicator);
    s.exportHint = SettingsForm::note(QString(), s.training);
    exportLine->addWidget(s.exportHint, 1);
    trainingRows->addLayout(exportLine);
    s.exportResult = SettingsForm::note(QString(), s.training);
    // Lets the user select and copy the message, such as a path in it.
    s.exportResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    trainingRows->addWidget(s.exportResult);
    s.reveal = new QPushButton(qs("Show in File Manager"), s.training);
    // The alignment keeps the button at its natural width instead of stretching it across the
    // section.
    trainingRows->addWidget(s.reveal, 0, Qt::AlignLeft);
    trainingRows->addWidget(SettingsForm::note(
            qs("Writes embeddings.npy, labels.csv, and metadata.json (skips field recordings and uncategorized "
               "samples)."),
            s.training));
    column->addWidget(s.training);
    column->addStretch(1);
    // Comes after the layout is in place, as QScrollArea requires, and passes ownership of the
    // content to the scroll area.
    s.scroll->setWidget(content);

    // The handlers capture the state by plain pointer and have `root` as their context, so the
    // connections end when that widget is destroyed.
    State* state = &s;
    QObject::connect(s.tryAgain, &QPushButton::clicked, root, [state] { state->packs.tryModelsAgain(); });
    QObject::connect(s.download, &QPushButton::clicked, root, [state] { state->downloadListening(); });
    QObject::connect(s.manualOnly, &QCheckBox::toggled, root,
                     [state](bool on) { state->sharing.setExportManualLabelsOnly(on); });
    QObject::connect(s.exportButton, &QPushButton::clicked, root,
                     [state] { state->trainingExport.exportTrainingData(); });
    QObject::connect(s.reveal, &QPushButton::clicked, root, [state] {
        // Reads the folder at the click, so it is the one from the latest render; without one
        // nothing opens.
        if (state->revealFolder) state->platform.showInFileViewer({*state->revealFolder});
    });
    new TabVisibility(root, [state] { state->appeared(); });
    // Comes last because it writes to the widgets made above. It also starts the observation;
    // without this first call no later change would reach the page.
    s.render();
}

// The observation's callback points into the state, so it is cancelled while the state still
// exists; a render after that would touch freed memory.
AdvancedSettingsView::~AdvancedSettingsView() { state_->observation.cancel(); }

// The accessors hand out the page's own widgets, which stay owned by the Qt tree; callers must not
// delete them or keep them past the page.
QWidget* AdvancedSettingsView::widget() const { return state_->root; }
QScrollArea* AdvancedSettingsView::scrollArea() const { return state_->scroll; }
void AdvancedSettingsView::appeared() { state_->appeared(); }
ContributionSettingsSection& AdvancedSettingsView::contribution() const { return *state_->contribution; }
QGroupBox* AdvancedSettingsView::listeningSection() const { return state_->listening; }
QLabel* AdvancedSettingsView::inUse() const { return state_->inUse; }
QLabel* AdvancedSettingsView::fallbackNote() const { return state_->fallback; }
QLabel* AdvancedSettingsView::skippedLine() const { return state_->skipped; }
QPushButton* AdvancedSettingsView::tryAgain() const { return state_->tryAgain; }
QPushButton* AdvancedSettingsView::downloadListening() const { return state_->download; }
QGroupBox* AdvancedSettingsView::suggestionsSection() const { return state_->suggestions; }
QLabel* AdvancedSettingsView::suggestionsNote() const { return state_->suggestionsNote; }
QGroupBox* AdvancedSettingsView::trainingSection() const { return state_->training; }
QCheckBox* AdvancedSettingsView::manualOnly() const { return state_->manualOnly; }
QPushButton* AdvancedSettingsView::exportButton() const { return state_->exportButton; }
QProgressBar* AdvancedSettingsView::exportIndicator() const { return state_->exportIndicator; }
QLabel* AdvancedSettingsView::exportHint() const { return state_->exportHint; }
QLabel* AdvancedSettingsView::exportResult() const { return state_->exportResult; }
QPushButton* AdvancedSettingsView::showInFileManager() const { return state_->reveal; }

}  // namespace velk
