/*
 * Turns a drive's observed state into a header above either a scrolling column of bank cards or an
 * empty page. A new place or a change of state runs render, which computes one value struct,
 * shown_, and fill hands that to the widgets. The card column keeps only a pointer to the banks
 * inside shown_, so setBanks must follow each refill before places are worked out again. Scrolling
 * and resizing skip render: they just tell the column which part is visible, and it makes the
 * cards needed there. Clicks leave through calls_, which has to outlive the cards.
 */
#include "VelkStudio/Views/Devices/DeviceSetView.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <unordered_map>

#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Coordination/Devices/BankCardModelCalls.hpp"
#include "VelkStudio/Composition/Devices/DeviceSetViewValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Views/Devices/BankCard.hpp"
#include "VelkStudio/Views/HeadingLabel.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

// Kept free above the first card, below the last and on both sides of each card.
constexpr int columnPadding = 14;
constexpr int cardGap = 10;
// Cards are made this far beyond the visible part, so a short scroll finds
// them drawn.
constexpr int makeAhead = 150;

// The cards' column: each bank has its place from the start; a card is made
// only once its place comes near the visible part.
class CardColumn final : public QWidget {
public:
    // `calls` is held by reference and passed on to each card, so it must outlive the column.
    CardColumn(BankCardCalls& calls, QWidget* parent) : QWidget(parent), calls_(calls) {
        setObjectName(QStringLiteral("bankCards"));
    }

    // `banks` stays the set view's, unchanged until the next call.
    void setBanks(const std::vector<BankCardInputs>& banks) {
        // Works out all places from BankCard::heightFor alone, without making a card, so the
        // scroll range is right from the start. Cards are matched by bank id: a bank that stays
        // keeps its widget, one that is gone loses it. Ids have to be unique, since two banks with
        // one id would share a single card.
        banks_ = &banks;
        tops_.clear();
        int y = columnPadding;
        std::unordered_map<std::string, bool> present;
        for (const BankCardInputs& bank : *banks_) {
            tops_.push_back(y);
            y += BankCard::heightFor(bank.bank, bank.layout) + cardGap;
            present[bank.bank.id()] = true;
        }
        // The loop leaves y one gap past the last card, so that gap is swapped for the bottom
        // padding. With cards 100 and 200 high the tops are 14 and 124, y ends at 334 and the
        // height is 338. Without banks it is 0, not two paddings.
        height_ = banks_->empty() ? 0 : y - cardGap + columnPadding;
        for (auto it = cards_.begin(); it != cards_.end();) {
            if (present.contains(it->first)) {
                ++it;
                continue;
            }
            // deleteLater waits for the event loop, so a card whose own handler led here is not
            // destroyed under it. Hiding takes it off the screen at once, and erasing the entry
            // keeps later calls from reaching it.
            it->second->deleteLater();
            it->second->hide();
            it = cards_.erase(it);
        }
        setMinimumHeight(height_);
        // The scroll area resizes the column to its viewport; the fixed height keeps that from
        // squeezing the places together and gives the scroll bar its range.
        setFixedHeight(height_);
        // Only cards that exist need the new inputs; one made later takes them in its constructor.
        for (const BankCardInputs& bank : *banks_) {
            const auto found = cards_.find(bank.bank.id());
            if (found != cards_.end()) found->second->setInputs(bank);
        }
        place();
    }

    // Makes the cards whose places meet [top, bottom] and places every card.
    void reveal(int top, int bottom) {
        visibleTop_ = top;
        visibleBottom_ = bottom;
        place();
    }

    // The card of `id` made and its place's top; -1 when the bank is not shown.
    int ensureCard(const std::string& id) {
        // Makes the card however far it is from the visible part. The top comes from tops_, so
        // setBanks must have run for the current banks.
        for (std::size_t i = 0; i < banks_->size(); ++i) {
            if ((*banks_)[i].bank.id() != id) continue;
            make(i);
            place();
            return tops_[i];
        }
        return -1;
    }

