/*
 * Turns the devices state into sidebar rows and serves what the list needs around them. The list
 * takes rows() and then calls rowsShown() with them, which places the rename field and opens the
 * rows leading to a changed drive selection. Menu clicks and rename answers go out through one
 * calls object, guarded by shared flags that the callbacks hold weakly, so a late answer does
 * nothing. The badge and sign widgets have no parent and work as stamps: filled with a row's
 * values, then painted as pixmaps.
 */
#include "VelkStudio/Views/Devices/DeviceSidebarSection.hpp"

#include <QAction>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/Composition/Devices/DeviceSidebarRows.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/DeviceSidebar/DeviceSidebarCalls.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarNesting.hpp"
#include "VelkStudio/Views/Devices/DeviceRenameField.hpp"
#include "VelkStudio/Views/Devices/FreeSlotsBadge.hpp"
#include "VelkStudio/Views/Devices/NameIssueIcon.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

namespace {

constexpr double driveBadgePadding = 5;
constexpr int driveSignSize = 14;

// Both rows() and menu() gather their inputs here, so a menu is worked out from the same set of
// values as the row it belongs to.
DeviceSidebarInputs sectionInputsOf(const DevicesState& devices, const SidebarNestingState& nesting,
                             const std::vector<DeviceProfile>& profiles) {
    return DeviceSidebarInputs{devices.drives(), devices.otherDrives(), devices.contents(),
                               nesting,          devices.renamingUsb(), profiles};
}

// Calls itself for a setUp item, whose own items fill a submenu. The click handler copies its
// item, since the vector it comes from is gone by the time the user clicks. It holds `alive`
// weakly: once the section is destroyed the lock fails, and a menu still open no longer reaches
// `calls`, which died with the section.
void addDriveMenuItems(QMenu* menu, const std::vector<DeviceMenuItem>& items, DeviceSidebarCalls& calls,
                  const std::shared_ptr<bool>& alive) {
    for (const DeviceMenuItem& item : items) {
        if (item.action == DeviceMenuItem::Action::divider) {
            menu->addSeparator();
            continue;
        }
        const QString title = qs(DeviceSidebarRows::menuTitle(item.title));
        if (item.action == DeviceMenuItem::Action::setUp) {
            QMenu* sub = menu->addMenu(title);
            sub->setEnabled(item.enabled);
            addDriveMenuItems(sub, item.items, calls, alive);
            continue;
        }
        QAction* action = menu->addAction(title);
        action->setEnabled(item.enabled);
        QObject::connect(action, &QAction::triggered, menu,
                         [item, &calls, life = std::weak_ptr<bool>(alive)] {
                             if (life.lock()) DeviceSidebarActions::perform(item, calls);
                         });
    }
}

}  // namespace

// The one rename field, the set it edits, and whether its answers still
// count (a field taken away by the state commits nothing).
struct DeviceSidebarSection::Field {
    // The list's viewport is the parent and can delete the widget first, so this is a QPointer and
    // is tested before use.
    QPointer<DeviceRenameField> widget;
    // Index into the rows last shown; placeField() renews it and reposition() passes it to
    // titleRect_.
    int row = -1;
    std::string drive;
    std::string set;
    std::shared_ptr<bool> live = std::make_shared<bool>(true);

    // The flag goes false before the widget is hidden, so an answer the field gives while going
    // away is dropped. At that moment the shared pointer still exists and a weak lock would
    // succeed, which is why the callbacks test the value as well. deleteLater() lets a field that
    // is still inside its own event handler finish first.
    ~Field() {
        *live = false;
        if (!widget) return;
        widget->hide();
        widget->deleteLater();
    }
};

DeviceSidebarSection::DeviceSidebarSection(const AppEnvironment& environment, SidebarNesting& nesting,
                                           QListView* list)
    : environment_(environment),
      nesting_(nesting),
      list_(list),
      calls_(modelDeviceSidebarCalls(environment.model)),
      badge_(std::make_unique<FreeSlotsBadge>(0, driveBadgePadding)),
      sign_(std::make_unique<NameIssueIcon>()) {
    // The section is no QObject, so this one stands in as the connection's context. It is the last
    // member declared and thus the first destroyed, which cuts the scroll signal before field_ and
    // titleRect_ go.
    listening_ = std::make_unique<QObject>();
    QObject::connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, listening_.get(), [this] { reposition(); });
}

