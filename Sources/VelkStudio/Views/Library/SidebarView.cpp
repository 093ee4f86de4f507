/*
 * Shows the library sidebar as one flat list of rows rebuilt from the app's state. Impl::render
 * reads that state under an observation, has sidebarRows turn it into rows, swaps them into
 * RowModel and then brings the selection, drop zones, covers and alerts into line. Clicks, keys
 * and menus change the state and not the rows, and scheduleRender folds their requests into one
 * later drawing. Painting, hit tests and tooltips all take their positions from geometryOf. The
 * root widget owns the view, so posted work and callbacks first check the alive token.
 */
#include "VelkStudio/Views/Library/SidebarView.hpp"

#include <QAbstractListModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QHelpEvent>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <map>
#include <set>

#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarNesting.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"
#include "VelkStudio/Views/WindowKeys.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Coordination/Backup/BackupCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkStudio/Composition/Library/KeyRegistry.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Composition/Collections/CollectionViewValues.hpp"
#include "VelkStudio/Coordination/Collections/CollectionMenus.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Collections/CoverImage.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Drops/DropsCoordinator.hpp"
#include "VelkStudio/Views/Collections/CollectionSidebarDialogs.hpp"
#include "VelkStudio/Views/Devices/DeviceRenameField.hpp"
#include "VelkStudio/Views/Devices/DeviceSidebarSection.hpp"
#include "VelkStudio/Views/Collections/CoverPicture.hpp"
#include "VelkStudio/Views/SampleDrag.hpp"
#include "VelkStudio/Views/SampleMenuView.hpp"

namespace velk {

namespace {

// Row sizes used by sizeHint, geometryOf and the paint functions alike. A size changed in just one
// of those places would move the drawing away from the spots that answer clicks and tooltips.
constexpr int sideMargin = 8;
constexpr int itemHeight = 24;
constexpr int headerTopSpace = 6;
constexpr int dividerHeight = 9;
constexpr int warningSize = 12;

using Row = SidebarRow;

// Taken from the palette's text colour at 55 % opacity, so quiet text follows a light or dark
// theme without a colour of its own.
QColor secondary(const QPalette& palette) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.55f);
    return color;
}

// Scales the given font, so a 10 point list font gives 8.5 point captions. Counts are painted in
// this size, so code that needs positions depending on a count's width has to measure with it too.
QFont captionFont(QFont font) {
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

// Where the parts of an item row sit, left to right.
struct RowGeometry {
    QRect chevron;     // folders only: the 10 × 10 frame
    QRect chevronHit;  // folders only: the clickable 14-wide strip
    QRect icon;        // the 22-wide icon column (empty for tags)
    QRect title;
    QRect warning;     // folders with missing files
    QRect count;
    QRect sign;        // drive rows: the name report's sign
    QRect badge;       // drive rows: the free-slot badge
};

// Lays a row out from both ends: x moves right past inset, chevron and icon, right moves left past
// badge and count, and the title gets what remains. Parts the row lacks stay null rectangles,
// which callers test before painting. The chevron and the title's left edge depend on neither the
// font metrics nor the badge width, so callers that need just those may pass any metrics and leave
// the badge out.
RowGeometry geometryOf(const Row& row, const QRect& rect, const QFontMetrics& titleMetrics,
                       const QFontMetrics& countMetrics, int badgeWidth = 0) {
    RowGeometry g;
    int x = rect.left() + sideMargin + row.leadingInset;
    const int mid = rect.center().y();
    // A drive's rows stand one step in below it, and banks and Pool folders further.
    if (row.deviceKind != DeviceRowKind::none) x += (row.depth > 0 ? SidebarMetrics::folderIndent : 0) + row.indent;
    if (row.isFolder || row.hasDisclosure) {
        // Just folders indent by depth here; a drive's row has already had its step added above,
        // and a second one would push it too far right.
        if (row.isFolder) x += row.depth * SidebarMetrics::folderIndent;
        g.chevron = QRect(x, mid - SidebarMetrics::chevron / 2, SidebarMetrics::chevron, SidebarMetrics::chevron);
        // Starts 2 to the left of the chevron and spans the full row height, which makes a small
        // target easier to hit. With x = 8 the 10-wide chevron covers 8 to 17 and the 14-wide
        // strip 6 to 19.
        g.chevronHit = QRect(x - 2, rect.top(), SidebarMetrics::chevronHitWidth, rect.height());
        x += SidebarMetrics::chevron + SidebarMetrics::folderSpacing;
    }
    if (!row.symbol.empty()) {
        g.icon = QRect(x, rect.top(), SidebarMetrics::iconColumn, rect.height());
        x += SidebarMetrics::iconColumn + SidebarMetrics::labelSpacing;
    }
    // QRect::right() is the last pixel inside the rectangle. For a row 200 wide starting at 0 this
    // gives 199 - 8 = 191, and a count 14 wide then covers 177 to 190.
    int right = rect.right() - sideMargin;
    if (badgeWidth > 0) {
        g.badge = QRect(right - badgeWidth, rect.top(), badgeWidth, rect.height());
        right -= badgeWidth + SidebarMetrics::folderSpacing;
    }
    if (row.count) {
        const int width = countMetrics.horizontalAdvance(QString::number(*row.count));
        g.count = QRect(right - width, rect.top(), width, rect.height());
        right -= width + SidebarMetrics::folderSpacing;
    }
    int titleWidth = std::max(0, right - x);
    if (row.missingTip) {
        // The sign follows the text, so the title shrinks to its text's width and always leaves
        // room for the sign. With 100 pixels free, a 40-wide title has the sign right behind it,
        // while a 300-wide title is cut so that the sign takes the last 12 pixels. The clamp below
        // keeps a very narrow sidebar from giving a negative width.
        titleWidth = std::min(titleWidth - warningSize - SidebarMetrics::folderSpacing,
                              titleMetrics.horizontalAdvance(qs(row.title)));
        titleWidth = std::max(0, titleWidth);
        g.warning = QRect(x + titleWidth + SidebarMetrics::folderSpacing, mid - warningSize / 2, warningSize,
                          warningSize);
    }
    // Works as the missing-files sign does: the title gives up the sign's width and the gap, and
    // the sign stands directly behind the text. A width of zero means the row has no sign.
    if (const int sign = DeviceSidebarSection::signWidth(row); sign > 0) {
        titleWidth = std::max(0, std::min(titleWidth - sign - SidebarMetrics::folderSpacing,
                                          titleMetrics.horizontalAdvance(qs(row.title))));
        g.sign = QRect(x + titleWidth + SidebarMetrics::folderSpacing, mid - sign / 2, sign, sign);
    }
    g.title = QRect(x, rect.top(), titleWidth, rect.height());
    return g;
}

// What a row's chevron turns under: a folder by its id, a drive's row by its
// open key (marked apart, so no folder id can meet it).
std::string turnKeyOf(const Row& row) {
    // An empty key means the row's chevron is not animated. startTurns skips such a row and
    // angleFor falls back to its open state, so a collection's chevron changes at once instead of
    // turning.
    if (row.isFolder) return row.folderID;
    if (row.deviceKind != DeviceRowKind::none && !row.openKey.empty()) return "usb|" + row.openKey;
    return {};
}

// Holds the rows for the list and hands out their text. Everything else about a row is read
// straight from the rows vector by the delegate and the view, through Impl::rowAt.
class RowModel final : public QAbstractListModel {
public:
    std::vector<Row> rows;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const Row& row = rows[static_cast<std::size_t>(index.row())];
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return qs(row.title);
        // The tip is turned from plain text into escaped rich text, so a name holding angle
        // brackets shows as it was typed.
        if (role == Qt::ToolTipRole && !row.tooltip.empty()) return Qt::convertFromPlainText(qs(row.tooltip));
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        const Row& row = rows[static_cast<std::size_t>(index.row())];
        // An item without a selection value is enabled but cannot be selected, as is a header or
        // an add row; those still take clicks in SidebarList::mousePressEvent. A divider has no
        // flags at all.
        if (row.kind == Row::Kind::item && row.selection) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        return row.kind == Row::Kind::divider ? Qt::NoItemFlags : Qt::ItemIsEnabled;
    }
    // Swaps all rows in one model reset. The reset drops the list's selection and current row, so
    // render calls applySelection afterwards, and it ends every Row pointer taken from the old
    // vector.
    void replace(std::vector<Row> next) {
        beginResetModel();
        rows = std::move(next);
        endResetModel();
    }
};

}  // namespace