    // Walks the banks rather than the map, whose order is unspecified, so the cards come in the
    // order of the list.
    std::vector<BankCard*> made() const {
        std::vector<BankCard*> cards;
        for (const BankCardInputs& bank : *banks_) {
            const auto found = cards_.find(bank.bank.id());
            if (found != cards_.end()) cards.push_back(found->second);
        }
        return cards;
    }

    void followRenameMarker() {
        for (auto& [id, card] : cards_) card->followRenameMarker();
    }
    void repaintCards() {
        for (auto& [id, card] : cards_) card->update();
    }

protected:
    // A new width changes only the cards' widths: heightFor takes no width, so the tops stay
    // valid.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }

private:
    // Does nothing when the bank has its card already, so place can call it on each pass.
    void make(std::size_t index) {
        const BankCardInputs& bank = (*banks_)[index];
        const std::string id = bank.bank.id();
        if (cards_.contains(id)) return;
        auto* card = new BankCard(calls_, bank, this);
        cards_.emplace(id, card);
        // A child added to a parent that is already visible stays hidden until shown.
        card->show();
    }

    void place() {
        // Between a new list and its places (the owner refills `banks` first).
        if (tops_.size() != banks_->size()) return;
        // Clamped because a column narrower than 28 would give the cards a negative width.
        const int inner = std::max(0, width() - 2 * columnPadding);
        for (std::size_t i = 0; i < banks_->size(); ++i) {
            const BankCardInputs& bank = (*banks_)[i];
            const int height = BankCard::heightFor(bank.bank, bank.layout);
            const int top = tops_[i];
            // Tests whether the card's span meets the visible part widened by makeAhead at both
            // ends. With 0 to 600 visible, a card at 750 is made and one at 751 is not. Cards that
            // scroll away again are kept; only setBanks drops them.
            if (top + height >= visibleTop_ - makeAhead && top <= visibleBottom_ + makeAhead) make(i);
            const auto found = cards_.find(bank.bank.id());
            if (found != cards_.end()) found->second->setGeometry(columnPadding, top, inner, height);
        }
    }

    BankCardCalls& calls_;
    // Stands in until the first setBanks, so banks_ is never null, even for a resize during
    // construction.
    const std::vector<BankCardInputs> none_;
    const std::vector<BankCardInputs>* banks_ = &none_;
    std::vector<int> tops_;
    // The column owns the cards as their Qt parent; the map only finds them by bank id.
    std::unordered_map<std::string, BankCard*> cards_;
    int height_ = 0;
    int visibleTop_ = 0;
    int visibleBottom_ = 0;
};

