// The inspector's section of one device's per-sample settings: a
// disclosure over the grouped rows, "Reset All" and the note.

#include "VelkStudio/Views/Inspector/DeviceSettingsSection.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Devices/DeviceValueEditsCoordinator.hpp"
#include "VelkStudio/Views/Inspector/InspectorWidgets.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"

namespace velk {

namespace DS = DeviceSettings;
using InspectorWidgets::caption;
using InspectorWidgets::qs;

// The state behind the section. The handlers read ids when they run, so an edit goes to the
// samples given by the latest show, without rebuilding the rows.
struct DeviceSettingsSection::Impl {
    AppModel& model;
    DeviceProfile device;
    std::vector<std::int64_t> ids;
    bool open = false;
    bool anyChanged = false;

    // Cleared by Qt when the parent window deletes the widget first, which the destructor relies
    // on.
    QPointer<QWidget> root;
    QToolButton* disclosure = nullptr;
    QWidget* body = nullptr;
    QPushButton* resetAll = nullptr;
    std::vector<std::unique_ptr<DeviceSettingRow>> rows;

    Impl(AppModel& model, DeviceProfile device) : model(model), device(std::move(device)) {}

    // The one way out for edits from the rows and from Reset All: the shown samples go to the
    // coordinator together in a single call, not one by one.
    void change(const std::string& name, const DeviceValueEditsCoordinator::Change& edit) {
        area<DeviceValueEditsCoordinator>(model).changeDeviceValues(ids, device, name, edit);
    }

    // Runs once, from the constructor; later calls of show update the widgets made here.
    void build(QWidget* parent) {
        root = new QWidget(parent);
        root->setObjectName(QStringLiteral("deviceSettings"));
        auto* column = new QVBoxLayout(root);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        disclosure = new QToolButton(root);
        disclosure->setObjectName(QStringLiteral("deviceSettingsDisclosure"));
        disclosure->setText(qs(DS::sectionTitle(device.shortName)));
        disclosure->setCheckable(true);
        disclosure->setAutoRaise(true);
        disclosure->setArrowType(Qt::RightArrow);
        disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        QFont bold = disclosure->font();
        bold.setBold(true);
        disclosure->setFont(bold);
        QObject::connect(disclosure, &QToolButton::toggled, root, [this](bool on) { setOpen(on); });
        column->addWidget(disclosure);

        body = new QWidget(root);
        auto* stack = new QVBoxLayout(body);
        stack->setContentsMargins(0, 4, 0, 0);
        stack->setSpacing(6);
        const SampleParameterSpec spec = device.settingsSpec();
        for (const auto& [group, parameters] : DS::groups(spec)) {
            auto* groupTitle = secondaryLabel(qs(title(group)), body);
            QFont font = groupTitle->font();
            font.setBold(true);
            groupTitle->setFont(font);
            caption(groupTitle);
            groupTitle->setContentsMargins(0, 2, 0, 0);
            groupTitle->setObjectName(QStringLiteral("deviceSettingsGroup"));
            stack->addWidget(groupTitle);
            for (const auto& parameter : parameters) {
                // A copy for the callbacks, which run long after the loop's parameter is gone.
                const SampleParameter p = parameter;
                auto row = std::make_unique<DeviceSettingRow>(
                        parameter,
                        [this, p](std::int64_t value) {
                            // The name is built when the edit happens, so its count is that of the
                            // samples shown then.
                            change(DS::changeName(p, ids.size()),
                                   [p, value](SampleParameterValues& values) { values.set(p, value); });
                        },
                        [this, p] {
                            change(DS::resetName(p, ids.size()),
                                   [id = p.id](SampleParameterValues& values) { values.reset(id); });
                        },
                        body);
                stack->addWidget(row->widget());
                rows.push_back(std::move(row));
            }
        }
        auto* actions = new QHBoxLayout();
        actions->addStretch(1);
        resetAll = InspectorWidgets::smallButton(DS::resetAllTitle, body);
        // Replaces the whole set by an empty one in a single change instead of running the rows'
        // resets one after another.
        QObject::connect(resetAll, &QPushButton::clicked, root, [this] {
            change(DS::resetAllName(device.shortName, ids.size()),
                   [](SampleParameterValues& values) { values = SampleParameterValues{}; });
        });
        actions->addWidget(resetAll);
        stack->addLayout(actions);
        auto* note = secondaryLabel(qs(DS::note), body);
        caption(note, 0.8);
        note->setWordWrap(true);
        stack->addWidget(note);
        column->addWidget(body);
        // Closed to match open, which starts false; the arrow was set to the right above.
        body->setVisible(false);
    }