// Works with the function kept from the last rowsShown(), and does nothing before the first one or
// while no field is open.
void DeviceSidebarSection::reposition() {
    if (field_ && field_->widget && titleRect_) field_->widget->setGeometry(titleRect_(field_->row));
}

// Defaulted here because Field is complete only in this file; a unique_ptr cannot delete an
// incomplete type.
DeviceSidebarSection::~DeviceSidebarSection() = default;

// The drive selection is read and dropped on purpose: the read lets the list's observation notice
// a change of selection alone, and the refresh that follows brings rowsShown() its chance to open
// rows.
std::vector<SidebarRow> DeviceSidebarSection::rows() {
    const DevicesState& devices = environment_.devices;
    const std::vector<DeviceProfile> profiles = devices.setUpProfiles();
    (void)environment_.libraryState.usbSelectionValue();
    return DeviceSidebarRows::rows(sectionInputsOf(devices, nesting_.state(), profiles));
}

void DeviceSidebarSection::rowsShown(const std::vector<SidebarRow>& rows,
                                     const std::function<QRect(int)>& titleRect) {
    titleRect_ = titleRect;
    placeField(rows, titleRect);
    // On the first showing and whenever the library's drive selection
    // changes; a cleared selection closes nothing.
    const std::optional<UsbSelection> selection = environment_.libraryState.usbSelectionValue();
    // Two nested optionals: the outer one is empty until the first showing, the inner one is the
    // selection itself. A first showing without a selection therefore passes once, and later
    // refreshes with an equal selection stop here, leaving closed a row the user has closed since.
    if (revealed_ && *revealed_ == selection) return;
    // Stored before rows are opened, so a refresh set off by opening them finds the selection
    // unchanged.
    revealed_ = selection;
    for (const std::string& key : DeviceSidebarRows::revealKeys(selection)) nesting_.updateStickRow(key, true);
}

bool DeviceSidebarSection::toggle(const SidebarRow& row) {
    if (row.openKey.empty() || !row.hasChildren) return false;
    // Read again now: the row may have been drawn before the last change.
    return nesting_.updateStickRow(row.openKey, !nesting_.state().isStickRowOpen(row.openKey));
}

std::vector<DeviceMenuItem> DeviceSidebarSection::menu(const SidebarRow& row) {
    const DevicesState& devices = environment_.devices;
    const std::vector<DeviceProfile> profiles = devices.setUpProfiles();
    return DeviceSidebarRows::menu(row, sectionInputsOf(devices, nesting_.state(), profiles));
}

// Gives null for a row without menu items, so callers must test the result before showing it.
QMenu* DeviceSidebarSection::makeMenu(const SidebarRow& row, QWidget* parent) {
    const std::vector<DeviceMenuItem> items = menu(row);
    if (items.empty()) return nullptr;
    auto* made = new QMenu(parent);
    made->setAttribute(Qt::WA_DeleteOnClose);
    made->setObjectName(QStringLiteral("driveRowMenu"));
    addDriveMenuItems(made, items, *calls_, alive_);
    return made;
}

std::string DeviceSidebarSection::chevronHelp(const SidebarRow& row) {
    switch (row.deviceKind) {
    case DeviceRowKind::set:
    case DeviceRowKind::poolSet: return row.isOpen ? "Hide banks" : "Show banks";
    case DeviceRowKind::pool:
    case DeviceRowKind::poolFolder: return row.isOpen ? "Hide folders" : "Show folders";
    default: return {};
    }
}

// Measures with the same badge that paintBadge() draws, so the reserved width fits the picture.
// What counts is whether the row has a badge value, not how large it is.
int DeviceSidebarSection::badgeWidth(const SidebarRow& row) const {
    if (!row.badge) return 0;
    badge_->setCount(*row.badge);
    return badge_->sizeHint().width();
}

