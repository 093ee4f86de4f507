/*
 * Shows one effect of the chain as a card: its name, move, remove, bypass and editor controls, and
 * a slider per parameter when the slot has no editor. The workbench's chain is the state that
 * counts, and the card's own copy of the slot is only a fallback. An edit takes the current slot,
 * changes it and puts it back through write(); follow() carries the chain's state the other way,
 * into the widgets, and has to run after the chain changes. It blocks the signals of the widgets
 * it sets, so that showing a value never writes one.
 */
#include "VelkStudio/Views/Effects/EffectRow.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "VelkStudio/Composition/Editor/EffectsDrawerValues.hpp"
#include "VelkStudio/Coordination/Effects/EffectsWorkbench.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

constexpr int cardPadding = 10;
constexpr int cardRowSpacing = 8;
constexpr int titleSpacing = 6;
constexpr int effectRowCornerRadius = 8;
constexpr int parameterNameWidth = 100;
constexpr int parameterValueWidth = 35;
constexpr int parameterAreaMaxHeight = 140;
constexpr int parameterRowSpacing = 6;

QToolButton* cardSymbolButton(std::string_view symbol, const QString& label, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(SymbolIcons::icon(symbol, parent->palette().color(QPalette::ButtonText), 14));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    button->setAccessibleName(label);
    button->setToolTip(label);
    return button;
}

QFont captionFont(const QWidget* widget) {
    QFont font = widget->font();
    // A 13 point font gives 11.5, and below 7.5 the floor of 6 takes over. It also covers a font
    // sized in pixels, whose point size Qt reports as -1.
    font.setPointSizeF(std::max(6.0, font.pointSizeF() - 1.5));
    return font;
}

const char* const valueTextProperty = "velkValueText";

// A parameter slider answers screen readers with the value text the card
// shows ("50%") rather than its position.
class ParameterSliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ParameterSliderAccessible(QSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}
    // Qt finds the value interface only through this cast; the base class knows nothing of it.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return widget()->property(valueTextProperty).toString();
        return QAccessibleWidget::text(kind);
    }
    QVariant currentValue() const override { return slider()->value(); }
    // Goes through the slider's own setValue, so a change from a screen reader emits valueChanged
    // and reaches the chain as a drag does.
    void setCurrentValue(const QVariant& value) override { slider()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return slider()->singleStep(); }

private:
    QSlider* slider() const { return static_cast<QSlider*>(widget()); }
};

// Only sliders carrying the property are taken; null leaves the others to Qt's own accessible
// class.
QAccessibleInterface* parameterSliderFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QSlider") || !object || !object->property(valueTextProperty).isValid())
        return nullptr;
    return new ParameterSliderAccessible(static_cast<QSlider*>(object));
}

void markParameterSlider(QSlider* slider) {
    static const bool installed = [] {
        QAccessible::installFactory(parameterSliderFactory);
        return true;
    }();
    (void)installed;
    // An empty string is enough to mark the slider, because the factory asks only whether the
    // property exists. follow() puts the real text in.
    slider->setProperty(valueTextProperty, QString());
}

}  // namespace

