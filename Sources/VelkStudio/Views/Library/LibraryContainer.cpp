/*
 * Puts a message bar above the sample table and lays an empty-list explanation, a searching
 * indicator and a small badge over the table itself. render() reads the coordinators through an
 * Observation, reduces the result to a LibraryContainerShown and passes it to apply(), which
 * fills, places and shows or hides the parts. A tracked change or a new pool layout leads back to
 * render(), while a resize of the list area only runs place(). The table's widget is borrowed:
 * takeTable() moves it into the area, and the destructor detaches it before the other widgets are
 * deleted.
 */
#include "VelkStudio/Views/Library/LibraryContainer.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Views/Library/LibraryTable.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"
#include "VelkStudio/Coordination/Window/WindowCoordinator.hpp"
#include "VelkStudio/Coordination/EmptyLists/EmptyListsCoordinator.hpp"
#include "VelkStudio/Coordination/PoolOutline/PoolOutlineCoordinator.hpp"

namespace velk {

namespace {

// What both searching widgets say from construction until apply() gives them the text from
// LibraryContainerShown.
const QString searchingText = QStringLiteral("Searching\u2026");

// Changes its own copy, so the caller's font keeps its size. The font must be sized in points,
// since QFont reports -1 for one sized in pixels. A 10 point font with factor 0.85 comes back at
// 8.5.
QFont scaledFont(QFont font, double factor) {
    font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

// The failed search's message in a bar above the list, read as one element.
class SearchProblemBanner final : public QWidget {
public:
    explicit SearchProblemBanner(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("searchProblemBanner"));
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::AlternateBase);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 12, 6);
        row->setSpacing(8);
        symbol_ = new QLabel(this);
        symbol_->setPixmap(SymbolIcons::pixmap("exclamationmark.triangle", palette().color(QPalette::Text), 14));
        row->addWidget(symbol_);
        message_ = new QLabel(this);
        message_->setWordWrap(true);
        // Plain text keeps QLabel from detecting markup, so a message with angle brackets is shown
        // as written.
        message_->setTextFormat(Qt::PlainText);
        message_->setFont(scaledFont(font(), 0.92));
        row->addWidget(message_, 1);
    }
    void setMessage(const std::string& message) {
        message_->setText(qs(message));
        setAccessibleName(qs(message));
    }
    QString message() const { return message_->text(); }

private:
    QLabel* symbol_ = nullptr;
    QLabel* message_ = nullptr;
};

// "Searching…" under an indicator, in the middle of an empty list.
class SearchingOverlay final : public QWidget {
public:
    explicit SearchingOverlay(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("searchingOverlay"));
        auto* column = new QVBoxLayout(this);
        column->setSpacing(8);
        // This stretch and the equal one at the end share the spare height, which centres the
        // spinner and text vertically.
        column->addStretch(1);
        auto* spinner = new BusyIndicator(24, this);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        text_ = new QLabel(searchingText, this);
        text_->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(text_, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }
    void setText(const QString& text) {
        if (text_->text() != text) text_->setText(text);
    }

private:
    QLabel* text_ = nullptr;
};

// Why the list is empty, with buttons that fix it: the full presentation
// with its symbol, or, where that does not fit, a short form in a scroll
// view without the symbol.
class EmptyListView final : public QWidget {
public:
    // Both callbacks are looked up at the click, so they can be set after the buttons exist, and a
    // click with none set does nothing.
    std::function<void(EmptyListState::Action)> onAction;
    std::function<void(DescriptorFilter::Kind)> onKind;

