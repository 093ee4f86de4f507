/*
 * Builds a scrolling settings page from a table of sections and keeps its one checkbox in step
 * with a coordinator's value. The constructor lays out the widgets, connects the link and the
 * checkbox, then calls State::render, which sets the checkbox and begins observing. From then on a
 * change of the value runs render again through the queue, while a click travels the other way,
 * through the toggled signal into the coordinator.
 */
#include "VelkStudio/Views/Settings/PrivacySettingsView.hpp"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "VelkCore/Features/App/Support/HelpLinks.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/Settings/SettingsValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Settings/SettingsCoordinator.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/Settings/SettingsForm.hpp"
#include "VelkStudio/Views/Settings/SettingsPageRoot.hpp"

namespace velk {

struct PrivacySettingsView::State {
    State(QWidget* root, SettingsCoordinator& settings, AppPlatform& platform, MainQueue& queue)
        : root(root), settings(settings), platform(platform), queue(queue) {}
    QWidget* root;
    SettingsCoordinator& settings;
    AppPlatform& platform;
    MainQueue& queue;
    QScrollArea* scroll = nullptr;
    QCheckBox* automatic = nullptr;
    QPushButton* link = nullptr;
    QWidget* yourData = nullptr;
    Observation observation;

    void render() {
        bool on = true;
        // The callback runs render again, which replaces the observation with a fresh one, so
        // tracking is renewed on each change. The tracked lambda has to run inside track itself,
        // since its result is used right below.
        observation = Observation::track([&] { on = settings.automaticUpdateChecks().get(); }, [this] { render(); },
                                         queue);
        if (!automatic) return;  // a build that never checks has no toggle
        // setChecked emits toggled when the state changes, and toggled is connected to
        // setAutomaticUpdateChecks. Without the blocker a value that came from the coordinator
        // would be written straight back to it.
        const QSignalBlocker quiet(automatic);
        automatic->setChecked(on);
    }
};

namespace {

// "When", "Sent", "Kept", "Choice": the word, then the value in full.
void addDetailRows(QFormLayout* form, const std::vector<PrivacySection::Row>& rows, QWidget* parent) {
    for (const auto& row : rows) {
        auto* label = new QLabel(qs(row.label), parent);
        label->setTextFormat(Qt::PlainText);
        form->addRow(label, SettingsForm::note(qs(row.value), parent));
    }
}

}  // namespace

PrivacySettingsView* PrivacySettingsView::make(const AppEnvironment& environment, MainQueue& queue,
                                               QWidget* parent) {
    return SettingsPageRoot<PrivacySettingsView>::make(parent, environment, queue);
}

PrivacySettingsView* PrivacySettingsView::of(QWidget* widget) {
    return SettingsPageRoot<PrivacySettingsView>::of(widget);
}

PrivacySettingsView::PrivacySettingsView(QWidget* root, const AppEnvironment& environment, MainQueue& queue)
    : state_(std::make_unique<State>(root, environment.area<SettingsCoordinator>(), environment.area<AppPlatform>(),
                                     queue)) {
    State& s = *state_;
    auto* outer = new QVBoxLayout(root);
    outer->setContentsMargins(0, 0, 0, 0);
    s.scroll = new QScrollArea(root);
    // The content takes the viewport's width, so with the horizontal bar off long texts wrap
    // instead of running out of reach.
    s.scroll->setWidgetResizable(true);
    s.scroll->setFrameShape(QFrame::NoFrame);
    s.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(s.scroll);

    auto* content = new QWidget();
    auto* column = SettingsForm::pageLayout(content);
    column->addWidget(SettingsForm::paragraph(qs(PrivacySettings::introduction()), content));
    for (const PrivacySection& section : PrivacySettings::sections()) {
        auto* box = SettingsForm::section(qs(section.title), content);
        auto* form = new QFormLayout(box);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        form->setRowWrapPolicy(QFormLayout::DontWrapRows);
        form->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
        // If no section sets toggle, automatic stays null, which both render and the connection
        // below check for. One pointer is kept, so only one section may carry the toggle.
        if (section.toggle) {
            s.automatic = new QCheckBox(qs(PrivacySettings::toggle), box);
            form->addRow(s.automatic);
        }
        addDetailRows(form, section.rows, box);
        column->addWidget(box);
    }
    auto* closing = SettingsForm::section(qs(PrivacySettings::yourData), content);
    auto* closingRows = new QVBoxLayout(closing);
    closingRows->addWidget(SettingsForm::paragraph(qs(PrivacySettings::closing()), closing));
    s.link = new QPushButton(qs(PrivacySettings::policyLink), closing);
    s.link->setFlat(true);
    s.link->setCursor(Qt::PointingHandCursor);
    QPalette linkColours = s.link->palette();
    // A push button draws its text in ButtonText, so the palette's own link colour is copied into
    // that role.
    linkColours.setColor(QPalette::ButtonText, linkColours.color(QPalette::Link));
    s.link->setPalette(linkColours);
    closingRows->addWidget(s.link, 0, Qt::AlignLeft);
    // No website, no policy page to open.
    s.link->setVisible(PrivacySettings::hasPolicyLink());
    column->addWidget(closing);
    column->addStretch(1);
    s.yourData = closing;
    // setWidget hands the parentless content over to the scroll area, and Qt wants the content's
    // layout in place before this call.
    s.scroll->setWidget(content);

    AppPlatform* platform = &s.platform;
    // The lambda holds a plain pointer, so the platform must outlive the widget; root as the
    // context ends the connection when the widget goes.
    QObject::connect(s.link, &QPushButton::clicked, root, [platform] { platform->openURL(HelpLinks::privacy()); });
    SettingsCoordinator* settings = &s.settings;
    if (s.automatic)
        QObject::connect(s.automatic, &QCheckBox::toggled, root,
                         [settings](bool on) { settings->setAutomaticUpdateChecks(on); });
    s.render();
}

// The observation's callback captures State, so it is cancelled while State still exists.
PrivacySettingsView::~PrivacySettingsView() { state_->observation.cancel(); }

QWidget* PrivacySettingsView::widget() const { return state_->root; }
QScrollArea* PrivacySettingsView::scrollArea() const { return state_->scroll; }
QCheckBox* PrivacySettingsView::automaticChecks() const { return state_->automatic; }
QPushButton* PrivacySettingsView::policyLink() const { return state_->link; }
QWidget* PrivacySettingsView::yourData() const { return state_->yourData; }

}  // namespace velk