class SidebarList;

// The state behind the view, shared by reference with the list and the delegate. It belongs to the
// SidebarView and goes with it, so functions that may run later hold a weak copy of alive and test
// it before they touch anything here.
struct SidebarView::Impl {
    const AppEnvironment& environment;
    AppModel& model;
    MainQueue& queue;
    // The one strong reference. The destructor resets it, after which each weak copy fails to lock
    // and the work holding it ends without reading the freed Impl.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    QWidget* root = nullptr;
    SidebarList* list = nullptr;
    RowModel rowModel;
    std::unique_ptr<SidebarNesting> nestingState;
    std::unique_ptr<DeviceSidebarSection> drives;
    Observation observation;
    // True from scheduleRender until the queued drawing starts or renderNow takes its place.
    bool renderQueued = false;
    // Set while code changes the rows or the selection, so selectionChosen does not take that
    // change for a choice made by the user.
    bool applying = false;
    bool reduceMotion = false;
    // Two levels of optional keep two cases apart: the outer one is empty before the first
    // showing, the inner one is empty when the last showing had no folder selected. With a single
    // level, a first showing and no selection would look the same.
    std::optional<std::optional<std::string>> revealed;  // the folder last revealed
    // Current angle in degrees by turnKeyOf key. A key is present just while its chevron turns;
    // without one the angle comes from the row's isOpen.
    std::map<std::string, double> turning;               // chevrons mid-turn
    // The animations delete themselves when they stop, so these pointers turn null on their own
    // and a later turn can test them.
    std::map<std::string, QPointer<QVariantAnimation>> animations;
    // The box deletes itself on closing, which makes this null again. A null pointer therefore
    // means that no removal alert is open and another may be shown.
    QPointer<QMessageBox> alert;
    // Collections: the open alerts, the rows' drop zones, what the last
    // drawing outlined, and what the last reveal and thumbnail loads saw.
    QPointer<QDialog> renameDialog;
    QPointer<QMessageBox> deleteBox;
    // One invisible widget per shown collection, by id. They are children of the list's viewport,
    // so Qt may delete them with it, and the guarded pointers notice.
    std::map<std::int64_t, QPointer<QWidget>> dropProxies;
    // The drop target the proxies were last marked on. It is compared and replaced but never read
    // through, so it does no harm if that object has since gone.
    WindowDrop* markedOn = nullptr;
    std::optional<DropZone> hover;
    // The collections whose outline has really been painted since the hover last changed.
    // paintItem fills it and render empties it.
    mutable std::set<std::int64_t> outlined;
    std::optional<std::pair<std::optional<std::int64_t>, std::vector<CollectionRecord>>> revealedCollection;
    // For each collection, the coverUpdated value its thumbnail was last asked for.
    std::map<std::int64_t, double> thumbnailsAsked;

    Impl(const AppEnvironment& e, MainQueue& q) : environment(e), model(e.model), queue(q) {}

    // Returns null for an index outside the rows. An invalid QModelIndex has row -1, so callers
    // may pass indexAt(point).row() without a check of their own. The pointer reaches into the
    // model's vector and holds until the next replace.
    const Row* rowAt(int index) const {
        if (index < 0 || index >= static_cast<int>(rowModel.rows.size())) return nullptr;
        return &rowModel.rows[static_cast<std::size_t>(index)];
    }
    int indexOfSelection(const SidebarSelection& selection) const {
        for (std::size_t i = 0; i < rowModel.rows.size(); ++i)
            if (rowModel.rows[i].selection == selection && rowModel.rows[i].kind == Row::Kind::item)
                return static_cast<int>(i);
        return -1;
    }
    int indexOfCollection(std::int64_t id) const {
        for (std::size_t i = 0; i < rowModel.rows.size(); ++i)
            if (rowModel.rows[i].collectionID == id) return static_cast<int>(i);
        return -1;
    }
    int indexOfFolder(const std::string& id) const {
        for (std::size_t i = 0; i < rowModel.rows.size(); ++i)
            if (rowModel.rows[i].isFolder && rowModel.rows[i].folderID == id) return static_cast<int>(i);
        return -1;
    }

    // Several requests before the queue runs give one drawing: the first posts the job and the
    // rest see the flag and return. The job clears the flag before it calls render, so a change
    // that arrives during the drawing queues another one instead of being lost.
    void scheduleRender() {
        if (renderQueued) return;
        renderQueued = true;
        queue.post([this, alive = std::weak_ptr(alive)] {
            if (!alive.lock() || !renderQueued) return;
            renderQueued = false;
            render();
        });
    }

    void render();
    void applySelection();
    void selectionChosen();
    void startTurns(const std::vector<Row>& before, const std::vector<Row>& after);
    void showAlertIfRequested();
    void fillMenu(QMenu* menu, const std::vector<SidebarMenuItem>& items, std::optional<std::int64_t> rootID);
    void placeDropZones();
    void revealSelectedCollection(const std::optional<std::int64_t>& selection,
                                  const std::vector<CollectionRecord>& records);
    void loadThumbnails(const std::vector<CollectionRecord>& records);
    CollectionMenuContext collectionMenuContext();
    SidebarView* owner = nullptr;
};

namespace {

// The widget that owns its view: whoever deletes it, usually its Qt parent, ends the SidebarView
// too.
class SidebarRoot final : public QWidget {
public:
    using QWidget::QWidget;
    std::unique_ptr<SidebarView> view;
    // The body runs before QWidget's destructor deletes the children, so the view and its drives
    // section are torn down while the list they point to still exists.
    ~SidebarRoot() override { view.reset(); }
};

}  // namespace

// The list: headers, chevrons and the add row answer clicks themselves;
// item rows select as a list does.
class SidebarList final : public QListView {
public:
    SidebarList(SidebarView::Impl& impl, QWidget* parent) : QListView(parent), impl_(impl) {}