    explicit EmptyListView(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("emptyList"));
        pages_ = new QStackedLayout(this);
        full_ = new QWidget(this);
        full_->setObjectName(QStringLiteral("emptyListFull"));
        pages_->addWidget(full_);
        scroll_ = new QScrollArea(this);
        scroll_->setObjectName(QStringLiteral("emptyListCompact"));
        // The inner page follows the viewport's width, so its labels wrap there; with the
        // horizontal bar off, text that did not wrap could not be scrolled to.
        scroll_->setWidgetResizable(true);
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->viewport()->setAutoFillBackground(false);
        // Made without a parent because setWidget() below hands it to the scroll area, which then
        // owns it.
        compact_ = new QWidget();
        compact_->setAutoFillBackground(false);
        scroll_->setWidget(compact_);
        pages_->addWidget(scroll_);
    }

    void setState(const EmptyListState& state) {
        // An equal state keeps the existing buttons instead of replacing them on each render.
        // built_ covers the first call: a default state equals the initial state_, and without the
        // flag its pages would never be built.
        if (state_ == state && built_) return;
        state_ = state;
        built_ = true;
        buildFull();
        buildCompact();
        // The choice depends on the size hint of the full page, so it has to follow the rebuild.
        chooseForm();
    }
    const EmptyListState& state() const { return state_; }
    bool isCompact() const { return pages_->currentWidget() == scroll_; }
    std::vector<std::string> buttonTitles() const {
        std::vector<std::string> titles;
        // Both pages carry their own copy of the buttons, so searching the whole view would give
        // each title twice.
        for (const QPushButton* button : pages_->currentWidget()->findChildren<QPushButton*>())
            titles.push_back(button->text().toStdString());
        return titles;
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        chooseForm();
    }

private:
    // The full form when its natural height fits.
    void chooseForm() {
        // An exact fit counts as fitting: a page with a hint of 300 is shown in full at height 300
        // and gives way to the scroll view at 299.
        QWidget* wanted = full_->sizeHint().height() <= height() ? full_ : static_cast<QWidget*>(scroll_);
        if (pages_->currentWidget() != wanted) pages_->setCurrentWidget(wanted);
    }

    static void clear(QWidget* page) {
        // The layout goes first because a widget accepts no new layout while it has one. Deleting
        // it leaves the widgets it arranged alive, hence the loop below. On the first build there
        // is no layout, and deleting null does nothing.
        delete page->layout();
        // Direct children are enough, as each takes its own descendants with it; a recursive list
        // would hold pointers already deleted by the time the loop reached them.
        for (QWidget* child : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    }

    QLabel* label(QWidget* page, const std::string& text, const QFont& font, bool secondary) {
        auto* made = new QLabel(qs(text), page);
        made->setFont(font);
        made->setWordWrap(true);
        made->setTextFormat(Qt::PlainText);
        made->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        if (secondary) made->setForegroundRole(QPalette::PlaceholderText);
        return made;
    }

    // A wrapped text centred at most its own width wide. Added with an
    // alignment, the column would give it the height of its natural width
    // and cut the lines it wraps onto at a narrower one.
    static void addCentred(QVBoxLayout* column, QLabel* text) {
        auto* row = new QHBoxLayout();
        row->addStretch(0);
        // With the one nonzero stretch, the label grows first, up to its maximum width, and the
        // side spacers split what is left. A label capped at 400 in a row 600 wide leaves 100 on
        // either side.
        row->addWidget(text, 1);
        row->addStretch(0);
        column->addLayout(row);
    }

    // The kind row over the action row, both keeping their natural size.
    void addActions(QWidget* page, QVBoxLayout* column, bool small) {
        // Shrinks the button's font for the compact page and returns the same button, so it can
        // wrap the creation in place.
        const auto styled = [&](QPushButton* button) {
            if (small) button->setFont(scaledFont(button->font(), 0.85));
            return button;
        };
        auto* area = new QVBoxLayout();
        area->setSpacing(8);
        if (!state_.typeCounts.empty()) {
            auto* kinds = new QHBoxLayout();
            kinds->setSpacing(8);
            kinds->addStretch(1);
            for (const auto& count : state_.typeCounts) {
                auto* button = styled(new QPushButton(qs(title(count.kind)), page));
                button->setObjectName(QStringLiteral("kindButton"));
                // A kind without matches keeps its place in the row but cannot be pressed: 0
                // disables the button, 1 enables it.
                button->setEnabled(count.count >= 1);
                // The kind is captured by value because count refers into state_, which the next
                // setState() overwrites while the button may still exist.
                QObject::connect(button, &QPushButton::clicked, page, [this, kind = count.kind] {
                    if (onKind) onKind(kind);
                });
                kinds->addWidget(button);
            }
            kinds->addStretch(1);
            area->addLayout(kinds);
        }
        if (!state_.actions.empty()) {
            auto* actions = new QHBoxLayout();
            actions->addStretch(1);
            for (const auto action : state_.actions) {
                auto* button = styled(new QPushButton(qs(EmptyListsCoordinator::actionTitle(action)), page));
                button->setObjectName(QStringLiteral("actionButton"));
                QObject::connect(button, &QPushButton::clicked, page, [this, action] {
                    if (onAction) onAction(action);
                });
                actions->addWidget(button);
            }
            actions->addStretch(1);
            area->addLayout(actions);
        }
        column->addLayout(area);
    }

    void buildFull() {
        clear(full_);
        auto* column = new QVBoxLayout(full_);
        column->setContentsMargins(24, 8, 24, 8);
        column->setSpacing(10);
        column->addStretch(1);
        auto* symbol = new QLabel(full_);
        symbol->setPixmap(SymbolIcons::pixmap(state_.systemImage, palette().color(QPalette::PlaceholderText), 44));
        symbol->setAlignment(Qt::AlignHCenter);
        symbol->setObjectName(QStringLiteral("emptyListSymbol"));
        column->addWidget(symbol);
        QFont titleFont = scaledFont(font(), 1.45);
        titleFont.setWeight(QFont::DemiBold);
        column->addWidget(label(full_, state_.title, titleFont, false));
        QLabel* message = label(full_, state_.message, font(), true);
        // The full form lets the message run 60 pixels wider than the compact one before it wraps.
        message->setMaximumWidth(LibraryContainerLayout::compactMessageWidth + 60);
        addCentred(column, message);
        column->addSpacing(4);
        addActions(full_, column, false);
        column->addStretch(1);
    }

    void buildCompact() {
        clear(compact_);
        auto* column = new QVBoxLayout(compact_);
        column->setContentsMargins(16, 8, 16, 8);
        column->setSpacing(6);
        QFont headline = font();
        headline.setWeight(QFont::DemiBold);
        column->addWidget(label(compact_, state_.title, headline, false));
        QLabel* message = label(compact_, state_.message, scaledFont(font(), 0.92), true);
        message->setMaximumWidth(LibraryContainerLayout::compactMessageWidth);
        addCentred(column, message);
        column->addSpacing(2);
        addActions(compact_, column, true);
        // There is no matching stretch at the top, so spare height gathers below and the text
        // starts at the upper edge, unlike the centred full page.
        column->addStretch(1);
    }

    QStackedLayout* pages_ = nullptr;
    QWidget* full_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* compact_ = nullptr;
    EmptyListState state_;
    bool built_ = false;
};

}  // namespace

