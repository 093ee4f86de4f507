/*
 * Builds the effects drawer and keeps it in step with the workbench behind it. User actions go out
 * as calls on the workbench, the audition coordinator or the playback store, and what they change
 * comes back through render, which reads the observed state in one tracked pass and redraws from
 * local copies. Cards are kept by slot id, so a reordered chain moves existing widgets instead of
 * rebuilding them. A change of audition targets refreshes the samples only while the drawer is
 * visible, and showing it refreshes them again. The code at the end builds the drawer hidden, or
 * falls back to a closed one.
 */
#include "VelkStudio/Views/Effects/EffectsView.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Effects/EffectsWorkbench.hpp"
#include "VelkStudio/Coordination/EffectsAudition/EffectsAuditionCoordinator.hpp"
#include "VelkStudio/Views/Effects/AddEffectMenu.hpp"
#include "VelkStudio/Views/Effects/EffectRow.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/PlaceholderViews.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"
#include "VelkStudio/Views/ViewFactory.hpp"

namespace velk {

namespace {

constexpr int drawerMarginX = 12;
constexpr int drawerMarginY = 10;
constexpr int drawerRowSpacing = 8;
constexpr int headerSpacing = 10;
constexpr int noticeSpacing = 8;
constexpr int cardPaddingY = 2;
constexpr int hintMinHeight = 54;
constexpr int tailSliderWidth = 90;
constexpr int tailValueMinWidth = 32;
// The tail slider moves in hundredths of a second over 0...10 seconds.
constexpr int tailPositions = 1000;
constexpr double tailMaxSeconds = 10;

// A 9 point widget font gives 7.5 points, while 7 points would give 5.5 and is held at 6. The
// floor also covers a font sized in pixels, for which Qt reports a point size of -1.
QFont drawerCaptionFont(const QWidget* widget) {
    QFont font = widget->font();
    font.setPointSizeF(std::max(6.0, font.pointSizeF() - 1.5));
    return font;
}

QLabel* drawerCaption(const QString& text, QWidget* parent) {
    QLabel* label = secondaryLabel(text, parent);
    label->setFont(drawerCaptionFont(parent));
    return label;
}

// The button shows only its icon, so the label goes into the accessible name and the help text
// into the tooltip. The icon colour is read from the parent's palette once, when the button is
// built.
QToolButton* drawerSymbolButton(std::string_view symbol, const QString& label, const QString& help,
                                QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(SymbolIcons::icon(symbol, parent->palette().color(QPalette::ButtonText), 14));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    button->setAccessibleName(label);
    button->setToolTip(help);
    return button;
}

}  // namespace

// The workbench and the queue are kept by reference and must outlive the view, whereas the
// environment is copied. The child widgets belong to the Qt parent tree, so the members pointing
// at them are never deleted by hand.
EffectsView::EffectsView(const AppEnvironment& environment, EffectsWorkbench& workbench, MainQueue& queue,
                         QWidget* parent)
    : QWidget(parent), env_(environment), workbench_(workbench), queue_(queue) {
    // EffectsView::in finds the drawer by this object name, so the two must use the same string.
    setObjectName(qs(toString(ViewKinds::effects)));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(drawerMarginX, drawerMarginY, drawerMarginX, drawerMarginY);
    column->setSpacing(drawerRowSpacing);

    // Header.
    auto* header = new QHBoxLayout();
    header->setSpacing(headerSpacing);
    auto* icon = new QLabel(this);
    icon->setPixmap(SymbolIcons::pixmap("slider.horizontal.3", palette().color(QPalette::WindowText), 16));
    header->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Effects"), this);
    QFont headline = font();
    headline.setBold(true);
    title->setFont(headline);
    header->addWidget(title);
    enabled_ = new QCheckBox(QStringLiteral("Enabled"), this);
    enabled_->setToolTip(QStringLiteral("Play Library and Map auditions through this chain"));
    header->addWidget(enabled_);
    header->addStretch(1);
    addEffect_ = new AddEffectMenuButton(workbench_, this);
    header->addWidget(addEffect_);
    rescan_ = drawerSymbolButton("arrow.clockwise", QStringLiteral("Rescan plugins"),
                                 QStringLiteral("Rescan the standard VST3 and CLAP folders"), this);
    header->addWidget(rescan_);
    close_ = drawerSymbolButton("xmark", QStringLiteral("Close effects drawer"),
                                QStringLiteral("Close effects and return to dry auditions"), this);
    header->addWidget(close_);
    column->addLayout(header);
    // toggled fires for changes made in code as well as for clicks, which is why render blocks the
    // box's signals while it sets the state.
    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) { workbench_.setEnabled(on); });
    connect(rescan_, &QToolButton::clicked, this, [this] { workbench_.readCatalog(false); });
    connect(close_, &QToolButton::clicked, this,
            [this] { env_.area<EffectsAuditionCoordinator>().setShowEffects(false); });

    // Notice of a bundle without effects.
    notice_ = new QWidget(this);
    notice_->setObjectName(QStringLiteral("effectsNotice"));
    auto* noticeRow = new QHBoxLayout(notice_);
    noticeRow->setContentsMargins(0, 0, 0, 0);
    noticeRow->setSpacing(noticeSpacing);
    auto* info = new QLabel(notice_);
    info->setPixmap(SymbolIcons::pixmap("info.circle", palette().color(QPalette::PlaceholderText), 14));
    info->setAccessibleName(QString());
    noticeRow->addWidget(info);
    noticeText_ = new QLabel(notice_);
    noticeText_->setWordWrap(true);
    noticeRow->addWidget(noticeText_, 1);
    showAll_ = new QPushButton(QStringLiteral("Show All Plug-ins"), notice_);
    showAll_->setFlat(true);
    noticeRow->addWidget(showAll_);
    column->addWidget(notice_);
    connect(showAll_, &QPushButton::clicked, this, [this] { workbench_.showAllInBundle(); });

    // The chain, or the hint while it is empty.
    chain_ = new QScrollArea(this);
    chain_->setObjectName(QStringLiteral("effectsChain"));
    chain_->setFixedHeight(chainHeight);
    chain_->setFrameShape(QFrame::NoFrame);
    chain_->setWidgetResizable(true);
    chain_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chain_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* strip = new QWidget(chain_);
    cardRow_ = new QHBoxLayout(strip);
    cardRow_->setContentsMargins(0, cardPaddingY, 0, cardPaddingY);
    cardRow_->setSpacing(cardSpacing);
    // The strip is stretched to at least the width of the viewport, so without the left alignment
    // a short chain would be spread across it.
    cardRow_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The strip already has its layout at this point, as QScrollArea requires of a widget handed
    // to setWidget. The scroll area owns the strip from here on, and with it the cards parented to
    // it.
    chain_->setWidget(strip);
    column->addWidget(chain_);
    hint_ = new QLabel(QStringLiteral("Add an effect to audition sounds through it."), this);
    hint_->setObjectName(QStringLiteral("effectsHint"));
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setMinimumHeight(hintMinHeight);
    hint_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(hint_);

    // Tail, preview, stop and bounce.
    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(headerSpacing);
    bottom->addWidget(drawerCaption(QStringLiteral("Left to right"), this));
    bottom->addStretch(1);
    auto* tailCaption = new QLabel(QStringLiteral("Extra tail"), this);
    tailCaption->setFont(drawerCaptionFont(this));
    bottom->addWidget(tailCaption);
    tail_ = new QSlider(Qt::Horizontal, this);
    tail_->setObjectName(QStringLiteral("effectsTail"));
    tail_->setRange(0, tailPositions);
    tail_->setFixedWidth(tailSliderWidth);
    tail_->setAccessibleName(QStringLiteral("Extra effect tail in seconds"));
    tail_->setToolTip(
            QStringLiteral("Waits longer for an effect's tail. Silence at the end is removed from bounces"));
    bottom->addWidget(tail_);
    tailValue_ = new QLabel(this);
    tailValue_->setFont(drawerCaptionFont(this));
    tailValue_->setMinimumWidth(tailValueMinWidth);
    tailValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bottom->addWidget(tailValue_);
    preview_ = new QPushButton(QStringLiteral("Preview"), this);
    stop_ = new QPushButton(this);
    stop_->setObjectName(QStringLiteral("effectsStop"));
    bounce_ = new QPushButton(this);
    bounce_->setObjectName(QStringLiteral("effectsBounce"));
    for (QPushButton* button : {preview_, stop_, bounce_}) bottom->addWidget(button);
    column->addLayout(bottom);
    connect(tail_, &QSlider::valueChanged, this, [this](int position) {
        // The product is formed in floating point before the division, so hundredths survive:
        // position 250 gives 10 * 250 / 1000 = 2.5 seconds.
        workbench_.setTailSeconds(tailMaxSeconds * position / tailPositions);
    });
    connect(preview_, &QPushButton::clicked, this, [this] { workbench_.preview(); });
    connect(stop_, &QPushButton::clicked, this, [this] { stopOrCancel(); });
    connect(bounce_, &QPushButton::clicked, this, [this] { bounceTargets(); });

    status_ = drawerCaption(QString(), this);
    status_->setObjectName(QStringLiteral("effectsStatus"));
    column->addWidget(status_);

    // Comes last because render touches every control made above. It also fills in the stop and
    // bounce titles, which were left empty, and starts the first observation.
    render();
}