    // Gives the angle mid-turn if there is one, else 90 degrees for open and 0 for closed. The
    // symbol points right, so 90 makes it point down.
    double angleFor(const Row& row) const {
        const auto found = impl_.turning.find(turnKeyOf(row));
        if (found != impl_.turning.end()) return found->second;
        return row.isOpen ? 90.0 : 0.0;
    }

protected:
    // A press handled here returns without reaching QListView, so folding a section or turning a
    // chevron leaves the selection alone. Other presses, and those of other mouse buttons, go on
    // to the list's own handling.
    void mousePressEvent(QMouseEvent* event) override {
        const QModelIndex index = indexAt(event->position().toPoint());
        const Row* row = impl_.rowAt(index.row());
        if (row && event->button() == Qt::LeftButton) {
            if (row->kind == Row::Kind::header) {
                // Copied out because row points into the model's vector, and the layout change
                // below leads to rows being replaced.
                const SidebarSection section = row->section;
                impl_.environment.sidebar.modifyLayout(
                        [&](SidebarLayout& layout) { layout.setCollapsed(section, !layout.isCollapsed(section)); });
                impl_.scheduleRender();
                return;
            }
            if (row->kind == Row::Kind::addFolder) {
                area<FoldersCoordinator>(impl_.model).chooseFolder();
                return;
            }
            if (row->kind == Row::Kind::newCollection) {
                auto& collections = impl_.environment.collections;
                // The row asks for a collection at the top level, so a parent set by an earlier
                // request must not linger. The seed is an empty list of ids.
                collections.setNewCollectionParent(std::nullopt);
                collections.setNewCollectionSeed(std::vector<std::int64_t>{});
                return;
            }
            if (row->kind == Row::Kind::divider) return;
            // Chevrons answer just where paintItem draws them, on rows with children. On a row
            // without children a press on the same strip falls through and selects the row.
            if (row->collectionID && row->hasDisclosure && row->hasChildren) {
                // The title metrics stand in for the count's and the badge is left out, which is
                // fine here because neither moves the chevron's strip.
                const RowGeometry g = geometryOf(*row, visualRect(index), fontMetrics(), fontMetrics());
                if (g.chevronHit.contains(event->position().toPoint())) {
                    impl_.nestingState->updateCollection(*row->collectionID, !row->isOpen);
                    impl_.scheduleRender();
                    return;
                }
            }
            if (row->deviceKind != DeviceRowKind::none && row->hasChildren) {
                const RowGeometry g = geometryOf(*row, visualRect(index), fontMetrics(), fontMetrics());
                if (g.chevronHit.contains(event->position().toPoint())) {
                    impl_.drives->toggle(*row);
                    impl_.scheduleRender();
                    return;
                }
            }
            if (row->isFolder && row->hasChildren) {
                const RowGeometry g = geometryOf(*row, visualRect(index), fontMetrics(), fontMetrics());
                if (g.chevronHit.contains(event->position().toPoint())) {
                    impl_.nestingState->updateFolder(row->folderID, !row->isOpen);
                    impl_.scheduleRender();
                    return;
                }
            }
        }
        QListView::mousePressEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent* event) override {
        const Row* row = impl_.rowAt(indexAt(event->pos()).row());
        if (!row || !row->hasMenu) return;
        // Each open function shows its menu below the row, where a caller without a pointer wants
        // it. The move afterwards brings it to the mouse. They return null when there is no menu
        // to show for the row, hence the test.
        QMenu* menu = row->deviceKind != DeviceRowKind::none ? impl_.owner->openDriveMenu(indexAt(event->pos()).row())
                      : row->kind == Row::Kind::header       ? impl_.owner->openSectionMenu(row->section)
                      : row->collectionID            ? impl_.owner->openCollectionMenu(*row->collectionID)
                                                     : impl_.owner->openFolderMenu(row->folderID);
        if (menu) menu->move(event->globalPos());
    }

    bool viewportEvent(QEvent* event) override {
        // One row can have different tips for its chevron, its warning sign and the rest, so the
        // tip is looked up by point instead of through the model's tooltip role. An empty tip also
        // hides the one still showing from the row before.
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const QString tip = impl_.owner->shownToolTipAt(help->pos());
            if (tip.isEmpty()) {
                QToolTip::hideText();
            } else {
                QToolTip::showText(help->globalPos(), tip, viewport());
            }
            return true;
        }
        return QListView::viewportEvent(event);
    }

    void resizeEvent(QResizeEvent* event) override {
        QListView::resizeEvent(event);
        impl_.placeDropZones();
        impl_.drives->reposition();
    }

private:
    SidebarView::Impl& impl_;
};

namespace {

class RowDelegate final : public QStyledItemDelegate {
public:
    RowDelegate(SidebarView::Impl& impl, SidebarList* list) : QStyledItemDelegate(list), impl_(impl), list_(list) {}

    // The list stretches its rows to its own width, so only the heights matter. They differ by
    // kind, and a header is taller than its text frame by headerTopSpace.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const Row* row = impl_.rowAt(index.row());
        if (!row) return {};
        switch (row->kind) {
        case Row::Kind::header: return QSize(100, SidebarMetrics::headerHeight + headerTopSpace);
        case Row::Kind::divider: return QSize(100, dividerHeight);
        default: return QSize(100, itemHeight);
        }
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const Row* row = impl_.rowAt(index.row());
        if (!row) return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QPalette& palette = option.palette;
        const QRect rect = option.rect;
        switch (row->kind) {
        case Row::Kind::header: paintHeader(painter, *row, rect, palette); break;
        case Row::Kind::divider: {
            QColor line = palette.color(QPalette::WindowText);
            line.setAlphaF(0.15f);
            painter->setPen(line);
            const int y = rect.center().y();
            painter->drawLine(rect.left() + sideMargin, y, rect.right() - sideMargin, y);
            break;
        }
        default: paintItem(painter, *row, option, palette); break;
        }
        painter->restore();
    }

private:
    void paintHeader(QPainter* painter, const Row& row, const QRect& rect, const QPalette& palette) const {
        QFont font = captionFont(list_->font());
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(secondary(palette));
        // The text frame sits at the bottom of the row and leaves the extra space above it.
        // QRect::bottom() is the last line inside, hence the + 1: with a header height H the row
        // is H + 6 high, bottom is H + 5 and the frame starts at 6.
        const QRect frame(rect.left() + sideMargin, rect.bottom() - SidebarMetrics::headerHeight + 1,
                          rect.width() - 2 * sideMargin, SidebarMetrics::headerHeight);
        painter->drawText(frame, Qt::AlignLeft | Qt::AlignVCenter, qs(row.title));
        // The collapsed state shows as a small chevron at the trailing edge.
        const QPixmap chevron = SymbolIcons::pixmap("chevron.right", secondary(palette), SidebarMetrics::chevron);
        if (!chevron.isNull()) {
            painter->save();
            const QPointF centre(frame.right() - SidebarMetrics::chevron / 2.0, frame.center().y());
            // With the origin moved to the chevron's centre, the rotation turns it in place. Drawn
            // from the corner instead, it would swing out of its frame.
            painter->translate(centre);
            if (!row.collapsed) painter->rotate(90);
            painter->drawPixmap(QPointF(-SidebarMetrics::chevron / 2.0, -SidebarMetrics::chevron / 2.0), chevron);
            painter->restore();
        }
    }