class SetView final : public QWidget, public DeviceSetView {
public:
    // render comes last because fill touches widgets of the header and of both pages. With no
    // selection yet it shows the values worked out from no drive and no contents.
    SetView(const AppEnvironment& environment, MainQueue& queue, QWidget* parent)
        : QWidget(parent), environment_(environment), queue_(queue), calls_(makeBankCardModelCalls(environment.model)) {
        setObjectName(QStringLiteral("deviceSetView"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(makeHeader());
        column->addWidget(dividerLine(this));
        auto* body = new QWidget(this);
        pages_ = new QStackedLayout(body);
        pages_->setContentsMargins(0, 0, 0, 0);
        scroll_ = new QScrollArea(body);
        scroll_->setObjectName(QStringLiteral("bankCardScroll"));
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setWidgetResizable(true);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A bar that is always there keeps the viewport, and with it the cards, at one width
        // whether or not the banks overflow.
        scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        cards_ = new CardColumn(*calls_, scroll_);
        scroll_->setWidget(cards_);
        QObject::connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { revealCards(); });
        // The order sets the page numbers fill switches between: 0 for the cards, 1 for the empty
        // state.
        pages_->addWidget(scroll_);
        pages_->addWidget(makeEmptyState(body));
        column->addWidget(body, 1);
        render();
    }
    // Cancelling first keeps a late change from rendering into a view being taken down. Left to
    // QWidget's destructor, the scroll area would go only after the members, calls_ among them.
    ~SetView() override {
        observation_.cancel();
        // The cards call through `calls_`: they go first.
        delete scroll_;
    }

    void showPlace(const UsbSelection& selection, const std::optional<std::string>& setName,
                   const std::optional<std::int64_t>& onlyBank) override {
        // Compared before the members are overwritten. Showing the same place again renders but
        // keeps the scroll position; another place starts at the top, and the bar is reset before
        // render so that cards are made for the top and not for the old offset.
        const bool same = selection_ && *selection_ == selection && setName_ == setName && onlyBank_ == onlyBank;
        selection_ = selection;
        setName_ = setName;
        onlyBank_ = onlyBank;
        if (!same) scroll_->verticalScrollBar()->setValue(0);
        render();
    }

    // Built from shown_ and not from the widgets, so banks whose cards are not made yet are
    // reported too. Only the rename marker is read afresh.
    DeviceSetShown shown() const override {
        DeviceSetShown result;
        result.title = shown_.header.title;
        result.bank = shown_.header.bank;
        result.driveLine = shown_.header.driveLine;
        if (shown_.header.showsNewBank) result.buttons.push_back(DeviceSetViewValues::newBankTitle);
        result.buttons.push_back(DeviceSetViewValues::sendTitle);
        const auto renaming = calls_->renamingUsb();
        for (const BankCardInputs& card : shown_.cards) {
            DeviceSetShown::Card out;
            out.title = BankCardValues::title(card.bank, card.layout);
            out.name = card.bank.name;
            out.badge = BankCardValues::badge(card.bank);
            out.renaming = BankCardValues::isRenaming(card, renaming);
            const DeviceBankLayout bankLayout = card.layout.bankLayout();
            if (bankLayout.isNamedFiles) {
                for (const auto& row : BankCardValues::namedFileRows(card.bank, card.samples))
                    out.cells.push_back({row.slot, row.name, row.seconds});
            } else {
                // The upper bound is excluded: slots 1 up to 17 give 16 cells, empty slots
                // included.
                for (std::int64_t slot = bankLayout.slotNumbers.lowerBound; slot < bankLayout.slotNumbers.upperBound; ++slot) {
                    const auto text = BankCardValues::cell(slot, card.samples);
                    out.cells.push_back({slot, text.name, text.seconds});
                }
            }
            result.cards.push_back(std::move(out));
        }
        if (shown_.empty) result.empty = std::pair(shown_.empty->title, shown_.empty->text);
        return result;
    }

    std::vector<BankCard*> madeCards() const override { return cards_->made(); }
    QScrollArea* scrollArea() const override { return scroll_; }
    QPushButton* newBankButton() const override { return newBank_; }
    QPushButton* sendButton() const override { return send_; }
    QPushButton* emptyNewBankButton() const override { return emptyNewBank_; }
    void renderNow() override { render(); }

protected:
    // A taller view uncovers more places without moving the scroll bar, so its signal alone would
    // leave them without cards.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        revealCards();
    }

private:
    QWidget* makeHeader() {
        auto* header = new QWidget(this);
        header->setObjectName(QStringLiteral("deviceSetHeader"));
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(14, 10, 14, 10);
        QFont headline = font();
        headline.setBold(true);
        const QPalette colors = palette();
        auto* icon = new QLabel(header);
        icon->setPixmap(SymbolIcons::pixmap("square.stack.3d.up", colors.color(QPalette::WindowText), 16));
        row->addWidget(icon);
        title_ = new QLabel(header);
        title_->setObjectName(QStringLiteral("deviceSetTitle"));
        // By default a QLabel guesses whether its text is rich text; this shows a name exactly as
        // it is written.
        title_->setTextFormat(Qt::PlainText);
        title_->setFont(headline);
        row->addWidget(title_);
        chevron_ = new QLabel(header);
        chevron_->setPixmap(SymbolIcons::pixmap("chevron.right", colors.color(QPalette::PlaceholderText), 10));
        chevron_->setAccessibleName(QString());
        row->addWidget(chevron_);
        bank_ = new QLabel(header);
        bank_->setObjectName(QStringLiteral("deviceSetBank"));
        bank_->setTextFormat(Qt::PlainText);
        bank_->setFont(headline);
        row->addWidget(bank_);
        driveLine_ = new QLabel(header);
        driveLine_->setObjectName(QStringLiteral("deviceSetDriveLine"));
        driveLine_->setTextFormat(Qt::PlainText);
        driveLine_->setForegroundRole(QPalette::PlaceholderText);
        markHeading(driveLine_);
        row->addWidget(driveLine_);
        row->addStretch(1);
        newBank_ = new QPushButton(QString::fromUtf8(DeviceSetViewValues::newBankTitle), header);
        newBank_->setObjectName(QStringLiteral("newBank"));
        QObject::connect(newBank_, &QPushButton::clicked, this, [this] { pressNewBank(); });
        row->addWidget(newBank_);
        send_ = new QPushButton(QString::fromUtf8(DeviceSetViewValues::sendTitle), header);
        send_->setObjectName(QStringLiteral("sendSamples"));
        QObject::connect(send_, &QPushButton::clicked, this, [this] { pressSend(); });
        row->addWidget(send_);
        return header;
    }

