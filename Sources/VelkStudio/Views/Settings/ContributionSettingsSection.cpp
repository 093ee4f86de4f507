/*
 * Builds one settings group box and keeps it in step with the label-sharing coordinator. The
 * constructor lays out the widgets, wires user actions to the coordinator and then draws once;
 * from there a change in an observed value brings another render through the main queue. User
 * input goes from a widget signal to a coordinator call, and what shows comes back through render.
 * The coordinator, platform and queue are borrowed, so they must outlive the section and its box.
 */
#include "VelkStudio/Views/Settings/ContributionSettingsSection.hpp"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <optional>
#include <string>

#include "VelkCore/Features/App/Support/HelpLinks.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/Settings/SettingsCaptions.hpp"
#include "VelkStudio/Views/Settings/SettingsForm.hpp"

namespace velk {

namespace {

constexpr const char* header = "Help improve the models";
constexpr const char* toggleTitle = "Allow sharing my category and mood labels";
constexpr const char* shareTitle = "Share My Labels…";
constexpr const char* explanationText =
        "Off until you click Share My Labels. Sends numeric summaries of each sound and the categories set by hand or "
        "by folder or file name, along with any manual moods, app guesses and confidence, and app, model, and "
        "vocabulary versions, kept for 3 years. No audio, file names, folders, or identifiers leave this computer.";
constexpr const char* policyTitle = "Privacy Policy";
constexpr const char* notSetUpText =
        "Sharing labels is not set up in this build: there is no server to send them to, so nothing is ever sent.";

}  // namespace

// Keeps the borrowed coordinator and queue next to raw pointers to widgets that belong to Qt's
// parent tree. The pointers are null until the constructor fills them, and render uses them
// unchecked, so render may run only once the layout is complete.
struct ContributionSettingsSection::State {
    State(LabelSharingCoordinator& sharing, MainQueue& queue) : sharing(sharing), queue(queue) {}
    LabelSharingCoordinator& sharing;
    MainQueue& queue;
    QGroupBox* box = nullptr;
    QCheckBox* toggle = nullptr;
    QPushButton* share = nullptr;
    QProgressBar* indicator = nullptr;
    QLabel* hint = nullptr;
    QLabel* result = nullptr;
    QLabel* explanation = nullptr;
    QPushButton* policy = nullptr;
    Observation observation;