    void paintItem(QPainter* painter, const Row& row, const QStyleOptionViewItem& option,
                   const QPalette& palette) const {
        // The fill is strong and the text takes the highlighted colour while the list has the
        // focus. Without it the fill fades to 35 %, and the normal text colour stays readable on
        // it.
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        if (selected) {
            QColor fill = palette.color(QPalette::Highlight);
            if (!list_->hasFocus()) fill.setAlphaF(0.35f);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(option.rect.adjusted(4, 1, -4, -1), 5, 5);
        }
        const QColor text = selected && list_->hasFocus() ? palette.color(QPalette::HighlightedText)
                                                          : palette.color(QPalette::WindowText);
        const QColor quiet = selected && list_->hasFocus() ? text : secondary(palette);
        const QFont captions = captionFont(list_->font());
        // The badge width has to be passed here, since it shifts the count and narrows the title.
        // Title and count are measured in the fonts they are painted with.
        const RowGeometry g = geometryOf(row, option.rect, QFontMetrics(list_->font()), QFontMetrics(captions),
                                         impl_.drives->badgeWidth(row));
        // The note of a file system the device cannot read stands out in orange.
        const bool note = row.deviceKind == DeviceRowKind::formatNote;
        if ((row.isFolder || row.hasDisclosure) && row.hasChildren) {
            const QPixmap chevron = SymbolIcons::pixmap("chevron.right", quiet, SidebarMetrics::chevron);
            painter->save();
            painter->translate(QRectF(g.chevron).center());
            painter->rotate(list_->angleFor(row));
            painter->drawPixmap(QPointF(-SidebarMetrics::chevron / 2.0, -SidebarMetrics::chevron / 2.0), chevron);
            painter->restore();
        }
        if (row.symbol == coverIconSymbol) {
            paintCover(painter, row, g.icon);
        } else if (!g.icon.isNull()) {
            // Icons take the accent colour, as a sidebar's symbols do.
            const bool onSelection = selected && list_->hasFocus();
            const QColor tint = note                                ? QColor(255, 149, 0)
                                : row.kind == Row::Kind::addFolder ? quiet
                                : onSelection                   ? text
                                                                : palette.color(QPalette::Highlight);
            const QPixmap icon = SymbolIcons::pixmap(row.symbol, tint, 16);
            if (!icon.isNull()) {
                // The size in device-independent units, since a pixmap for a dense screen holds
                // more pixels than it covers. The + 1 makes up for QRect::center() rounding down:
                // in a column 22 wide from 0 the centre is 10, so a 16-wide icon starts at 10 - 8
                // + 1 = 3 and has 3 free on both sides.
                const QSize size = icon.deviceIndependentSize().toSize();
                const QPoint centre = g.icon.center();
                painter->drawPixmap(centre.x() - size.width() / 2 + 1, centre.y() - size.height() / 2 + 1, icon);
            }
        }
        const QFont titleFont = note ? captions : list_->font();
        painter->setFont(titleFont);
        painter->setPen(note ? QColor(255, 149, 0) : row.kind == Row::Kind::addFolder ? quiet : text);
        // Elided with the metrics of the font in use. The note's smaller caption font would be cut
        // in the wrong place if the list's metrics were used.
        painter->drawText(g.title, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(titleFont).elidedText(qs(row.title), Qt::ElideRight, g.title.width()));
        impl_.drives->paintSign(painter, row, g.sign);
        impl_.drives->paintBadge(painter, row, g.badge);
        if (!g.warning.isNull()) {
            const QPixmap warning = SymbolIcons::pixmap("exclamationmark.triangle", quiet, warningSize);
            painter->drawPixmap(g.warning.topLeft(), warning);
        }
        if (row.count) {
            painter->setFont(captions);
            painter->setPen(quiet);
            painter->drawText(g.count, Qt::AlignRight | Qt::AlignVCenter, QString::number(*row.count));
        }
        if (row.collectionID && impl_.hover == DropZone{DropZone::Collection{*row.collectionID}}) {
            // The drop outline, inside the row's frame.
            constexpr double half = CollectionRowMetrics::outlineWidth / 2.0;
            // A pen is centred on its path, so the path is drawn half a pen width further in.
            // Otherwise half the outline would fall outside the row and be cut or left behind on
            // the neighbour.
            QPen pen(palette.color(QPalette::Highlight), CollectionRowMetrics::outlineWidth);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(option.rect).adjusted(sideMargin / 2.0 + half, half, -sideMargin / 2.0 - half,
                                                                  -half),
                                     CollectionRowMetrics::outlineRadius, CollectionRowMetrics::outlineRadius);
            // Recorded at painting time, so outlinedCollections reports what was drawn and not
            // merely what was asked for.
            impl_.outlined.insert(*row.collectionID);
        }
    }

    // Looks the cover up again at each painting, because the row may outlast the record or its
    // thumbnail. If either is missing, or the picture cannot be made, the icon column stays blank.
    void paintCover(QPainter* painter, const Row& row, const QRect& column) const {
        const auto record = impl_.environment.collections.collection(row.collectionID.value_or(0));
        const auto thumbnail = record ? area<CollectionsCoordinator>(impl_.model).coverThumbnail(*record) : nullptr;
        if (!thumbnail) return;
        const QImage image = CoverPicture::image(*thumbnail);
        if (image.isNull()) return;
        constexpr int side = CollectionRowMetrics::icon;
        const QRectF frame(column.center().x() - side / 2.0 + 1, column.center().y() - side / 2.0 + 1, side, side);
        // The saved state ends the rounded clip with the cover. Without the restore, the title and
        // count painted next would be clipped to the icon's frame.
        painter->save();
        QPainterPath clip;
        clip.addRoundedRect(frame, CollectionRowMetrics::coverRadius, CollectionRowMetrics::coverRadius);
        painter->setClipPath(clip);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(frame, image);
        painter->restore();
    }

    SidebarView::Impl& impl_;
    SidebarList* list_;
};

}  // namespace