    QWidget* makeEmptyState(QWidget* parent) {
        auto* page = new QWidget(parent);
        page->setObjectName(QStringLiteral("deviceSetEmpty"));
        auto* column = new QVBoxLayout(page);
        column->addStretch(1);
        auto* icon = new QLabel(page);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(SymbolIcons::pixmap("square.stack.3d.up", palette().color(QPalette::PlaceholderText), 40));
        column->addWidget(icon);
        emptyTitle_ = new QLabel(page);
        emptyTitle_->setObjectName(QStringLiteral("emptyTitle"));
        emptyTitle_->setAlignment(Qt::AlignCenter);
        QFont big = font();
        big.setBold(true);
        // The size is -1 for a font set in pixels, which cannot be scaled this way and stays as it
        // is. A 10 point font becomes 13.
        if (big.pointSizeF() > 0) big.setPointSizeF(big.pointSizeF() * 1.3);
        emptyTitle_->setFont(big);
        column->addWidget(emptyTitle_);
        emptyText_ = new QLabel(page);
        emptyText_->setObjectName(QStringLiteral("emptyText"));
        emptyText_->setAlignment(Qt::AlignCenter);
        emptyText_->setWordWrap(true);
        emptyText_->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(emptyText_);
        emptyNewBank_ = new QPushButton(QString::fromUtf8(DeviceSetViewValues::newBankTitle), page);
        emptyNewBank_->setObjectName(QStringLiteral("emptyNewBank"));
        QObject::connect(emptyNewBank_, &QPushButton::clicked, this, [this] { pressNewBank(); });
        column->addWidget(emptyNewBank_, 0, Qt::AlignCenter);
        column->addStretch(1);
        return page;
    }

    void pressNewBank() {
        if (selection_) calls_->newBank(selection_->drive, setName_);
    }
    // The action targets are read at the click, so the send gets the current ones, not those of
    // the last render.
    void pressSend() {
        if (!selection_) return;
        calls_->openDeviceSend(
                DeviceSetViewValues::send(selection_->drive, setName_, onlyBank_, calls_->actionTargets()));
    }

