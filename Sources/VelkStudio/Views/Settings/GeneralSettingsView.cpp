/*
 * Shows two update switches that write to the settings coordinator as soon as they are toggled.
 * The constructor asks the updates coordinator once whether this copy checks at all, sets the
 * switches up accordingly, connects them and draws. Later changes of the stored values come back
 * through the observation and render. No value is kept here apart from that one answer.
 */
#include "VelkStudio/Views/Settings/GeneralSettingsView.hpp"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <string>

#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/Settings/SettingsValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Settings/SettingsCoordinator.hpp"
#include "VelkStudio/Coordination/Updates/UpdatesCoordinator.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/Settings/SettingsForm.hpp"
#include "VelkStudio/Views/Settings/SettingsPageRoot.hpp"

namespace velk {

// The coordinator and queue are borrowed and must outlive the view; the widgets belong to the
// root's tree.
struct GeneralSettingsView::State {
    State(QWidget* root, SettingsCoordinator& settings, MainQueue& queue) : root(root), settings(settings), queue(queue) {}
    QWidget* root;
    SettingsCoordinator& settings;
    MainQueue& queue;
    QCheckBox* automatic = nullptr;
    QCheckBox* beta = nullptr;
    // Stays null in a copy that does check, since the note is created only when there is a reason
    // to show.
    QLabel* noChecks = nullptr;
    // False in a copy that never checks: the switches show off and stay
    // put, and the stored choice waits for a copy that does check.
    bool checks = true;
    Observation observation;

    // Stored values are read even when checks is false, but they are then masked. With a stored on
    // and a beta channel, such a copy shows both switches off, and the stored pair is left as it
    // was.
    void render() {
        bool on = true;
        ReleaseChannel channel = ReleaseChannel::stable;
        observation = Observation::track(
            [&] {
                on = settings.automaticUpdateChecks().get();
                channel = settings.channel().get();
            },
            [this] { render(); }, queue);
        // Both blockers last to the end of the function. Without them a masked off would emit
        // toggled and overwrite the stored choice.
        const QSignalBlocker quietAutomatic(automatic);
        const QSignalBlocker quietBeta(beta);
        automatic->setChecked(checks && on);
        beta->setChecked(checks && channel == ReleaseChannel::beta);
    }
};

GeneralSettingsView* GeneralSettingsView::make(const AppEnvironment& environment, MainQueue& queue,
                                               QWidget* parent) {
    return SettingsPageRoot<GeneralSettingsView>::make(parent, environment, queue);
}

GeneralSettingsView* GeneralSettingsView::of(QWidget* widget) {
    return SettingsPageRoot<GeneralSettingsView>::of(widget);
}

GeneralSettingsView::GeneralSettingsView(QWidget* root, const AppEnvironment& environment, MainQueue& queue)
    : state_(std::make_unique<State>(root, environment.area<SettingsCoordinator>(), queue)) {
    auto* layout = SettingsForm::pageLayout(root);
    auto* section = SettingsForm::section(qs(GeneralSettings::section), root);
    auto* rows = new QVBoxLayout(section);
    state_->automatic = new QCheckBox(qs(GeneralSettings::automaticChecks), section);
    state_->beta = new QCheckBox(qs(GeneralSettings::betaVersions), section);
    rows->addWidget(state_->automatic);
    rows->addWidget(state_->beta);
    rows->addWidget(SettingsForm::note(qs(GeneralSettings::betaNote), section));
    // A copy that never checks says so beside the switches.
    const std::string noChecks = environment.area<UpdatesCoordinator>().noChecksReason();
    // An empty reason means that this copy checks. The flag must be set before the render at the
    // end of the constructor, which masks the switches by it; it is not read again later.
    state_->checks = noChecks.empty();
    state_->automatic->setEnabled(state_->checks);
    state_->beta->setEnabled(state_->checks);
    if (!noChecks.empty()) {
        state_->noChecks = SettingsForm::note(qs(noChecks), section);
        state_->noChecks->setObjectName(QStringLiteral("generalNoUpdateChecks"));
        rows->addWidget(state_->noChecks);
    }
    layout->addWidget(section);
    layout->addStretch(1);

    // The handlers hold the coordinator's address, not the view's state, and the root as context
    // ends the connections with the page.
    SettingsCoordinator* settings = &state_->settings;
    QObject::connect(state_->automatic, &QCheckBox::toggled, root,
                     [settings](bool on) { settings->setAutomaticUpdateChecks(on); });
    QObject::connect(state_->beta, &QCheckBox::toggled, root,
                     [settings](bool on) { settings->setIncludeBetaVersions(on); });
    state_->render();
}

// The callback points into State, so it is cancelled before State is freed.
GeneralSettingsView::~GeneralSettingsView() { state_->observation.cancel(); }

QWidget* GeneralSettingsView::widget() const { return state_->root; }
QCheckBox* GeneralSettingsView::automaticChecks() const { return state_->automatic; }
QCheckBox* GeneralSettingsView::betaVersions() const { return state_->beta; }

}  // namespace velk