// Runs in a fixed order. The rows are replaced first, since the selection, the rename field and
// the drop zones are all placed by row index. The reveals come last: they change the nesting after
// this pass has built its rows, so what they open shows with a later drawing.
void SidebarView::Impl::render() {
    const SidebarLayout* layout = nullptr;
    std::set<SidebarSection> available;
    std::vector<SmartFilter> smart;
    const LibraryView* view = nullptr;
    const std::vector<FolderNode>* folders = nullptr;
    const SidebarNestingState* nesting = nullptr;
    std::vector<Row> driveRows;
    const std::vector<RootRecord>* roots = nullptr;
    std::optional<std::string> folderSelection;
    bool removalPending = false;
    const std::vector<CollectionRecord>* collectionRecords = nullptr;
    std::optional<std::int64_t> collectionSelection;
    std::set<std::int64_t> covered;
    std::optional<DropZone> nextHover;
    auto& sidebar = area<SidebarCoordinator>(model);
    auto& data = area<LibraryDataCoordinator>(model);
    auto& collectionActions = area<CollectionsCoordinator>(model);
    // The first function collects what the drawing depends on, and the second asks for a new
    // drawing when any of it changes. That is why the selection is read here and thrown away:
    // applySelection reads it outside the tracked part. A new state value used by render should be
    // read in here too, or its changes go unnoticed.
    observation = Observation::track(
            [&] {
                layout = &environment.sidebar.layout();
                available = sidebar.availableSidebarSections();
                smart = sidebar.visibleSmartFilters();
                view = &data.libraryView();
                folders = &data.visibleFolderTree();
                nesting = &nestingState->state();
                driveRows = drives->rows();
                roots = &data.roots();
                (void)sidebar.sidebarSelection();
                folderSelection = environment.libraryState.folderSelectionValue();
                removalPending = area<FoldersCoordinator>(model).rootRemoval().has_value();
                collectionRecords = &environment.collections.records();
                collectionSelection = environment.collections.selectionValue();
                for (const CollectionRecord& record : *collectionRecords) {
                    const auto thumbnail = collectionActions.coverThumbnail(record);
                    // A collection counts as covered just when its thumbnail is there and has a
                    // width. Asking within the tracked part lets a thumbnail that arrives later
                    // bring on a new drawing.
                    if (thumbnail && thumbnail->picture.width > 0) covered.insert(record.id);
                }
                nextHover = area<DropsCoordinator>(model).dropHover();
            },
            [this, alive = std::weak_ptr(alive)] {
                if (alive.lock()) scheduleRender();
            },
            queue);
    std::vector<Row> next =
            sidebarRows(SidebarInputs{*layout, available, smart, view->categoryCounts, view->moodCounts,
                                      view->tagCounts, *folders, *nesting, *roots, *collectionRecords, covered,
                                      driveRows});
    // Equal rows are left alone, since a reset would drop the list's selection and current row for
    // nothing. startTurns has to come before the replacement, while the old rows are still there
    // to compare with.
    if (next != rowModel.rows) {
        startTurns(rowModel.rows, next);
        applying = true;
        rowModel.replace(std::move(next));
        applying = false;
    }
    applySelection();
    // Gives the drives section a way to find a row's editing area: from the title's left edge to
    // the right margin, across count and badge, one pixel in from top and bottom. It answers an
    // empty rectangle for an index that is out of range.
    drives->rowsShown(rowModel.rows, [this](int index) {
        if (index < 0 || index >= static_cast<int>(rowModel.rows.size())) return QRect();
        const QRect rect = list->visualRect(rowModel.index(index));
        const RowGeometry g = geometryOf(rowModel.rows[static_cast<std::size_t>(index)], rect, list->fontMetrics(),
                                         list->fontMetrics());
        return QRect(g.title.left(), rect.top() + 1, rect.right() - sideMargin - g.title.left(), rect.height() - 2);
    });
    placeDropZones();
    if (nextHover != hover) {
        hover = nextHover;
        // The painted record starts over with each new hover, and the repaint fills it again.
        // Without the update call the old outline would stay on screen, as a hover change alone
        // does not alter the rows.
        outlined.clear();
        list->viewport()->update();
    }
    loadThumbnails(*collectionRecords);
    revealSelectedCollection(collectionSelection, *collectionRecords);
    // The selected folder's ancestors open, on the first showing and each
    // time another folder is chosen.
    if (!revealed || *revealed != folderSelection) {
        // Remembered even when no folder is selected. As the ancestors are opened once per choice,
        // a user can close one by hand and later drawings leave it closed.
        revealed = folderSelection;
        if (folderSelection)
            nestingState->revealFolder(*folderSelection, area<LibraryDataCoordinator>(model).folderTree());
    }
    // Posted so that the box opens after this drawing has ended. Two drawings may both post before
    // it opens; showAlertIfRequested checks again, so a second post finds the alert and does
    // nothing.
    if (removalPending && !alert) {
        queue.post([this, alive = std::weak_ptr(alive)] {
            if (alive.lock()) showAlertIfRequested();
        });
    }
}

// Keeps one proxy widget over each collection row, for the window's drop handling to find. It runs
// after every drawing and every resize of the list, as both can move rows.
void SidebarView::Impl::placeDropZones() {
    WindowDrop* drop = WindowDrop::of(root->window());
    // A view built before it sits in its final window may find no target, and its proxies are then
    // created unmarked. Since marking happens just on creation, they have to be made anew once a
    // target appears or changes.
    if (drop != markedOn) {
        // Another window's target: every row marks itself afresh.
        for (auto& [id, proxy] : dropProxies) delete proxy.data();
        dropProxies.clear();
        markedOn = drop;
    }
    std::set<std::int64_t> present;
    for (std::size_t i = 0; i < rowModel.rows.size(); ++i) {
        const Row& row = rowModel.rows[i];
        if (!row.collectionID) continue;
        const std::int64_t id = *row.collectionID;
        present.insert(id);
        QPointer<QWidget>& proxy = dropProxies[id];
        const bool fresh = !proxy;
        if (fresh) {
            // An invisible stand-in for the row, so the window finds its frame.
            proxy = new QWidget(list->viewport());
            proxy->setObjectName(QStringLiteral("collectionDropZone"));
            proxy->setAttribute(Qt::WA_TransparentForMouseEvents);
            proxy->setAttribute(Qt::WA_NoSystemBackground);
        }
        proxy->setGeometry(list->visualRect(rowModel.index(static_cast<int>(i))));
        // Qt keeps a child hidden when it is created under a parent that is already visible, so
        // each proxy is shown explicitly.
        proxy->show();
        // Marked once, when created. Later passes only move the proxy, and reportZones at the end
        // passes on the new frames.
        if (fresh && drop) drop->mark(proxy, DropZone{DropZone::Collection{id}});
    }
    // Removes the proxies of collections that no longer have a row, for instance after a deletion.
    // Left in place, they would go on accepting drops over whatever row moved there.
    for (auto each = dropProxies.begin(); each != dropProxies.end();) {
        if (present.contains(each->first)) {
            ++each;
            continue;
        }
        delete each->second.data();
        each = dropProxies.erase(each);
    }
    if (drop) drop->reportZones();
}

void SidebarView::Impl::revealSelectedCollection(const std::optional<std::int64_t>& selection,
                                                 const std::vector<CollectionRecord>& records) {
    // On the first showing, and whenever the selection or the records change.
    if (revealedCollection && revealedCollection->first == selection && revealedCollection->second == records) return;
    // Noted before the early return below, so no selection counts as seen too. With selection and
    // records unchanged the parent is not opened again, which lets the user close it while its
    // sub-collection stays selected.
    revealedCollection.emplace(selection, records);
    if (!selection) return;
    const auto record = environment.collections.collection(*selection);
    if (record && record->parentID) nestingState->updateCollection(*record->parentID, true);
}