int DeviceSidebarSection::signWidth(const SidebarRow& row) {
    return row.nameReport && !row.nameReport->isClean() ? driveSignSize : 0;
}

void DeviceSidebarSection::paintBadge(QPainter* painter, const SidebarRow& row, const QRect& frame) const {
    if (!row.badge || frame.isEmpty()) return;
    badge_->setCount(*row.badge);
    const QSize size = badge_->sizeHint();
    badge_->resize(size);
    // Without a parent the badge inherits no palette from the list; its text tint depends on how
    // dark the window colour is.
    badge_->setPalette(list_->palette());
    // QRect::right() is the last pixel inside, hence the + 1: in a frame from 100 with width 30,
    // right() is 129, and a badge 20 wide starts at 110 and ends flush at 129.
    painter->drawPixmap(frame.right() - size.width() + 1, frame.center().y() - size.height() / 2, badge_->grab());
}

void DeviceSidebarSection::paintSign(QPainter* painter, const SidebarRow& row, const QRect& frame) const {
    // A width above 0 also proves that nameReport is set, which the dereference below relies on.
    if (!signWidth(row) || frame.isEmpty()) return;
    sign_->setReport(*row.nameReport);
    sign_->resize(driveSignSize, driveSignSize);
    const QPixmap picture = sign_->pixmap();
    painter->drawPixmap(frame.left(), frame.center().y() - driveSignSize / 2, picture);
}

DeviceRenameField* DeviceSidebarSection::renameField() const { return field_ ? field_->widget.data() : nullptr; }

// Keeps the present field while it edits the same drive and set, so typed text and cursor survive
// a refresh, and builds a new one only for another target. Without a set row being renamed whose
// selection names a set, the field is removed.
void DeviceSidebarSection::placeField(const std::vector<SidebarRow>& rows,
                                      const std::function<QRect(int)>& titleRect) {
    int at = -1;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].renaming && rows[i].deviceKind == DeviceRowKind::set) at = static_cast<int>(i);
    const SidebarRow* row = at >= 0 ? &rows[static_cast<std::size_t>(at)] : nullptr;
    const auto* usb = row && row->selection ? std::get_if<UsbSelection>(&row->selection->value) : nullptr;
    const auto* chosen = usb ? std::get_if<UsbSelection::Set>(&usb->area) : nullptr;
    if (!chosen || !chosen->name) {
        field_.reset();
        return;
    }
    const std::string name = *chosen->name;
    if (!field_ || !field_->widget || field_->drive != row->driveID || field_->set != name) {
        field_.reset();
        auto field = std::make_unique<Field>();
        field->drive = row->driveID;
        field->set = name;
        // The callbacks take copies of the drive and the name, because `row` points into the
        // caller's vector and is good only during this call.
        const std::weak_ptr<bool> live = field->live;
        const std::string drive = row->driveID;
        DevicesState& devices = environment_.devices;
        DeviceSidebarCalls& calls = *calls_;
        auto report = [&devices, drive, name](const std::string& typed) {
            // Looked up anew at each check; a drive that is no longer known has no layout to check
            // against and gives an empty report.
            const auto onDrive = devices.drive(drive);
            if (!onDrive) return DeviceNameReport{};
            return DeviceSidebarRows::renameReport(onDrive->device.layout(),
                                                   devices.contents(drive).value_or(DeviceContents{}), name, typed);
        };
        auto commit = [&calls, live, drive, name](const std::string& typed) {
            const auto counts = live.lock();
            if (counts && *counts) DeviceSidebarActions::commitSetRename(calls, drive, name, typed);
        };
        auto cancel = [&calls, live] {
            const auto counts = live.lock();
            if (counts && *counts) DeviceSidebarActions::cancelRename(calls);
        };
        field->widget = new DeviceRenameField(name, "Set name", report, commit, cancel, list_->viewport());
        field_ = std::move(field);
    }
    // Done for a kept field too, since rows added or removed above it change its index and place.
    field_->row = at;
    field_->widget->setGeometry(titleRect(at));
    if (!field_->widget->isVisible()) field_->widget->show();
}

}  // namespace velk