EffectRow::EffectRow(EffectsWorkbench& workbench, const EffectSlot& slot, QWidget* parent)
    : QFrame(parent), workbench_(workbench), builtWith_(slot) {
    setObjectName(QStringLiteral("effectCard"));
    setFixedWidth(cardWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    column->setSpacing(cardRowSpacing);

    auto* title = new QHBoxLayout();
    title->setSpacing(titleSpacing);
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("effectName"));
    QFont headline = font();
    headline.setBold(true);
    name_->setFont(headline);
    // Ignoring the text's own width keeps a long name from pushing the buttons out of the
    // fixed-width card; showName() cuts it to the room left.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->addWidget(name_, 1);
    earlier_ = cardSymbolButton("chevron.left", QStringLiteral("Move effect earlier"), this);
    later_ = cardSymbolButton("chevron.right", QStringLiteral("Move effect later"), this);
    remove_ = cardSymbolButton("minus.circle", QStringLiteral("Remove effect"), this);
    for (QToolButton* button : {earlier_, later_, remove_}) title->addWidget(button);
    column->addLayout(title);
    // The id is looked up at the click, and the offset is in places along the chain: -1 towards
    // the start, 1 towards the end.
    connect(earlier_, &QToolButton::clicked, this, [this] { workbench_.moveEffect(slotID(), -1); });
    connect(later_, &QToolButton::clicked, this, [this] { workbench_.moveEffect(slotID(), 1); });
    connect(remove_, &QToolButton::clicked, this, [this] { workbench_.removeEffect(slotID()); });

    auto* bypassRow = new QHBoxLayout();
    bypass_ = new QCheckBox(QStringLiteral("Bypass"), this);
    bypassRow->addWidget(bypass_);
    bypassRow->addStretch(1);
    editor_ = new QPushButton(QStringLiteral("Open Editor\u2026"), this);
    editor_->setFlat(true);
    editor_->setToolTip(QStringLiteral("Hear parameter changes while auditioning sounds in the Library or Map"));
    bypassRow->addWidget(editor_);
    column->addLayout(bypassRow);
    connect(bypass_, &QCheckBox::toggled, this, [this](bool on) {
        // Starts from the chain's present slot, so parameter values changed since the card was
        // built are not undone by the bypass.
        EffectSlot changed = this->slot();
        changed.bypass = on;
        write(changed);
    });
    connect(editor_, &QPushButton::clicked, this, [this] { workbench_.edit(slotID()); });

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("effectParameters"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // More rows than fit in this height scroll, so an effect with many parameters does not stretch
    // its card.
    scroll->setMaximumHeight(parameterAreaMaxHeight);
    scroll->viewport()->setAutoFillBackground(false);
    auto* inside = new QWidget(scroll);
    inside->setAutoFillBackground(false);
    parameterColumn_ = new QVBoxLayout(inside);
    parameterColumn_->setContentsMargins(0, 0, 0, 0);
    parameterColumn_->setSpacing(parameterRowSpacing);
    scroll->setWidget(inside);
    parameterArea_ = scroll;
    column->addWidget(scroll);
    noParameters_ = new QLabel(QStringLiteral("No editable parameters."), this);
    noParameters_->setFont(captionFont(this));
    noParameters_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(noParameters_);
    column->addStretch(1);

    // The rows come from the slot passed in; follow() then fills in their values and builds again
    // only if the chain's slot lists other parameters.
    buildParameters(slot);
    follow();
}

// Looks the slot up by id on every call, so moves and edits made elsewhere are seen. It returns a
// copy because the match points into the local chain. Once the slot has left the chain, the one
// the card was built with stands in.
EffectSlot EffectRow::slot() const {
    const EffectChain chain = workbench_.chain();
    if (const EffectSlot* found = EffectsDrawerValues::slotWithID(chain, builtWith_.id)) return *found;
    return builtWith_;
}

void EffectRow::write(const EffectSlot& slot) {
    // With no replacement to make, the chain is left untouched and the edit is dropped.
    if (auto changed = EffectsDrawerValues::replacingSlot(workbench_.chain(), slot))
        workbench_.setChain(std::move(*changed));
}

// Writes the whole slot back with one value changed, so it must start from slot() and not from a
// kept copy.
void EffectRow::setParameter(const VST3Parameter& parameter, double value) {
    EffectSlot changed = slot();
    changed.setParameterValue(value, parameter);
    write(changed);
}

// Replaces every parameter row with rows for `slot`, recording their ids in the same order for
// follow() to compare. Values and their texts are not set here, so follow() has to fill them
// afterwards.
void EffectRow::buildParameters(const EffectSlot& slot) {
    for (ParameterRow& row : parameters_) {
        // The widgets belong to the scrolled widget and not to the layouts, so they are deleted by
        // hand. The loop further down then removes the emptied line layouts and the old stretch,
        // which would otherwise pile up with each rebuild.
        delete row.name;
        delete row.slider;
        delete row.value;
    }
    parameters_.clear();
    while (QLayoutItem* item = parameterColumn_->takeAt(0)) delete item;
    parameterIDs_.clear();
    QWidget* inside = parameterColumn_->parentWidget();
    const QFont caption = captionFont(this);
    const QFontMetrics metrics(caption);
    // A slot with its own editor gets no rows, and its list of ids stays empty.
    if (!slot.hasEditor) {
        for (const VST3Parameter& parameter : slot.parameters) {
            parameterIDs_.push_back(parameter.id);
            ParameterRow row{parameter, new QLabel(qs(parameter.name), inside), new QSlider(Qt::Horizontal, inside),
                             new QLabel(inside)};
            // Before anything asks the slider for its accessible side.
            markParameterSlider(row.slider);
            row.name->setFont(caption);
            row.name->setWordWrap(true);
            row.name->setFixedWidth(parameterNameWidth);
            // Two lines as the font draws them, leading included.
            row.name->setMaximumHeight(
                metrics.boundingRect(QRect(0, 0, parameterNameWidth, 1000), Qt::TextWordWrap, QStringLiteral("X\nX")).height());
            row.name->setToolTip(qs(parameter.name));
            row.name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            row.slider->setRange(0, EffectsDrawerValues::sliderMaximum(parameter.steps));
            row.slider->setSingleStep(1);
            // A tenth of the range, but at least 1: a maximum of 100 gives 10, while 4 would give
            // 0 by integer division and leave the page keys without effect.
            row.slider->setPageStep(std::max(1, EffectsDrawerValues::sliderMaximum(parameter.steps) / 10));
            row.slider->setAccessibleName(qs(parameter.name));
            row.value->setFont(caption);
            row.value->setFixedWidth(parameterValueWidth);
            row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            auto* line = new QHBoxLayout();
            line->setSpacing(parameterRowSpacing);
            line->addWidget(row.name);
            line->addWidget(row.slider, 1);
            line->addWidget(row.value);
            parameterColumn_->addLayout(line);
            // Captured by value, as `parameter` belongs to the caller's slot, which may be gone by
            // the time the slider moves.
            const VST3Parameter bound = parameter;
            // Connected after the range is set, so that building a row cannot write to the chain.
            connect(row.slider, &QSlider::valueChanged, this, [this, bound](int position) {
                setParameter(bound, EffectsDrawerValues::sliderValue(position, bound.steps));
            });
            parameters_.push_back(row);
        }
    }
    // Takes up the spare height, which keeps a few rows together at the top.
    parameterColumn_->addStretch(1);
}

void EffectRow::follow() {
    const EffectSlot current = slot();
    const EffectCardLook look = effectCardLook(workbench_.chain(), current);
    showName(current.plugin.name);
    earlier_->setEnabled(look.moveEarlier);
    later_->setEnabled(look.moveLater);
    {
        // Without the blocker setChecked() would emit toggled, and the handler would write the
        // slot back to the chain it was just read from.
        const QSignalBlocker blocker(bypass_);
        bypass_->setChecked(current.bypass);
    }
    editor_->setVisible(look.editorButton);
    std::vector<std::uint32_t> ids;
    if (!current.hasEditor) {
        for (const VST3Parameter& parameter : current.parameters) ids.push_back(parameter.id);
    }
    // A rebuild deletes the sliders, one being dragged included, so it happens for a different
    // list of ids and not for changed values. The same ids in another order count as different,
    // since rows follow the slot's order.
    if (ids != parameterIDs_ || (current.hasEditor && !parameters_.empty())) buildParameters(current);
    parameterArea_->setVisible(look.parameterSliders);
    noParameters_->setVisible(look.noParameters);
    for (ParameterRow& row : parameters_) {
        const double value = current.parameterValue(row.parameter);
        const QString text = qs(EffectsDrawerValues::percentText(value));
        row.value->setText(text);
        // Kept equal to the visible text, because this is what the accessible slider reports as
        // its value.
        row.slider->setProperty(valueTextProperty, text);
        // A slider held by the user keeps its handle where it is, while the text beside it still
        // follows the chain.
        if (row.slider->isSliderDown()) continue;
        // Unblocked, the whole-number position would be turned back into a value and written,
        // replacing the chain's finer one.
        const QSignalBlocker blocker(row.slider);
        row.slider->setValue(EffectsDrawerValues::sliderPosition(value, row.parameter.steps));
    }
}

// The tooltip and accessible name carry the full name, since the label may show it cut with an
// ellipsis. Without any width there is nothing to cut to, so the full text is set.
void EffectRow::showName(const std::string& name) {
    const QString full = qs(name);
    name_->setToolTip(full);
    name_->setAccessibleName(full);
    const int room = std::max(0, name_->width());
    name_->setText(room > 0 ? name_->fontMetrics().elidedText(full, Qt::ElideRight, room) : full);
}

void EffectRow::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // The cut depends on the label's width, so it is worked out again from the full name at each
    // resize.
    showName(slot().plugin.name);
}