// The observation's callback captures this, so it must not run once the view is gone.
EffectsView::~EffectsView() { observation_.cancel(); }

// Returns null for a null window, when no child has the name, and when the child found is of
// another class.
EffectsView* EffectsView::in(QWidget* window) {
    if (!window) return nullptr;
    return dynamic_cast<EffectsView*>(window->findChild<QWidget*>(qs(toString(ViewKinds::effects))));
}

void EffectsView::renderNow() { render(); }

// Each pass tracks its reads anew, and a later change to any of them brings another render through
// the queue. A value the drawer depends on must therefore be read inside the first lambda, or its
// changes will go unnoticed. The results are copied into locals so that the drawing happens
// outside the tracked part.
void EffectsView::render() {
    EffectsDrawerInputs inputs;
    EffectChain chain;
    bool enabled = false;
    double tail = 0;
    std::vector<std::int64_t> targets;
    observation_ = Observation::track(
            [&] {
                inputs.phase = workbench_.activity();
                inputs.scanning = workbench_.scanning();
                chain = workbench_.chain();
                inputs.chainLength = chain.size();
                inputs.sampleCount = workbench_.samples().size();
                inputs.bundleWithoutEffects = workbench_.bundleWithoutEffects();
                inputs.progress = workbench_.progress();
                enabled = workbench_.enabled();
                tail = workbench_.tailSeconds();
                // Read here so that a changed selection alone also causes a render, which lets the
                // check at the end refresh the samples.
                targets = env_.area<EffectsAuditionCoordinator>().effectsActionTargets();
            },
            [this] { render(); }, queue_);
    look_ = effectsDrawerLook(inputs);

    {
        const QSignalBlocker blocker(enabled_);
        enabled_->setChecked(enabled);
    }
    addEffect_->follow();
    rescan_->setEnabled(look_.rescanEnabled);
    close_->setEnabled(look_.closeEnabled);
    notice_->setVisible(look_.notice.has_value());
    noticeText_->setText(qs(look_.notice.value_or("")));

    placeCards(chain);
    chain_->setVisible(!look_.hint);
    chain_->setEnabled(look_.cardsEnabled);
    hint_->setVisible(look_.hint.has_value());

    // A slider being dragged keeps its place, while the label beside it still follows the
    // workbench.
    if (!tail_->isSliderDown()) {
        // Without the blocker the rounded position would be written back: a tail of 2.3456 seconds
        // lands on position 235 and would become 2.35. A tail beyond ten seconds is clamped for
        // the slider only, and the label receives the full value.
        const QSignalBlocker blocker(tail_);
        tail_->setValue(static_cast<int>(std::lround(std::clamp(tail, 0.0, tailMaxSeconds) / tailMaxSeconds *
                                                     tailPositions)));
    }
    tail_->setEnabled(look_.tailEnabled);
    tailValue_->setText(qs(EffectsDrawerValues::tailText(tail)));
    preview_->setEnabled(look_.previewEnabled);
    stop_->setText(qs(look_.stopTitle));
    stop_->setEnabled(look_.stopEnabled);
    bounce_->setText(qs(look_.bounceTitle));
    bounce_->setEnabled(look_.bounceEnabled);
    status_->setVisible(look_.status.has_value());
    status_->setText(qs(look_.status.value_or("")));

    // refreshedFor_ starts out empty and then differs from every target list, even an empty one.
    // While the drawer is hidden nothing is refreshed, and showEvent makes up for it.
    if (isVisible() && refreshedFor_ != targets) refreshSamples();
}