// Asks for each cover once per coverUpdated value. With a value of 5 the first drawing asks, later
// ones skip it, and a change to 6 asks again. A load that brings no picture is therefore not
// repeated at every drawing.
void SidebarView::Impl::loadThumbnails(const std::vector<CollectionRecord>& records) {
    std::vector<CollectionRecord> wanted;
    for (const CollectionRecord& record : records) {
        if (!record.coverUpdated) continue;
        const auto asked = thumbnailsAsked.find(record.id);
        if (asked != thumbnailsAsked.end() && asked->second == *record.coverUpdated) continue;
        thumbnailsAsked[record.id] = *record.coverUpdated;
        wanted.push_back(record);
    }
    if (wanted.empty()) return;
    // Loaded after this drawing; the cache it fills redraws the rows.
    queue.post([this, wanted = std::move(wanted), alive = std::weak_ptr(alive)] {
        if (!alive.lock()) return;
        for (const CollectionRecord& record : wanted) area<CollectionsCoordinator>(model).loadCoverThumbnail(record);
    });
}

// Bundles what a collection's menu needs from the sidebar. The functions are kept by the menu and
// may be called after the view has gone, so each one tests the alive token first.
CollectionMenuContext SidebarView::Impl::collectionMenuContext() {
    std::weak_ptr<bool> life = alive;
    return CollectionMenuContext{
            environment.collections, area<CollectionsCoordinator>(model), environment.devices,
            [this, life](std::int64_t id, bool open) {
                if (!life.lock()) return;
                nestingState->updateCollection(id, open);
                scheduleRender();
            },
            [this, life](const CollectionRecord& record) {
                if (!life.lock() || renameDialog) return;
                // The dialog answers long after this call, when the record passed in may have
                // changed or gone. Only the id is kept for the answer. While one rename dialog is
                // open, further requests are ignored.
                const std::int64_t id = record.id;
                renameDialog = CollectionSidebarDialogs::openRename(root->window(), record.name,
                                                                    [this, life, id](const std::string& text) {
                                                                        if (!life.lock()) return;
                                                                        area<CollectionsCoordinator>(model).rename(id, text);
                                                                    });
            },
            [this, life](const CollectionRecord& record) {
                if (!life.lock() || deleteBox) return;
                const std::int64_t id = record.id;
                // The texts are made when the box opens and include the number of sub-collections
                // at that moment.
                const auto texts = collectionDeleteAlert(record, environment.collections.subCollectionCount(id));
                deleteBox = CollectionSidebarDialogs::openDeleteConfirmation(root->window(), texts, [this, life, id] {
                    if (!life.lock()) return;
                    area<CollectionsCoordinator>(model).deleteCollection(id);
                });
            }};
}

// Moves the list's highlight to the row the state names. The state decides and the list follows,
// so this is also how selectionChosen takes back a change it does not accept.
void SidebarView::Impl::applySelection() {
    const int index = indexOfSelection(area<SidebarCoordinator>(model).sidebarSelection());
    applying = true;
    // The selected row may be out of sight, say in a collapsed section. The list then shows no
    // highlight, while the selection in the state stays as it is.
    if (index < 0) {
        list->clearSelection();
    } else {
        const QModelIndex at = rowModel.index(index);
        list->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    }
    applying = false;
}

// Carries a choice made in the list over to the state. Changes made by render and applySelection
// are filtered out by the applying flag; without it they would come back here as if the user had
// clicked.
void SidebarView::Impl::selectionChosen() {
    if (applying) return;
    const QModelIndexList chosen = list->selectionModel()->selectedIndexes();
    const Row* row = chosen.isEmpty() ? nullptr : rowAt(chosen.front().row());
    // A cleared selection changes nothing: the row the inputs name stays.
    if (!row || !row->selection) {
        applySelection();
        return;
    }
    if (!(*row->selection == area<SidebarCoordinator>(model).sidebarSelection()))
        area<SidebarCoordinator>(model).selectSidebar(*row->selection);
    // Drawn again even if the same row was chosen, so the highlight ends on the selection the
    // state holds after the call, whatever that is.
    scheduleRender();
}