QMenu* EffectRow::contextMenu() {
    const EffectSlot current = slot();
    const EffectCardLook look = effectCardLook(workbench_.chain(), current);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("effectCardMenu"));
    // The menu deletes itself on closing, so a caller must not keep the pointer beyond that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Held by value, so each action keeps to the effect the menu was opened for, even if the chain
    // is reordered meanwhile.
    const std::string id = current.id;
    if (look.editorButton) {
        connect(menu->addAction(QStringLiteral("Open Editor\u2026")), &QAction::triggered, this,
                [this, id] { workbench_.edit(id); });
    }
    QAction* earlier = menu->addAction(QStringLiteral("Move Effect Earlier"));
    earlier->setEnabled(look.moveEarlier);
    connect(earlier, &QAction::triggered, this, [this, id] { workbench_.moveEffect(id, -1); });
    QAction* later = menu->addAction(QStringLiteral("Move Effect Later"));
    later->setEnabled(look.moveLater);
    connect(later, &QAction::triggered, this, [this, id] { workbench_.moveEffect(id, 1); });
    connect(menu->addAction(qs(look.bypassItem)), &QAction::triggered, this, [this] {
        // Flips the bypass as it stands when the item is chosen, not as it was when the menu
        // opened.
        EffectSlot changed = slot();
        changed.bypass = !changed.bypass;
        write(changed);
    });
    connect(menu->addAction(QStringLiteral("Remove Effect")), &QAction::triggered, this,
            [this, id] { workbench_.removeEffect(id); });
    return menu;
}

void EffectRow::contextMenuEvent(QContextMenuEvent* event) {
    // popup() does not wait for a choice; the actions' connections do the work later.
    contextMenu()->popup(event->globalPos());
    event->accept();
}

void EffectRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), effectRowCornerRadius, effectRowCornerRadius);
    QColor fill = palette().color(QPalette::WindowText);
    // A faint tint of the text colour follows the palette: it darkens a light window and lightens
    // a dark one.
    fill.setAlphaF(0.06f);
    painter.fillPath(shape, fill);
}

}  // namespace velk