// ---- UsageBadge ---------------------------------------------------------------

UsageBadge::UsageBadge(std::int64_t count, QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("usageBadge"));
    setAlignment(Qt::AlignCenter);
    setContentsMargins(6, 0, 6, 0);
    setFont(QFont(QStringLiteral("monospace"), font().pointSize()));
    setCount(count);
}

void UsageBadge::setCount(std::int64_t count) {
    // Kept for paintEvent(), so that the text, its colour and the capsule behind it come from the
    // same count.
    look_ = UsageBadgeLook::of(count);
    setText(qs(look_.text));
    setForegroundRole(look_.capsuleOpacity ? QPalette::Text : QPalette::PlaceholderText);
    update();
}

void UsageBadge::paintEvent(QPaintEvent* event) {
    if (look_.capsuleOpacity) {
        // Painted before QLabel draws, or the capsule would cover the number. The painter must
        // also end with this block, because QLabel::paintEvent() opens its own on the same widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor orange(255, 149, 0);
        orange.setAlphaF(*look_.capsuleOpacity);
        // Half a pixel off every side keeps the smoothed edge inside the widget. A badge 18 high
        // gives a shape 17 high with radius 8.5, so its ends are half circles.
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = shape.height() / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(orange);
        painter.drawRoundedRect(shape, radius, radius);
    }
    QLabel::paintEvent(event);
}

// ---- SearchingBadge -----------------------------------------------------------

SearchingBadge::SearchingBadge(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("searchingBadge"));
    // Clicks and drags reach the table under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(scaledFont(font(), 0.85));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(5);
    row->addWidget(new BusyIndicator(12, this));
    label_ = new QLabel(searchingText, this);
    row->addWidget(label_);
    setAccessibleName(searchingText);
}

void SearchingBadge::setText(const QString& text) {
    // The same text returns early, which spares a resize on renders that change nothing here.
    if (label_->text() == text) return;
    label_->setText(text);
    setAccessibleName(text);
    // No layout manages the badge, so it has to take its new size itself; place() then centres it
    // for that size.
    adjustSize();
}

// place() takes the badge's width and height from here; the layout's hint covers the spinner, the
// text and the margins around them.
QSize SearchingBadge::sizeHint() const {
    return layout()->sizeHint();
}

