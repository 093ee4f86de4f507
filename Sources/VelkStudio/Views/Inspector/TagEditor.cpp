/*
 * Shows one sample's tags as removable chips above a field that adds another. show() sets the
 * sample that later adds and removals apply to; both go to TempoAndTagsCoordinator, and the chips
 * change only when show() brings a different tag list.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Views/Inspector/FlowLayout.hpp"
#include "VelkStudio/Views/Inspector/InspectorPanels.hpp"
#include "VelkStudio/Views/Inspector/InspectorWidgets.hpp"
#include "VelkStudio/Views/Inspector/TagChip.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"

namespace velk {

using namespace InspectorWidgets;

namespace {

constexpr int editorChipTextWidth = 110;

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
    // The id is stored before this return: two samples with equal tags keep the same chips, but
    // edits must reach the new one. built_ lets the first call through even with no tags, which
    // hides the empty chip area.
    if (built_ && sample.tags == tags_) return;
    built_ = true;
    tags_ = sample.tags;
    flow_->clear();
    // Each callback holds its own copy of the tag, since tags_ is replaced by a later show().
    for (const auto& tag : tags_) flow_->addWidget(new TagChip(tag, "Remove tag", editorChipTextWidth, [this, tag] { remove(tag); }, chips_));
    chips_->setVisible(!tags_.empty());
}

void TagEditor::submit() {
    // The model cleans the text and ignores what cleans to nothing; the
    // field empties after every submit.
    const std::string typed = text(field_->text());
    field_->clear();
    area<TempoAndTagsCoordinator>(model_).addTag(typed, {sampleID_});
}

void TagEditor::remove(const std::string& tag) { area<TempoAndTagsCoordinator>(model_).removeTag(tag, {sampleID_}); }

}  // namespace velk
