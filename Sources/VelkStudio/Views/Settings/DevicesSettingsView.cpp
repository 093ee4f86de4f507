/*
 * Shows device switches and device profiles on a scrolling page, and rebuilds the variable rows
 * from scratch on each draw. The static frame is built once; render then runs apply inside an
 * observation, so observed state read while drawing triggers the next draw. Buttons are told apart
 * by their title, and a press acts on the settings object first and redraws later. In the page
 * made by makeDevicesSettingsView, the root widget owns the view, while the view points back at
 * the root without owning it.
 */
#include "VelkStudio/Views/Settings/DevicesSettingsView.hpp"

#include <QCheckBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/Settings/SettingsForm.hpp"

namespace velk {

namespace {

using Settings = DeviceProfileSettings;

const QColor devicesProblemOrange(0xE0, 0x7B, 0x00);
constexpr int devicesFolderWidth = 360;

constexpr const char* reloadTitle = "Reload";
constexpr const char* saveExampleTitle = "Save Example";
constexpr const char* revealTitle = "Show in File Manager";
constexpr const char* chooseFolderTitle = "Choose Folder…";
constexpr const char* standardFolderTitle = "Use Standard Folder";

// Holds the view, so the page's owner (a tab, a window) decides its life.
class DevicesSettingsRoot final : public QWidget {
public:
    using QWidget::QWidget;
    // As a member of the derived class the view is destroyed before QWidget deletes the children,
    // so its observation is cancelled while the rows still exist.
    std::unique_ptr<DevicesSettingsView> view;
};

QLabel* devicesCaption(const char* text, QWidget* parent) {
    auto* label = secondaryLabel(qs(text), parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    return label;
}

// Empties a layout but keeps the layout itself for refilling. A Qt layout does not own its
// widgets, so each widget is deleted explicitly, and nested rows are emptied first. Spacers and
// nested layouts return null from widget(), which delete accepts. Deletion is immediate, so this
// must not run inside a signal of a widget it removes.
void clearDevicesLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (item->layout()) clearDevicesLayout(item->layout());
        delete item->widget();
        delete item;
    }
}

}  // namespace

struct DevicesSettingsView::Impl {
    AppModel& model;
    Settings settings;
    DevicesSettingsRoot* root = nullptr;
    QVBoxLayout* ownedRows = nullptr;
    QFormLayout* profileRows = nullptr;
    QVBoxLayout* lines = nullptr;
    QHBoxLayout* folderButtons = nullptr;
    // The text from the last Save Example press. No other button clears it, so it is drawn again
    // on each render until the next such press replaces it.
    std::optional<std::string> message;
    // A record of what the last apply drew, handed out by shown().
    Shown shown;
    Observation observation;

    explicit Impl(AppModel& model)
        : model(model),
          settings(area<DevicesState>(model), area<DevicesCoordinator>(model), area<Preferences>(model),
                   area<AppPlatform>(model)) {}

    // Creates the parts that never change and leaves empty layouts for apply to fill. It must run
    // before the first render, which uses those layouts and the root unchecked.
    void build(QWidget* parent) {
        root = new DevicesSettingsRoot(parent);
        root->setObjectName(QStringLiteral("devicesSettings"));
        // Twelve built-in profiles and the folder rows outgrow the fixed window: the page scrolls.
        auto* scroll = SettingsForm::scrollingPage(root);
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);

        auto* owned = new QGroupBox(qs(Settings::ownedHeader), content);
        auto* ownedColumn = new QVBoxLayout(owned);
        ownedColumn->addWidget(devicesCaption(Settings::ownedCaption, owned));
        ownedRows = new QVBoxLayout();
        ownedColumn->addLayout(ownedRows);
        column->addWidget(owned);