// Draws the rounded background. Qt paints the spinner and label after their parent, so they appear
// on top of it.
void SearchingBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.92);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = shape.height() / 2;
    QColor edge = palette().color(QPalette::Mid);
    edge.setAlphaF(0.5);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(shape, radius, radius);
}

// ---- LibraryContainer ---------------------------------------------------------

struct LibraryContainer::Impl {
    AppModel& model;
    MainQueue& queue;
    LibraryTable& table;
    QWidget* root = nullptr;
    QPointer<QWidget> guard;  // the root, unless its parent deleted it first
    SearchProblemBanner* banner = nullptr;
    QWidget* area = nullptr;  // the table and its overlays
    QVBoxLayout* areaLayout = nullptr;
    SearchingOverlay* searching = nullptr;
    EmptyListView* empty = nullptr;
    SearchingBadge* badge = nullptr;
    // The last state applied, kept so shown() can report it without asking the coordinators again.
    LibraryContainerShown parts;
    Observation observation;
    Signal<>::Connection poolConnection;
    // Owned here and not by the area, since it refers back to this Impl; the destructor removes it
    // from the area before it is destroyed.
    std::unique_ptr<QObject> areaWatcher;

    Impl(AppModel& model, MainQueue& queue, LibraryTable& table) : model(model), queue(queue), table(table) {}

    void build(QWidget* parent) {
        root = new QWidget(parent);
        root->setObjectName(QStringLiteral("libraryContainer"));
        guard = root;
        auto* column = new QVBoxLayout(root);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        banner = new SearchProblemBanner(root);
        banner->hide();
        column->addWidget(banner);
        area = new QWidget(root);
        area->setObjectName(QStringLiteral("libraryListArea"));
        areaLayout = new QVBoxLayout(area);
        areaLayout->setContentsMargins(0, 0, 0, 0);
        column->addWidget(area, 1);
        // The overlays are children of the area but stay out of areaLayout, which would stack them
        // below the table; place() sets their geometry instead.
        searching = new SearchingOverlay(area);
        empty = new EmptyListView(area);
        // `area` here is the list's widget; the model's parts are velk::area.
        auto& window = velk::area<WindowCoordinator>(model);
        empty->onAction = [&window](EmptyListState::Action action) { window.performEmptyListAction(action); };
        empty->onKind = [&window](DescriptorFilter::Kind kind) { window.chooseEmptyListKind(kind); };
        badge = new SearchingBadge(area);
        // A child that was never hidden would appear together with its parent, so they are hidden
        // until apply() decides.
        for (QWidget* overlay : std::initializer_list<QWidget*>{searching, empty, badge}) overlay->hide();
        // Has to come after the overlays are made, because takeTable() raises them through their
        // pointers.
        takeTable();
        areaWatcher = std::make_unique<AreaWatcher>(*this);
        area->installEventFilter(areaWatcher.get());
        // A new pool layout calls render() directly, beside the changes that the Observation
        // reports.
        poolConnection = velk::area<PoolOutlineCoordinator>(model).poolLayoutChanged.connect([this] { render(); });
        render();
    }