    // Reached from a click, where the button is already checked, and from code, where it may not
    // be. The blocker stops setChecked from emitting toggled and calling this again.
    void setOpen(bool on) {
        open = on;
        const QSignalBlocker quiet(disclosure);
        disclosure->setChecked(on);
        disclosure->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
        body->setVisible(on);
    }

    // Stores the ids first, because the values are then read for them. The values are fetched once
    // and shared by the title, Reset All and the rows, so these agree with each other. The
    // highlighted title tells of changed values even while the section is closed.
    void show(const std::vector<std::int64_t>& shownIDs) {
        ids = shownIDs;
        const auto all = DS::allValues(area<DevicesState>(model).values(), ids, device.id);
        anyChanged = DS::anyChanged(all);
        QPalette palette = disclosure->palette();
        palette.setColor(QPalette::ButtonText, anyChanged ? root->palette().color(QPalette::Highlight)
                                                          : root->palette().color(QPalette::WindowText));
        disclosure->setPalette(palette);
        resetAll->setVisible(anyChanged);
        // Each row picks its own parameter's state out of the same values.
        for (auto& row : rows) row->update(DS::rowState(row->parameter(), all));
    }
};

DeviceSettingsSection::DeviceSettingsSection(AppModel& model, DeviceProfile device, QWidget* parent)
    : impl_(std::make_unique<Impl>(model, std::move(device))) {
    impl_->build(parent);
}

// Runs before impl_ is released, so the rows and the state that the signal handlers point at still
// exist while the widgets are deleted. Deleting a null pointer does nothing.
DeviceSettingsSection::~DeviceSettingsSection() {
    // The widgets go with the section, unless their window took them first.
    delete impl_->root.data();
}

// Null once the parent window has deleted the widget.
QWidget* DeviceSettingsSection::widget() const { return impl_->root; }
const DeviceProfile& DeviceSettingsSection::device() const { return impl_->device; }
void DeviceSettingsSection::show(const std::vector<std::int64_t>& ids) { impl_->show(ids); }
bool DeviceSettingsSection::isOpen() const { return impl_->open; }
void DeviceSettingsSection::setOpen(bool open) { impl_->setOpen(open); }
const std::vector<std::unique_ptr<DeviceSettingRow>>& DeviceSettingsSection::rows() const { return impl_->rows; }
QToolButton* DeviceSettingsSection::disclosure() const { return impl_->disclosure; }
QWidget* DeviceSettingsSection::resetAll() const { return impl_->resetAll; }

// Null when the device has no such parameter; otherwise the section keeps ownership and the
// pointer is good for its lifetime.
DeviceSettingRow* DeviceSettingsSection::row(const std::string& parameterID) const {
    for (const auto& row : impl_->rows)
        if (row->parameter().id == parameterID) return row.get();
    return nullptr;
}

// Lists the rows whether the section is open or closed.
DeviceSectionShown DeviceSettingsSection::shown() const {
    DeviceSectionShown shown{DS::sectionTitle(impl_->device.shortName), impl_->open, {}};
    for (const auto& row : impl_->rows) shown.rows.push_back(row->shown());
    return shown;
}

}  // namespace velk