// Starts a turn for each chevron whose row is in both lists and whose open state differs. A row
// that has just appeared has no earlier state and is shown at its final angle, so the first
// drawing animates nothing.
void SidebarView::Impl::startTurns(const std::vector<Row>& before, const std::vector<Row>& after) {
    std::map<std::string, bool> wasOpen;
    for (const Row& row : before)
        if (row.hasChildren && !turnKeyOf(row).empty()) wasOpen[turnKeyOf(row)] = row.isOpen;
    for (const Row& row : after) {
        const std::string id = turnKeyOf(row);
        if (id.empty() || !row.hasChildren) continue;
        const auto found = wasOpen.find(id);
        if (found == wasOpen.end() || found->second == row.isOpen) continue;
        // Stopping early does not emit finished, so turning keeps the angle reached so far. The
        // new turn starts from there: a folder closed while its chevron stands at 60 degrees turns
        // from 60 back to 0 without a jump.
        if (auto running = animations[id]) running->stop();
        if (reduceMotion) {
            // With no entry left, angleFor takes the end angle from isOpen at once.
            turning.erase(id);
            continue;
        }
        auto* turn = new QVariantAnimation(list);
        turn->setDuration(SidebarMetrics::chevronTurnMs);
        turn->setEasingCurve(QEasingCurve::OutCubic);
        const double from = turning.contains(id) ? turning[id] : (row.isOpen ? 0.0 : 90.0);
        turn->setStartValue(from);
        turn->setEndValue(row.isOpen ? 90.0 : 0.0);
        // Set before the new rows are painted. They already carry the new isOpen, so without this
        // entry the chevron would flash at its end angle before starting to turn.
        turning[id] = from;
        QObject::connect(turn, &QVariantAnimation::valueChanged, list, [this, id](const QVariant& value) {
            turning[id] = value.toDouble();
            list->viewport()->update();
        });
        // Once the entry is gone the angle comes from the row again, which by now agrees with the
        // end of the turn.
        QObject::connect(turn, &QVariantAnimation::finished, list, [this, id] {
            turning.erase(id);
            list->viewport()->update();
        });
        animations[id] = turn;
        turn->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

// Opens the confirmation for a pending folder removal. It may be reached from a posted job and
// from renderNow, so it checks for itself that the request still stands and no box is open.
void SidebarView::Impl::showAlertIfRequested() {
    const auto& request = area<FoldersCoordinator>(model).rootRemoval();
    if (!request || alert) return;
    const RootRemovalAlert texts = rootRemovalAlert(request);
    auto* box = new QMessageBox(root->window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    // A folder's name is the user's text, never markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(qs(texts.title));
    box->setInformativeText(qs(texts.message));
    box->setObjectName(QStringLiteral("removeFolderAlert"));
    QPushButton* remove = box->addButton(qs(texts.confirm), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(qs(texts.cancel), QMessageBox::RejectRole);
    // Both Enter and Escape land on cancel, so the folder is removed only when its button is
    // chosen on purpose.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // A copy, because request refers to the coordinator's own optional. The handler clears that
    // before it calls removeRoot, which would leave nothing to read the folder from.
    const RootRecord rootRecord = request->root;
    QObject::connect(box, &QMessageBox::finished, list, [this, box, remove, rootRecord, alive = std::weak_ptr(alive)] {
        if (!alive.lock()) return;
        // Closing the box by any other way than the remove button counts as a refusal.
        const bool confirmed = box->clickedButton() == remove;
        // However the alert closes, the request is over.
        area<FoldersCoordinator>(model).setRootRemoval(std::nullopt);
        if (confirmed) area<FoldersCoordinator>(model).removeRoot(rootRecord);
    });
    // Remembered before opening, so a drawing that runs while the box is up does not queue a
    // second one. open() returns at once and the answer arrives through finished.
    alert = box;
    box->open();
}

// Builds the menu from its description and calls itself for the submenu of hidden entries. The
// root id is passed down unchanged and handed back with whichever item is chosen; section menus
// have none.
void SidebarView::Impl::fillMenu(QMenu* menu, const std::vector<SidebarMenuItem>& items,
                                 std::optional<std::int64_t> rootID) {
    for (const SidebarMenuItem& item : items) {
        if (item.action == SidebarMenuItem::Action::divider) {
            menu->addSeparator();
            continue;
        }
        if (item.action == SidebarMenuItem::Action::showHidden) {
            fillMenu(menu->addMenu(qs(item.title)), item.items, rootID);
            continue;
        }
        QAction* action = menu->addAction(qs(item.title));
        action->setEnabled(item.enabled);
        // The item is captured by value because the list it comes from can be a temporary that
        // ends before the menu is used. With the menu as context, the connection goes when the
        // menu is deleted.
        QObject::connect(action, &QAction::triggered, menu, [this, item, rootID, alive = std::weak_ptr(alive)] {
            if (!alive.lock()) return;
            // A true result means the item wants the settings shown, which the view leaves to its
            // owner through onShowSettings. If no function is set there, nothing is opened.
            if (area<SidebarCoordinator>(model).runSidebarMenuItem(item, rootID) && owner->onShowSettings)
                owner->onShowSettings();
            scheduleRender();
        });
    }
}

// ---- The view -------------------------------------------------------------------------

SidebarView::SidebarView(const AppEnvironment& environment, MainQueue& queue, QWidget* parent)
    : impl_(std::make_unique<Impl>(environment, queue)) {
    Impl& d = *impl_;
    d.owner = this;
    // Has to exist before the drives section, which is given a reference to it, and before the
    // first render reads it.
    d.nestingState = SidebarNesting::initial(environment.area<Preferences>());
    auto* root = new SidebarRoot(parent);
    root->setObjectName(QStringLiteral("sidebar"));
    d.root = root;
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    d.list = new SidebarList(d, root);
    d.list->setObjectName(QStringLiteral("sidebarList"));
    d.list->setFrameShape(QFrame::NoFrame);
    d.list->setModel(&d.rowModel);
    // Needs the list as an argument, so it is made after it. Painting, resizing and render use it
    // without a null check, so it must be in place before the list is first shown or drawn.
    d.drives = std::make_unique<DeviceSidebarSection>(environment, *d.nestingState, d.list);
    d.list->setItemDelegate(new RowDelegate(d, d.list));
    d.list->setSelectionMode(QAbstractItemView::SingleSelection);
    d.list->setUniformItemSizes(false);
    d.list->setMouseTracking(true);
    d.list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d.list->viewport()->setAutoFillBackground(false);
    d.list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    layout->addWidget(d.list);
    // Connected after setModel, because that call gives the list a new selection model. A
    // connection made earlier would listen to the old one.
    QObject::connect(d.list->selectionModel(), &QItemSelectionModel::selectionChanged, d.list,
                     [&d] { d.selectionChosen(); });
    // The arrows open and close the chosen row's nested rows.
    std::weak_ptr<bool> alive = d.alive;
    // Returns whether the key was used; a false answer leaves it to the widget that has the focus.
    // The context describes the situation and WindowKeys::sidebarArrow decides from it, so this
    // function itself holds no key rules.
    LocalKeyMonitor::attach(root, [&d, alive](QKeyEvent& event, QObject* receiver) {
        if (!alive.lock()) return false;
        auto* widget = qobject_cast<QWidget*>(receiver);
        QWidget* window = widget ? widget->window() : nullptr;
        KeyContext context;
        context.windowIsActive = window && window == d.root->window() && QApplication::activeWindow() == window;
        context.dialogOpen = KeyReading::hasOpenDialog(window);
        QWidget* focus = QApplication::focusWidget();
        context.editingText = KeyReading::isTextInput(focus);
        // True for a focused item view other than one KeyReading counts as a library list, where
        // the arrows have work of their own.
        context.listFocused = qobject_cast<QAbstractItemView*>(focus) && !KeyReading::isLibraryList(focus);
        const KeyRoute route = WindowKeys::sidebarArrow(KeyReading::keyPress(event), context);
        if (route.passes()) return false;
        const bool used = KeyRegistry::perform(d.model, route, d.nestingState.get());
        if (used) d.scheduleRender();
        return used;
    });
    // Fills the rows and starts the observation, so a view returned by make already has its
    // content.
    d.render();
}

SidebarView* SidebarView::make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent) {
    std::unique_ptr<SidebarView> view(new SidebarView(environment, queue, parent));
    SidebarView* made = view.get();
    // Hands the view over to its own root widget. The pointer returned is a borrowed one and holds
    // as long as that widget lives; callers must not delete it.
    static_cast<SidebarRoot*>(made->widget())->view = std::move(view);
    return made;
}

SidebarView* SidebarView::of(QWidget* widget) {
    // A dynamic_cast, as SidebarRoot does not declare Q_OBJECT and qobject_cast needs that. A null
    // or foreign widget gives null.
    auto* root = dynamic_cast<SidebarRoot*>(widget);
    return root ? root->view.get() : nullptr;
}

// First stops change notices, then ends the drives section while the nesting and the list it
// refers to are still there, and last expires the token, so jobs still in the queue do nothing.
SidebarView::~SidebarView() {
    impl_->observation.cancel();
    impl_->drives.reset();
    impl_->alive.reset();
}

QWidget* SidebarView::widget() const { return impl_->root; }
QWidget* SidebarView::list() const { return impl_->list; }
const std::vector<SidebarRow>& SidebarView::rows() const { return impl_->rowModel.rows; }

// Groups the flat rows under their headers. Add rows and dividers are left out, as is an item
// standing before the first header. Each row keeps its index in the model: for header, item, item
// the items carry 1 and 2, which rowRect accepts.
std::vector<SidebarView::ShownSection> SidebarView::shown() const {
    std::vector<ShownSection> sections;
    const auto selected = impl_->list->selectionModel()->selectedIndexes();
    const int selectedRow = selected.isEmpty() ? -1 : selected.front().row();
    const auto& rows = impl_->rowModel.rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        if (row.kind == Row::Kind::header) {
            sections.push_back(ShownSection{row.section, {}});
        } else if (row.kind == Row::Kind::item && !sections.empty()) {
            sections.back().rows.push_back(
                    ShownRow{row.title, row.count, static_cast<int>(i) == selectedRow, static_cast<int>(i)});
        }
    }
    return sections;
}

QRect SidebarView::rowRect(int index) const { return impl_->list->visualRect(impl_->rowModel.index(index)); }

std::string SidebarView::toolTipAt(const QPoint& point) const {
    const QModelIndex index = impl_->list->indexAt(point);
    const Row* row = impl_->rowAt(index.row());
    if (!row || row->kind != Row::Kind::item) return {};
    const QFont font = impl_->list->font();
    // Counts are measured in the caption font as in painting, because the count's width limits the
    // title and so decides where the warning sign stands.
    const RowGeometry g =
            geometryOf(*row, impl_->list->visualRect(index), QFontMetrics(font), QFontMetrics(captionFont(font)));
    if (row->isFolder && row->hasChildren && g.chevronHit.contains(point))
        return row->isOpen ? "Hide folders" : "Show folders";
    if (row->collectionID && row->hasDisclosure && row->hasChildren && g.chevronHit.contains(point))
        return row->isOpen ? "Hide sub-collections" : "Show sub-collections";
    if (row->deviceKind != DeviceRowKind::none && row->hasChildren && g.chevronHit.contains(point)) {
        const std::string help = DeviceSidebarSection::chevronHelp(*row);
        // Without a help text of its own, a drive's chevron falls through to the row's general
        // tip.
        if (!help.empty()) return help;
    }
    // The area is larger than the sign, 16 by 20 for one of 12 by 12, so it need not be hit
    // exactly. It is tested before the general tip, which would otherwise hide it.
    if (row->missingTip && g.warning.adjusted(-2, -4, 2, 4).contains(point)) return *row->missingTip;
    return row->tooltip;
}

QString SidebarView::shownToolTipAt(const QPoint& point) const {
    const std::string tip = toolTipAt(point);
    if (tip.empty()) return {};
    // Folder, tag, category and collection names show as typed, never as markup.
    return Qt::convertFromPlainText(qs(tip));
}

// Reports the angle as painted, so it lies between 0 and 90 during a turn. A folder without a
// shown row gives 0, the same as a closed one.
double SidebarView::chevronAngle(const std::string& folderID) const {
    const int index = impl_->indexOfFolder(folderID);
    const Row* row = impl_->rowAt(index);
    return row ? impl_->list->angleFor(*row) : 0.0;
}

// popup returns at once, so the caller gets a menu that is already open. It deletes itself on
// closing, and the pointer must not be kept beyond that.
QMenu* SidebarView::openSectionMenu(SidebarSection section) {
    Impl& d = *impl_;
    auto* menu = new QMenu(d.list);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("sectionMenu"));
    d.fillMenu(menu,
               sectionMenu(section, d.environment.sidebar.layout(),
                           area<SidebarCoordinator>(d.model).availableSidebarSections()),
               std::nullopt);
    for (int i = 0; i < static_cast<int>(d.rowModel.rows.size()); ++i) {
        const Row& row = d.rowModel.rows[static_cast<std::size_t>(i)];
        if (row.kind == Row::Kind::header && row.section == section) {
            menu->popup(d.list->viewport()->mapToGlobal(rowRect(i).bottomLeft()));
            return menu;
        }
    }
    // Used when the section has no header among the rows; the menu then opens at the list's top
    // left corner.
    menu->popup(d.list->mapToGlobal(QPoint(0, 0)));
    return menu;
}

QMenu* SidebarView::openFolderMenu(const std::string& folderID) {
    Impl& d = *impl_;
    const int index = d.indexOfFolder(folderID);
    const FolderNode* node = FolderNode::find(folderID, area<LibraryDataCoordinator>(d.model).visibleFolderTree());
    // The folder needs both a row to place the menu at and a node to describe it. Null is also
    // returned further down when folderMenu has no items to offer.
    if (index < 0 || !node) return nullptr;
    const auto items = folderMenu(*node, area<LibraryDataCoordinator>(d.model).roots(),
                                  area<FoldersCoordinator>(d.model).canLocateFolder(),
                                  area<BackupCoordinator>(d.model).isLibraryFrozen());
    if (!items) return nullptr;
    auto* menu = new QMenu(d.list);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("folderMenu"));
    d.fillMenu(menu, *items, node->rootID);
    menu->popup(d.list->viewport()->mapToGlobal(rowRect(index).bottomLeft()));
    return menu;
}