        auto* adding = new QGroupBox(qs(Settings::addingHeader), content);
        auto* addingColumn = new QVBoxLayout(adding);
        addingColumn->addWidget(devicesCaption(Settings::addingCaption, adding));
        profileRows = new QFormLayout();
        profileRows->setLabelAlignment(Qt::AlignLeft);
        addingColumn->addLayout(profileRows);
        lines = new QVBoxLayout();
        lines->setSpacing(2);
        addingColumn->addLayout(lines);
        auto* buttons = new QHBoxLayout();
        // These three stay for the life of the page. The folder buttons get a layout of their own
        // because apply recreates them, the second one depending on the current folder setting.
        for (const char* title : {reloadTitle, saveExampleTitle, revealTitle}) buttons->addWidget(button(title, adding));
        buttons->addStretch(1);
        addingColumn->addLayout(buttons);
        folderButtons = new QHBoxLayout();
        addingColumn->addLayout(folderButtons);
        column->addWidget(adding);
        column->addStretch(1);
        scroll->setWidget(content);
    }

    QPushButton* button(const char* title, QWidget* parent) {
        auto* pushButton = new QPushButton(qs(title), parent);
        // The handler keeps its own copy of the title, and press compares by content, so a button
        // and a direct call to press take the same path.
        const std::string name = title;
        QObject::connect(pushButton, &QPushButton::clicked, root, [this, name] { press(name); });
        return pushButton;
    }

    // An unknown title matches nothing and only causes a redraw.
    void press(const std::string& title) {
        if (title == reloadTitle) settings.reload();
        if (title == saveExampleTitle) message = settings.saveExample();
        if (title == revealTitle) settings.reveal();
        if (title == chooseFolderTitle) settings.chooseFolder();
        if (title == standardFolderTitle) settings.useStandardFolder();
        // The folder setting is not observed: what the buttons changed shows
        // next, once the pressed button's own signal has returned.
        QMetaObject::invokeMethod(root, [this] { render(); }, Qt::QueuedConnection);
    }

    // Besides observed changes, a press or renderNow also leads here, so the earlier observation
    // is cancelled first and cannot add a second draw for the same change.
    void render() {
        observation.cancel();
        observation = Observation::track([this] { apply(); }, [this] { render(); }, area<MainQueue>(model));
    }

    // Takes one snapshot in shown and draws the rows from it. The order is fixed: switches,
    // profiles with the folder as last row, problems, the message, then the folder buttons.
    // Calling it outside render would draw once but register nothing to watch.
    void apply() {
        shown = Shown{settings.ownedRows(), settings.profileRows(), settings.folder().string(), settings.problemLines(),
                      message, {reloadTitle, saveExampleTitle, revealTitle, chooseFolderTitle}};
        if (settings.showsUseStandardFolder()) shown.buttons.push_back(standardFolderTitle);

        clearDevicesLayout(ownedRows);
        for (const auto& row : shown.owned) {
            auto* line = new QHBoxLayout();
            line->setSpacing(6);
            // The root is only a first parent: once the line joins ownedRows, Qt moves its widgets
            // into the group box that holds that layout.
            auto* check = new QCheckBox(qs(row.name), root);
            check->setObjectName(qs("owned." + row.id));
            // Set before the signal is connected, so filling in the stored value does not call
            // setOwned.
            check->setChecked(row.owned);
            QObject::connect(check, &QCheckBox::toggled, root,
                             [this, id = row.id](bool on) { settings.setOwned(id, on); });
            line->addWidget(check);
            if (row.connected) line->addWidget(devicesCaption(Settings::connectedNote, root));
            line->addStretch(1);
            ownedRows->addLayout(line);
        }

        while (profileRows->rowCount() > 0) profileRows->removeRow(0);
        // The old rows went through removeRow, which deletes a form row's widgets as well, so this
        // form needs no clearDevicesLayout.
        for (const auto& row : shown.profiles) {
            auto* name = new QLabel(qs(row.name), root);
            name->setTextFormat(Qt::PlainText);
            profileRows->addRow(name, secondaryLabel(qs(row.origin), root));
        }
        auto* folder = new QLabel(root);
        folder->setTextFormat(Qt::PlainText);
        folder->setObjectName(QStringLiteral("devicesFolder"));
        folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // A path wider than 360 pixels loses its middle, so the start and the last folder name
        // stay readable; the tooltip carries the whole path.
        folder->setText(QFontMetrics(folder->font()).elidedText(qs(shown.folder), Qt::ElideMiddle, devicesFolderWidth));
        folder->setToolTip(qs(shown.folder));
        profileRows->addRow(qs("Folder"), folder);

        clearDevicesLayout(lines);
        for (const auto& problem : shown.problems) {
            // Problem lines are plain text, so markup characters in them show literally, and they
            // can be selected for copying.
            auto* line = new QLabel(qs(problem), root);
            line->setTextFormat(Qt::PlainText);
            line->setWordWrap(true);
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            QPalette palette = line->palette();
            palette.setColor(QPalette::WindowText, devicesProblemOrange);
            line->setPalette(palette);
            QFont font = line->font();
            font.setPointSizeF(font.pointSizeF() * 0.9);
            line->setFont(font);
            lines->addWidget(line);
        }
        if (message) {
            auto* line = secondaryLabel(qs(*message), root);
            line->setTextFormat(Qt::PlainText);
            line->setWordWrap(true);
            lines->addWidget(line);
        }

        clearDevicesLayout(folderButtons);
        folderButtons->addWidget(button(chooseFolderTitle, root));
        if (settings.showsUseStandardFolder()) folderButtons->addWidget(button(standardFolderTitle, root));
        folderButtons->addStretch(1);
    }
};

// A view made directly like this is not stored in its root, so of() finds none for that widget;
// makeDevicesSettingsView adds that step.
DevicesSettingsView::DevicesSettingsView(AppModel& model, QWidget* parent) : impl_(std::make_unique<Impl>(model)) {
    impl_->build(parent);
    impl_->render();
}

// The change callback captures the Impl pointer, so it is cancelled before Impl goes.
DevicesSettingsView::~DevicesSettingsView() { impl_->observation.cancel(); }

QWidget* DevicesSettingsView::widget() const { return impl_->root; }

// Returns null for a null widget, for a widget of another type, and for a root that holds no view
// yet.
DevicesSettingsView* DevicesSettingsView::of(QWidget* widget) {
    auto* root = dynamic_cast<DevicesSettingsRoot*>(widget);
    return root ? root->view.get() : nullptr;
}

void DevicesSettingsView::renderNow() { impl_->render(); }
DevicesSettingsView::Shown DevicesSettingsView::shown() const { return impl_->shown; }
void DevicesSettingsView::press(const std::string& buttonTitle) { impl_->press(buttonTitle); }
// Unlike press, this queues no render; a redraw comes through the observation.
void DevicesSettingsView::setOwned(const std::string& id, bool owned) { impl_->settings.setOwned(id, owned); }

// The widget pointer is taken before the move, since the local view is empty afterwards. The cast
// holds because build always creates a DevicesSettingsRoot. From here, deleting the widget deletes
// the view.
QWidget* makeDevicesSettingsView(AppModel& model, QWidget* parent) {
    auto view = std::make_unique<DevicesSettingsView>(model, parent);
    QWidget* widget = view->widget();
    static_cast<DevicesSettingsRoot*>(widget)->view = std::move(view);
    return widget;
}

}  // namespace velk