    // State is copied into locals inside the tracked function, because the reads made there are
    // what the view follows. Each run replaces the observation with a new one. The selected id is
    // read there for tracking alone, its value being dropped; the repaint at the end serves such a
    // change.
    void render() {
        std::optional<DeviceDrive> drive;
        std::optional<DeviceContents> contents;
        std::vector<SampleRecord> records;
        std::optional<UsbRename> renaming;
        observation_ = Observation::track(
                [&] {
                    if (!selection_) return;
                    drive = environment_.devices.drive(selection_->drive);
                    contents = environment_.devices.contents(selection_->drive);
                    records = environment_.area<DevicesCoordinator>().usbSamples(*selection_);
                    renaming = environment_.devices.renamingUsb();
                    (void)environment_.selectionState.selectedID();
                },
                [this] { render(); }, queue_);
        shown_ = DeviceSetViewValues::shown(drive, contents ? &*contents : nullptr, setName_, onlyBank_, records);
        fill();
        // A bank being renamed is brought into view so its field can open.
        if (renaming) {
            if (const auto* bank = std::get_if<UsbRename::Bank>(&renaming->value);
                bank && selection_ && bank->drive == selection_->drive) {
                // Filled in only as far as needed to get the id under which the column knows the
                // bank.
                DeviceBank renamed;
                renamed.set = bank->set;
                renamed.number = bank->number;
                // Needs fill to have run, since the column looks among its current banks. A bank
                // not shown here gives -1 and the view stays where it is. Otherwise the card's top
                // is kept 80 from the viewport's edges where the range allows: with 600 visible
                // from 0, a top at 700 scrolls to 180.
                const int top = cards_->ensureCard(renamed.id());
                if (top >= 0) scroll_->ensureVisible(0, top, 0, 80);
            }
        }
        // Runs after ensureCard, so a card made just now for the rename is told as well.
        cards_->followRenameMarker();
        cards_->repaintCards();
    }

    void fill() {
        const auto& header = shown_.header;
        title_->setText(qs(header.title));
        chevron_->setVisible(header.bank.has_value());
        bank_->setVisible(header.bank.has_value());
        bank_->setText(qs(header.bank.value_or(std::string())));
        driveLine_->setText(qs(header.driveLine));
        driveLine_->setAccessibleName(qs(header.driveAccessibleName));
        newBank_->setVisible(header.showsNewBank);
        newBank_->setEnabled(header.newBankEnabled);
        send_->setToolTip(qs(header.sendHelp));
        // The column learns its new banks before a page switch lays it out.
        cards_->setBanks(shown_.cards);
        if (shown_.empty) {
            emptyTitle_->setText(qs(shown_.empty->title));
            emptyText_->setText(qs(shown_.empty->text));
            emptyNewBank_->setVisible(shown_.empty->showsNewBank);
            pages_->setCurrentIndex(1);
        } else {
            pages_->setCurrentIndex(0);
        }
        // Needed even when the bar has not moved, as the banks under the same offset may be new.
        revealCards();
    }

    // The bar's value is the column's y at the viewport's top: a value of 200 with 600 visible
    // gives 200 to 800.
    void revealCards() {
        const int top = scroll_->verticalScrollBar()->value();
        cards_->reveal(top, top + scroll_->viewport()->height());
    }

    const AppEnvironment environment_;
    MainQueue& queue_;
    std::unique_ptr<BankCardCalls> calls_;
    Observation observation_;
    std::optional<UsbSelection> selection_;
    std::optional<std::string> setName_;
    std::optional<std::int64_t> onlyBank_;
    // The column points into its cards, so this has to stay a member that is assigned in place.
    DeviceSetViewValues::Shown shown_;
    QLabel* title_ = nullptr;
    QLabel* chevron_ = nullptr;
    QLabel* bank_ = nullptr;
    QLabel* driveLine_ = nullptr;
    QPushButton* newBank_ = nullptr;
    QPushButton* send_ = nullptr;
    QStackedLayout* pages_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    CardColumn* cards_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QPushButton* emptyNewBank_ = nullptr;
};

}  // namespace

QWidget* DeviceSetView::make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent) {
    return new SetView(environment, queue, parent);
}

// Goes through the concrete class because DeviceSetView is not a QWidget itself; gives null for
// any other widget and for null.
DeviceSetView* DeviceSetView::of(QWidget* widget) { return dynamic_cast<SetView*>(widget); }

}  // namespace velk