    // Reads five values inside the tracked closure and touches the widgets only after it, so those
    // reads alone decide when to draw again. Each run stores a new observation over the last one,
    // which keeps the section listening after every change.
    void render() {
        bool enabled = false, running = false, canShare = false;
        std::optional<std::string> hintText;
        std::optional<ContributionResult> outcome;
        observation = Observation::track(
                [&] {
                    enabled = sharing.contributionEnabled();
                    running = sharing.contributionRunning();
                    canShare = sharing.canShareLabels();
                    hintText = sharing.contributionHint();
                    outcome = sharing.contributionResult();
                },
                [this] { render(); }, queue);
        {
            // A setChecked that flips the box emits toggled, which is wired to
            // setContributionEnabled; the blocker keeps a redraw from being written back as if the
            // user had clicked.
            const QSignalBlocker quiet(toggle);
            toggle->setChecked(enabled);
        }
        share->setEnabled(canShare);
        indicator->setVisible(running);
        // The hint needs all three: a text, no sharing in progress, and sharing set up. While
        // running is true the busy indicator shows and the hint gives way to it. sharingIsSetUp is
        // read outside the tracked closure, so a change there does not redraw by itself.
        hint->setVisible(hintText.has_value() && !running && sharing.sharingIsSetUp());
        hint->setText(qs(hintText.value_or("")));
        result->setVisible(outcome.has_value());
        // The tone is set on every draw with an outcome, so a success after a failure goes back to
        // the secondary tone.
        if (outcome) {
            result->setText(qs(outcome->message));
            SettingsCaptions::setTone(result, outcome->failed ? SettingsCaptions::Tone::failure
                                                              : SettingsCaptions::Tone::secondary);
        }
    }
};

ContributionSettingsSection::ContributionSettingsSection(QWidget* parent, LabelSharingCoordinator& sharing,
                                                         AppPlatform& platform, MainQueue& queue)
    : state_(std::make_unique<State>(sharing, queue)) {
    State& s = *state_;
    s.box = SettingsForm::section(qs(header), parent);
    auto* rows = new QVBoxLayout(s.box);
    s.toggle = new QCheckBox(qs(toggleTitle), s.box);
    rows->addWidget(s.toggle);

    auto* line = new QHBoxLayout();
    line->addStretch(1);
    s.share = new QPushButton(qs(shareTitle), s.box);
    line->addWidget(s.share);
    s.indicator = SettingsCaptions::busyIndicator(s.box);
    line->addWidget(s.indicator);
    // The hint wraps beside the button, so a long one never widens the form.
    s.hint = SettingsForm::note(QString(), s.box);
    line->addWidget(s.hint, 1);
    rows->addLayout(line);

    s.result = SettingsForm::note(QString(), s.box);
    s.result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rows->addWidget(s.result);
    s.explanation = SettingsForm::note(qs(explanationText), s.box);
    rows->addWidget(s.explanation);
    s.policy = new QPushButton(qs(policyTitle), s.box);
    s.policy->setFlat(true);
    s.policy->setCursor(Qt::PointingHandCursor);
    // The text takes the theme's own link colour, so the flat button reads as a link in light and
    // dark palettes alike.
    QPalette linkColours = s.policy->palette();
    linkColours.setColor(QPalette::ButtonText, linkColours.color(QPalette::Link));
    s.policy->setPalette(linkColours);
    QFont small = s.policy->font();
    small.setPointSizeF(small.pointSizeF() * 0.92);
    s.policy->setFont(small);
    rows->addWidget(s.policy, 0, Qt::AlignLeft);

    // The handlers capture these pointers by value and not the section's state. With the box as
    // context object, the connections end when the box is destroyed.
    LabelSharingCoordinator* shared = &sharing;
    AppPlatform* desktop = &platform;
    QObject::connect(s.toggle, &QCheckBox::toggled, s.box, [shared](bool on) { shared->setContributionEnabled(on); });
    QObject::connect(s.share, &QPushButton::clicked, s.box, [shared] { shared->shareLabels(); });
    QObject::connect(s.policy, &QPushButton::clicked, s.box, [desktop] { desktop->openURL(HelpLinks::privacy()); });
    s.policy->setVisible(!HelpLinks::privacy().empty());
    // The two controls are hidden rather than left out, because render still writes to both. It
    // never changes their visibility, so they stay hidden through later draws.
    if (!sharing.sharingIsSetUp()) {
        // Nothing to switch on or share: the section only says so.
        s.toggle->setVisible(false);
        s.share->setVisible(false);
        s.explanation->setText(qs(notSetUpText));
    }
    s.render();
}

// The change callback holds a raw pointer to State, so it is cancelled while State still exists.
// The box is not deleted here; its Qt parent does that.
ContributionSettingsSection::~ContributionSettingsSection() { state_->observation.cancel(); }

// Draws nothing itself: if the recount changes an observed value, the observation brings the
// render.
void ContributionSettingsSection::appeared() { state_->sharing.refreshContributionEligibility(); }

void ContributionSettingsSection::refresh() { state_->render(); }

QGroupBox* ContributionSettingsSection::widget() const { return state_->box; }
QCheckBox* ContributionSettingsSection::toggle() const { return state_->toggle; }
QPushButton* ContributionSettingsSection::shareButton() const { return state_->share; }
QProgressBar* ContributionSettingsSection::indicator() const { return state_->indicator; }
QLabel* ContributionSettingsSection::hint() const { return state_->hint; }
QLabel* ContributionSettingsSection::result() const { return state_->result; }
QLabel* ContributionSettingsSection::explanation() const { return state_->explanation; }
QPushButton* ContributionSettingsSection::policyLink() const { return state_->policy; }

}  // namespace velk