// Matches the cards to the chain by slot id in three steps: drop cards whose id is gone, take the
// rest out of the layout, then append in chain order, building what is missing. Going from A, B, C
// to C, A, D deletes B, reuses C and A, and creates D.
void EffectsView::placeCards(const EffectChain& chain) {
    std::vector<std::string> order;
    for (const EffectSlot& slot : chain) order.push_back(slot.id);
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (std::find(order.begin(), order.end(), it->first) == order.end()) {
            cardRow_->removeWidget(it->second);
            it->second->hide();
            // Deletion waits for the event loop, so a card whose own signal is still being handled
            // stays alive until that returns. Hiding it takes it off the screen in the meantime.
            it->second->deleteLater();
            it = cards_.erase(it);
        } else {
            ++it;
        }
    }
    // The kept cards are taken out and put back in chain order.
    for (const auto& [id, card] : cards_) cardRow_->removeWidget(card);
    QWidget* strip = chain_->widget();
    for (const EffectSlot& slot : chain) {
        auto found = cards_.find(slot.id);
        if (found == cards_.end()) found = cards_.emplace(slot.id, new EffectRow(workbench_, slot, strip)).first;
        cardRow_->addWidget(found->second, 0, Qt::AlignTop);
        // Kept cards need this as well, since a slot's contents or its neighbours can change while
        // its id stays the same.
        found->second->follow();
    }
    order_ = std::move(order);
}