    // Places the overlays when the area changes size.
    struct AreaWatcher final : QObject {
        explicit AreaWatcher(Impl& impl) : impl(impl) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Resize) impl.place();
            // Returning false lets the area handle the event too, so its layout still resizes the
            // table.
            return false;
        }
        Impl& impl;
    };

    // Does nothing when the table is already here, so it can be called again to fetch the table
    // back after its widget was given another parent.
    void takeTable() {
        QWidget* view = table.widget();
        if (view->parentWidget() == area) return;
        view->setParent(area);
        areaLayout->addWidget(view);
        // setParent() hides a widget, so it must be shown again. It also lands on top of its new
        // siblings, which is why the overlays are raised next.
        view->show();
        raiseOverlays();
    }

    // The last one raised ends on top, so the badge lies over the searching overlay, and that over
    // the empty list.
    void raiseOverlays() {
        empty->raise();
        searching->raise();
        badge->raise();
    }

    void place() {
        // Moves the top edge alone: with an inset of 30, an area 400 high leaves a rectangle that
        // starts at 30 and is 370 high.
        const QRect inside = area->rect().adjusted(0, LibraryContainerLayout::emptyTopInset, 0, 0);
        searching->setGeometry(inside);
        empty->setGeometry(inside);
        const QSize size = badge->sizeHint();
        // Centred with integer division: a badge 100 wide in an area 401 wide starts at 150,
        // leaving the odd pixel on the right.
        badge->setGeometry((area->width() - size.width()) / 2, LibraryContainerLayout::badgeTop, size.width(),
                           size.height());
    }

    void render() {
        LibraryContainerInputs inputs;
        EmptyListState state;
        // The first function fills the two locals by reference, so their values are ready for
        // apply() below. The second captures just this, as it can run after those locals are gone.
        // Each render replaces the previous observation, and a value that should cause a new
        // render has to be read inside the first function.
        observation = Observation::track(
            [&] {
                inputs = velk::area<WindowCoordinator>(model).libraryContainerInputs();
                const LibraryContainerShown next = libraryContainerShown(inputs);
                auto& emptyLists = velk::area<EmptyListsCoordinator>(model);
                // The state is asked for when its overlay is wanted; otherwise it stays at its
                // default, which apply() does not use.
                if (next.overlay == LibraryContainerShown::Overlay::emptyLibraryState)
                    state = emptyLists.emptyListState();
                if (next.overlay == LibraryContainerShown::Overlay::emptyPlacesState)
                    state = emptyLists.placesEmptyListState();
            },
            [this] { render(); }, queue);
        // Widgets are changed outside the tracked function, so nothing read while applying becomes
        // a reason to render again.
        apply(libraryContainerShown(inputs), state);
    }

    void apply(const LibraryContainerShown& next, const EmptyListState& state) {
        using Overlay = LibraryContainerShown::Overlay;
        parts = next;
        banner->setVisible(next.banner.has_value());
        if (next.banner) banner->setMessage(*next.banner);
        const bool explaining = next.overlay == Overlay::emptyLibraryState || next.overlay == Overlay::emptyPlacesState;
        // Without this condition a default state would replace the built pages with blank ones
        // whenever the list has rows.
        if (explaining) empty->setState(state);
        searching->setText(QString::fromStdString(next.searchingText));
        badge->setText(QString::fromStdString(next.searchingText));
        // Follows setText() because the badge's width depends on its text, and precedes showing so
        // that no part appears at its old position.
        place();
        empty->setVisible(explaining);
        searching->setVisible(next.overlay == Overlay::searching);
        badge->setVisible(next.badge);
        raiseOverlays();
    }
};

LibraryContainer::LibraryContainer(const AppEnvironment& environment, MainQueue& queue, LibraryTable& table,
                                   QWidget* parent)
    : impl_(std::make_unique<Impl>(environment.model, queue, table)) {
    impl_->build(parent);
}

// The overlays call into this container: they go with it. The table is
// its own owner's and stays.
LibraryContainer::~LibraryContainer() {
    // Both sources of render() calls are cut before any widget goes, so none can reach a container
    // that is half destroyed.
    impl_->observation.cancel();
    impl_->poolConnection = {};
    // A null guard means Qt already deleted the root and with it the area and overlays, so the
    // area pointer must not be used below.
    if (!impl_->guard) return;
    impl_->area->removeEventFilter(impl_->areaWatcher.get());
    QWidget* view = impl_->table.widget();
    // Deleting the root would delete the table's widget as well while it is still a child of the
    // area. If it has moved to another parent, it is left there.
    if (view && view->parentWidget() == impl_->area) view->setParent(nullptr);
    delete impl_->guard.data();
}

QWidget* LibraryContainer::widget() const {
    return impl_->root;
}

void LibraryContainer::takeTable() {
    impl_->takeTable();
}

// Renders at once instead of waiting for the queue, and starts a fresh observation as any render
// does.
void LibraryContainer::renderNow() {
    impl_->render();
}

LibraryContainer::Shown LibraryContainer::shown() const {
    Shown out;
    out.parts = impl_->parts;
    // isVisibleTo() tells whether the view would be seen if the root were, so the result also
    // holds while the window is not on screen. When the view is hidden, compact, title and buttons
    // keep their defaults.
    if (impl_->empty->isVisible() || impl_->empty->isVisibleTo(impl_->root)) {
        out.compact = impl_->empty->isCompact();
        out.title = impl_->empty->state().title;
        out.buttons = impl_->empty->buttonTitles();
    }
    return out;
}

}  // namespace velk
