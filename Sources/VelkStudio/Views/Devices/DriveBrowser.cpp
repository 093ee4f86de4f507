/*
 * Shows the selected drive area as one of two stacked pages, a set view or a Pool page with a
 * header over a borrowed table. render() reads the selection and its drive under observation,
 * derives the route from them and switches the page; a change runs it again through the queue.
 * wantsTable() and pressSend() answer from the route of the last render. The owner of the table is
 * expected to ask wantsTable() and then lend the table through hostTable().
 */
#include "VelkStudio/Views/Devices/DriveBrowser.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWidget>

#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Views/Devices/DeviceSetView.hpp"
#include "VelkStudio/Views/HeadingLabel.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Coordination/Devices/DeviceSendsCoordinator.hpp"

namespace velk {

namespace {

class Browser final : public QWidget, public DriveBrowser {
public:
    Browser(const AppEnvironment& environment, MainQueue& queue, QWidget* parent)
        : QWidget(parent), environment_(environment), queue_(queue) {
        setObjectName(QStringLiteral("driveBrowser"));
        pages_ = new QStackedLayout(this);
        pages_->setContentsMargins(0, 0, 0, 0);

        pool_ = new QWidget(this);
        pool_->setObjectName(QStringLiteral("poolBrowser"));
        auto* column = new QVBoxLayout(pool_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        header_ = new QWidget(pool_);
        header_->setObjectName(QStringLiteral("poolHeader"));
        headerRow_ = new QHBoxLayout(header_);
        headerRow_->setContentsMargins(14, 10, 14, 10);
        column->addWidget(header_);
        column->addWidget(dividerLine(pool_));
        // Empty until hostTable() fills it; the stretch of 1 gives the table the height the header
        // leaves over.
        tableSlot_ = new QVBoxLayout();
        tableSlot_->setContentsMargins(0, 0, 0, 0);
        column->addLayout(tableSlot_, 1);
        pages_->addWidget(pool_);

        set_ = DeviceSetView::make(environment_, queue_, this);
        pages_->addWidget(set_);
        // Comes last, because render() uses both pages and the header row.
        render();
    }
    // The observation's callback holds a bare `this`, so it is cancelled before the members go.
    ~Browser() override { observation_.cancel(); }

    std::optional<DriveBrowserRoute> route() const override { return route_; }
    std::vector<std::string> headerTexts() const override { return headerTexts_; }
    bool wantsTable() const override { return route_ && route_->kind == DriveBrowserRoute::Kind::pool; }
    void hostTable(QWidget* table) override {
        // addWidget() makes pool_ the table's parent, as the slot's layout belongs to pool_. This
        // test therefore recognises a table already taken in, and repeated calls change nothing.
        if (!table || table->parentWidget() == pool_) return;
        tableSlot_->addWidget(table);
        // Changing a widget's parent hides it, so it has to be shown again.
        table->show();
    }
    void renderNow() override { render(); }
    void pressSend() override {
        // Outside a Pool there is nothing to send to and the press is ignored. The action targets
        // are read at the press itself, so a change of the chosen samples needs no new render.
        if (!selection_ || !route_ || route_->kind != DriveBrowserRoute::Kind::pool) return;
        environment_.area<DeviceSendsCoordinator>().openDeviceSend(PoolBrowserValues::send(
            *selection_, route_->folder, route_->poolSet, environment_.selectionState.actionTargets()));
    }

private:
    void render() {
        // Only the reads inside the first lambda are tracked; the results are carried out in
        // locals, and the widgets are changed after tracking has ended. Each run replaces the
        // previous observation.
        std::optional<UsbSelection> selection;
        std::optional<DeviceDrive> drive;
        observation_ = Observation::track(
            [&] {
                selection = environment_.libraryState.usbSelectionValue();
                if (selection) drive = environment_.devices.drive(selection->drive);
            },
            [this] { render(); }, queue_);
        selection_ = selection;
        route_.reset();
        headerTexts_.clear();
        // The page shown last stays current, but the route and header texts are already empty, so
        // wantsTable() is false and pressSend() does nothing.
        if (!selection) return;
        route_ = DriveBrowserRoute::of(*selection, drive);
        if (route_->kind == DriveBrowserRoute::Kind::deviceSet) {
            if (auto* view = DeviceSetView::of(set_)) view->showPlace(*selection, route_->setName, route_->onlyBank);
            pages_->setCurrentWidget(set_);
            return;
        }
        fillHeader(PoolBrowserValues::header(route_->folder, route_->poolSet, drive));
        pages_->setCurrentWidget(pool_);
    }

    void fillHeader(const std::vector<PoolHeaderItem>& items) {
        // takeAt() hands over the layout item but not the widget in it, so both are deleted. A
        // stretch has no widget, and deleting null does nothing.
        while (QLayoutItem* item = headerRow_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const QPalette colors = palette();
        QFont headline = font();
        headline.setBold(true);
        for (const auto& item : items) {
            if (item.kind == PoolHeaderItem::Kind::space) {
                headerRow_->addStretch(1);
                continue;
            }
            // Lists the texts in header order. A separator drawn only as a symbol adds no entry,
            // while another kind is listed even with an empty text; spaces have been skipped
            // above.
            if (!item.text.empty() || item.kind != PoolHeaderItem::Kind::separator) headerTexts_.push_back(item.text);
            if (item.kind == PoolHeaderItem::Kind::send) {
                auto* button = new QPushButton(qs(item.text), header_);
                button->setObjectName(QStringLiteral("sendSamples"));
                // The button is the context, so the connection ends when the next fill deletes the
                // button.
                QObject::connect(button, &QPushButton::clicked, button, [this] { pressSend(); });
                headerRow_->addWidget(button);
                continue;
            }
            // One item can give two widgets, its symbol and then its label; a separator stops
            // after the symbol. Separators are drawn smaller and paler, at 10 instead of 16.
            if (!item.symbol.empty()) {
                auto* icon = new QLabel(header_);
                const bool quiet = item.kind == PoolHeaderItem::Kind::separator;
                icon->setPixmap(SymbolIcons::pixmap(
                    item.symbol, colors.color(quiet ? QPalette::PlaceholderText : QPalette::WindowText), quiet ? 10 : 16));
                if (quiet) icon->setAccessibleName(QString());
                headerRow_->addWidget(icon);
            }
            if (item.kind == PoolHeaderItem::Kind::separator) continue;
            auto* label = new QLabel(qs(item.text), header_);
            // Names could contain markup characters; plain text shows them as typed instead of
            // letting Qt detect rich text.
            label->setTextFormat(Qt::PlainText);
            if (item.kind == PoolHeaderItem::Kind::driveLine) {
                label->setForegroundRole(QPalette::PlaceholderText);
            } else {
                label->setFont(headline);
            }
            // Without an accessible name of its own, the item is read out by its visible text.
            label->setAccessibleName(qs(item.accessibleName.empty() ? item.text : item.accessibleName));
            // Qt has no heading level; the heading role is what screen
            // readers get.
            if (item.isHeading) markHeading(label);
            headerRow_->addWidget(label);
        }
    }

    const AppEnvironment environment_;  // references only: cheap to keep
    MainQueue& queue_;
    QStackedLayout* pages_ = nullptr;
    QWidget* pool_ = nullptr;
    QWidget* header_ = nullptr;
    QHBoxLayout* headerRow_ = nullptr;
    QVBoxLayout* tableSlot_ = nullptr;
    QWidget* set_ = nullptr;
    Observation observation_;
    // Set together with route_ by render(); pressSend() needs both, since the route alone does not
    // name the drive selection.
    std::optional<UsbSelection> selection_;
    std::optional<DriveBrowserRoute> route_;
    std::vector<std::string> headerTexts_;
};

}  // namespace

QWidget* DriveBrowser::make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent) {
    return new Browser(environment, queue, parent);
}

DriveBrowser* DriveBrowser::of(QWidget* widget) {
    // Browser has QWidget and DriveBrowser as separate bases, so getting from one to the other
    // takes a dynamic cast; null or another kind of widget gives null.
    return dynamic_cast<Browser*>(widget);
}

namespace {
// Fits make() to a signature that also passes the kind, which is ignored because this function
// makes only one kind of view.
QWidget* makeDriveBrowser(ViewKind, const AppEnvironment& environment, MainQueue& queue, QWidget* parent) {
    return DriveBrowser::make(environment, queue, parent);
}
}  // namespace

VELK_VIEW_KIND(ViewKinds::driveBrowser, makeDriveBrowser);

}  // namespace velk