// Walks order_ because the map is sorted by id, not by place in the chain.
std::vector<EffectRow*> EffectsView::cards() const {
    std::vector<EffectRow*> inOrder;
    for (const std::string& id : order_) {
        if (const auto found = cards_.find(id); found != cards_.end()) inOrder.push_back(found->second);
    }
    return inOrder;
}

void EffectsView::refreshSamples() {
    auto& audition = env_.area<EffectsAuditionCoordinator>();
    // The targets are recorded before the refresh, so a render that the refresh brings about finds
    // them equal and does not start another one.
    refreshedFor_ = audition.effectsActionTargets();
    audition.refreshEffectsSelection(false);
}

// Refreshes even when the targets are the same as last time.
void EffectsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshSamples();
}

void EffectsView::stopOrCancel() {
    PlaybackStore& playback = env_.playbackStore;
    // The plain preview may be absent, and then there is nothing to cancel. The calls below run
    // either way.
    if (const auto previewed = playback.preview()) playback.cancel(*previewed);
    env_.area<SamplePlayerControls>().stop(true);
    workbench_.stopPreview();
    workbench_.cancel();
}

void EffectsView::bounceTargets() {
    // Has to come before the bounce, so that the selection is brought up to date first.
    env_.area<EffectsAuditionCoordinator>().refreshEffectsSelection(true);
    workbench_.bounce();
}

// Mixes two sources: look_, the set of cards and the control texts date from the last render,
// while visibility, the chain and each card's slot are read now. After a change, call renderNow
// first to get a consistent picture.
EffectsView::Shown EffectsView::shown() const {
    Shown result;
    result.shown = isVisible();
    result.enabled = enabled_->isChecked();
    result.notice = look_.notice;
    result.hint = look_.hint;
    const EffectChain chain = workbench_.chain();
    for (const EffectRow* card : cards()) {
        const EffectSlot slot = card->slot();
        const EffectCardLook cardLook = effectCardLook(chain, slot);
        ShownCard shownCard{slot.plugin.name, slot.bypass, cardLook.editorButton, cardLook.moveEarlier,
                            cardLook.moveLater, {}};
        for (const EffectRow::ParameterRow& row : card->parameterRows())
            shownCard.parameters.push_back({row.parameter.name, row.value->text().toStdString()});
        result.cards.push_back(std::move(shownCard));
    }
    result.tail = tailValue_->text().toStdString();
    result.preview = look_.previewEnabled;
    result.stop = look_.stopTitle;
    result.bounce = look_.bounceTitle;
    result.status = look_.status;
    return result;
}

namespace {

// The model holds the workbench through its controls; a model given only a
// stand-in for them has no drawer to show.
QWidget* makeEffectsDrawer(ViewKind kind, const AppEnvironment& environment, MainQueue& queue, QWidget* parent) {
    // The cast goes through a pointer, so a mismatch yields null instead of throwing.
    auto* workbench = dynamic_cast<EffectsWorkbench*>(&environment.area<EffectsControls>());
    if (!workbench) return ViewFactory::closedDrawer(kind, parent);
    auto* view = new EffectsView(environment, *workbench, queue, parent);
    // An explicit hide keeps the drawer closed when its parent is shown, since Qt would otherwise
    // show it along with the parent.
    view->hide();
    return view;
}

}  // namespace

VELK_VIEW_KIND(ViewKinds::effects, makeEffectsDrawer);

}  // namespace velk
