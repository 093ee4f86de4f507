#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Views/Inspector/FlowLayout.hpp"
#include "VelkStudio/Views/Inspector/InspectorParts.hpp"
#include "VelkStudio/Views/Inspector/InspectorWidgets.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

using namespace InspectorWidgets;

namespace {

constexpr int chipTextWidth = 110;

// A tag on a capsule with its cross.
class Chip final : public QWidget {
public:
    Chip(const std::string& tag, const std::function<void()>& remove, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("tagChip"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 3, 8, 3);
        row->setSpacing(4);
        QLabel* label = plainLabel(this);
        caption(label);
        const QFontMetrics metrics(label->font());
        label->setText(metrics.elidedText(qs(tag), Qt::ElideRight, chipTextWidth));
        label->setToolTip(qs(tag));
        row->addWidget(label, 0, Qt::AlignVCenter);
        auto* cross = new QToolButton(this);
        cross->setAutoRaise(true);
        cross->setAccessibleName(QStringLiteral("Remove tag"));
        cross->setIcon(SymbolIcons::icon("xmark", palette().color(QPalette::WindowText), 8));
        cross->setIconSize(QSize(8, 8));
        cross->setFixedSize(14, 14);
        row->addWidget(cross, 0, Qt::AlignVCenter);
        QObject::connect(cross, &QToolButton::clicked, this, remove);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.1f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
};

}  // namespace

TagEditor::TagEditor(const InspectorContext& context, QWidget* parent)
    : model_(context.model), root_(new QWidget(parent)) {
    root_->setObjectName(QStringLiteral("tagEditor"));
    auto* stack = new QVBoxLayout(root_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->addWidget(heading("Tags", root_));
    chips_ = new QWidget(root_);
    flow_ = new FlowLayout(chips_, 6);
    stack->addWidget(chips_);
    field_ = new QLineEdit(root_);
    field_->setObjectName(QStringLiteral("tagField"));
    field_->setPlaceholderText(QStringLiteral("Add a tag"));
    caption(field_);
    stack->addWidget(field_);
    QObject::connect(field_, &QLineEdit::returnPressed, root_, [this] { submit(); });
}

void TagEditor::show(const SampleRecord& sample) {
    sampleID_ = sample.id;
    if (built_ && sample.tags == tags_) return;
    built_ = true;
    tags_ = sample.tags;
    flow_->clear();
    for (const auto& tag : tags_) flow_->addWidget(new Chip(tag, [this, tag] { remove(tag); }, chips_));
    chips_->setVisible(!tags_.empty());
}

void TagEditor::submit() {
    // The model cleans the text and ignores what cleans to nothing; the
    // field empties after every submit.
    const std::string typed = text(field_->text());
    field_->clear();
    model_.addTag(typed, {sampleID_});
}

void TagEditor::remove(const std::string& tag) { model_.removeTag(tag, {sampleID_}); }

}  // namespace velk