// The record is read from the collections at this moment, not from the row, so the menu matches
// its present state. Null comes back if the row or the record is missing.
QMenu* SidebarView::openCollectionMenu(std::int64_t id) {
    Impl& d = *impl_;
    const int index = d.indexOfCollection(id);
    const auto record = d.environment.collections.collection(id);
    if (index < 0 || !record) return nullptr;
    QMenu* menu = SampleMenuView::make(collectionMenu(*record, d.collectionMenuContext()), d.list);
    menu->setObjectName(QStringLiteral("collectionMenu"));
    menu->popup(d.list->viewport()->mapToGlobal(rowRect(index).bottomLeft()));
    return menu;
}

// Takes a row index, unlike the other open functions, and gives null for an index out of range or
// when the drives section makes no menu for the row.
QMenu* SidebarView::openDriveMenu(int index) {
    Impl& d = *impl_;
    const Row* row = d.rowAt(index);
    QMenu* menu = row ? d.drives->makeMenu(*row, d.list) : nullptr;
    if (menu) menu->popup(d.list->viewport()->mapToGlobal(rowRect(index).bottomLeft()));
    return menu;
}

std::vector<DeviceMenuItem> SidebarView::driveMenu(int index) const {
    const Row* row = impl_->rowAt(index);
    return row ? impl_->drives->menu(*row) : std::vector<DeviceMenuItem>{};
}

QWidget* SidebarView::driveRenameField() const { return impl_->drives->renameField(); }

QDialog* SidebarView::renameAlert() const { return impl_->renameDialog; }
QMessageBox* SidebarView::deleteConfirmation() const { return impl_->deleteBox; }

std::vector<std::int64_t> SidebarView::outlinedCollections() const {
    return {impl_->outlined.begin(), impl_->outlined.end()};
}

QMessageBox* SidebarView::removalAlert() const { return impl_->alert; }
SidebarNesting& SidebarView::nesting() { return *impl_->nestingState; }
// Read when the next turn starts; a chevron already turning finishes its animation.
void SidebarView::setReduceMotion(bool on) { impl_->reduceMotion = on; }

// Draws at once instead of waiting for the queue. Clearing the flag makes a drawing already queued
// find nothing to do. The alert is opened here as well, and the job render posted for it then sees
// the open box and returns.
void SidebarView::renderNow() {
    impl_->renderQueued = false;
    impl_->render();
    if (area<FoldersCoordinator>(impl_->model).rootRemoval() && !impl_->alert) impl_->showAlertIfRequested();
}

namespace {
// Gives out the widget alone. As it owns its view, the receiver has one object to manage and can
// get back to the view through SidebarView::of.
QWidget* makeSidebarView(ViewKind, const AppEnvironment& environment, MainQueue& queue, QWidget* parent) {
    return SidebarView::make(environment, queue, parent)->widget();
}
}  // namespace

VELK_VIEW_KIND(ViewKinds::sidebar, makeSidebarView);

}  // namespace velk
