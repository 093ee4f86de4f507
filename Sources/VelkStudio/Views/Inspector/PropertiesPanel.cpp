/*
 * Builds and refreshes the properties part of the one-sample inspector: a grid of name and value
 * rows, the field-recording sections, the tag editor and the file information. The constructor
 * makes the widgets once, and show() then pours each new record into them, so sample_ has to be
 * set before a control can act. The controls change nothing on screen themselves; they pass the
 * sample's id and the new value to LibraryActionsCoordinator, and the panel follows when show()
 * gets the changed record. While a sample is not measured, a single line stands in for the whole
 * grid. The tempo field is the one place that keeps user input between calls of show().
 */
#include <QAction>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Views/Inspector/InspectorPanels.hpp"
#include "VelkStudio/Views/Inspector/InspectorWidgets.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/SampleMenuView.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorCoordinator.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"

namespace velk {

using namespace InspectorWidgets;

namespace {

// The widest a pull-down's label may get; setMenuLabel keeps 24 of it back, so the text itself is
// cut at 126.
constexpr int labelWidth = 150;

// The rows of the grid, in order.
enum RowIndex { typeRow, categoryRow, moodRow, tempoRow, keyRow, levelRow, peakRow, crestRow, brightnessRow, rowCount };

// Makes the button and its menu together and hands the menu back through the reference. The button
// is the menu's parent, so the menu is deleted with it.
QToolButton* menuButton(QWidget* parent, QMenu*& menu) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    caption(button);
    menu = new QMenu(button);
    button->setMenu(menu);
    return button;
}

// The label of a pull-down: cut at the end to at most 150 points, "&" kept.
void setMenuLabel(QToolButton* button, const std::string& label) {
    // The cut comes before the title conversion, so the width is measured on the label as it reads
    // and not on an escaped form. The tooltip keeps the full label for when the end is missing.
    const QFontMetrics metrics(button->font());
    button->setText(SampleMenuView::title(text(metrics.elidedText(qs(label), Qt::ElideRight, labelWidth - 24))));
    button->setToolTip(qs(label));
}

// Space above a section in the panel, beyond the panel's own spacing.
QWidget* spaced(QWidget* section, QWidget* parent) {
    // The section moves from its old parent into the holder, so hiding or deleting the holder
    // takes the section along.
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(0);
    section->setParent(holder);
    layout->addWidget(section);
    return holder;
}

}  // namespace

// Everything is built empty here; texts, visibility and menus come with the first show(). The
// order of addWidget calls on the stack is the order on screen. The connections use root_ as their
// context, so they end when that widget is destroyed.
PropertiesPanel::PropertiesPanel(const InspectorContext& context, QWidget* parent)
    : model_(context.model), root_(new QWidget(parent)) {
    root_->setObjectName(QStringLiteral("propertiesPanel"));
    auto* stack = new QVBoxLayout(root_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->addWidget(heading("Properties", root_));
    notMeasured_ = secondaryLabel(QString(), root_);
    caption(notMeasured_);
    stack->addWidget(notMeasured_);

    grid_ = new QWidget(root_);
    caption(grid_);
    QGridLayout* grid = factsGrid(grid_);
    // Puts several controls side by side in one grid cell. They were created as children of grid_
    // and are moved into the new row widget, and the stretch at the end keeps them at the leading
    // edge.
    const auto controls = [this](std::initializer_list<QWidget*> widgets) {
        auto* row = new QWidget(grid_);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        for (QWidget* widget : widgets) {
            widget->setParent(row);
            layout->addWidget(widget, 0, Qt::AlignVCenter);
        }
        layout->addStretch(1);
        return row;
    };
    category_ = menuButton(grid_, categoryMenu_);
    categoryAutomatic_ = smallButton("Use automatic", grid_, 0.8);
    mood_ = menuButton(grid_, moodMenu_);
    moodAutomatic_ = smallButton("Use automatic", grid_, 0.8);
    tempo_ = new QLineEdit(grid_);
    tempo_->setObjectName(QStringLiteral("tempoField"));
    tempo_->setPlaceholderText(QStringLiteral("BPM"));
    tempo_->setFixedWidth(64);
    detected_ = new QLabel(QStringLiteral("detected"), grid_);
    detected_->setForegroundRole(QPalette::PlaceholderText);
    useDetected_ = smallButton("Use detected", grid_, 0.8);
    // Sized before the loop, so that the loop can fill each entry by its RowIndex, which is also
    // its line in the grid.
    rows_.resize(rowCount);
    for (int i = 0; i < rowCount; ++i) {
        Row& row = rows_[std::size_t(i)];
        row.label = secondaryLabel(QString(), grid_);
        // Three rows hold controls, the others a plain label that can be selected with the mouse.
        // show() relies on this difference: it writes text only into values that are a QLabel.
        switch (i) {
        case categoryRow: row.value = controls({category_, categoryAutomatic_}); break;
        case moodRow: row.value = controls({mood_, moodAutomatic_}); break;
        case tempoRow: row.value = controls({tempo_, detected_, useDetected_}); break;
        default: {
            QLabel* value = plainLabel(grid_);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            row.value = value;
        }
        }
        grid->addWidget(row.label, i, 0, Qt::AlignLeading | Qt::AlignVCenter);
        grid->addWidget(row.value, i, 1, Qt::AlignLeading | Qt::AlignVCenter);
    }
    stack->addWidget(grid_);

    auto* fieldHolder = new QWidget(root_);
    auto* fieldStack = new QVBoxLayout(fieldHolder);
    fieldStack->setContentsMargins(0, 0, 0, 0);
    fieldStack->setSpacing(6);
    // Fills field_ with the sections that apply here; show() later passes every sample to each of
    // them in the same order.
    addFieldRecordingSections(field_, context, fieldHolder);
    for (const auto& section : field_) fieldStack->addWidget(spaced(section->widget(), fieldHolder));
    stack->addWidget(fieldHolder);
    // A hidden widget takes no room in a box layout, so an empty holder does not leave a second
    // gap of 6 between the grid and the tags.
    if (field_.empty()) fieldHolder->hide();

    tags_ = std::make_unique<TagEditor>(context, root_);
    stack->addWidget(spaced(tags_->widget(), root_));
    fileInfo_ = std::make_unique<FileInfoSection>(context, root_);
    stack->addWidget(spaced(fileInfo_->widget(), root_));

    QObject::connect(tempo_, &QLineEdit::returnPressed, root_, [this] { commit(); });
    // No value means that the tempo set by hand is dropped. Before the first show() there is no
    // sample, and the click does nothing.
    QObject::connect(useDetected_, &QPushButton::clicked, root_, [this] {
        if (sample_) area<LibraryActionsCoordinator>(model_).setBPM(sample_->id, std::nullopt);
    });
    QObject::connect(categoryAutomatic_, &QPushButton::clicked, root_, [this] {
        if (sample_) area<LibraryActionsCoordinator>(model_).setCategory(sample_->id, std::nullopt);
    });
    QObject::connect(moodAutomatic_, &QPushButton::clicked, root_, [this] {
        if (!sample_) return;
        // The function answers with no list at all, which is how the automatic moods are asked
        // for; an empty list would instead be a choice of no moods.
        area<LibraryActionsCoordinator>(model_).changeMoods(
            {sample_->id}, std::string(automaticMoodsStep),
            [](const std::vector<std::string>&) { return std::optional<std::vector<std::string>>(); });
    });
}

PropertiesPanel::~PropertiesPanel() = default;

void PropertiesPanel::show(const SampleRecord& sample) {
    // Typed text stays until the tempo the field stands for changes, the
    // detected one included.
    const bool resync = !sample_ || sample_->id != sample.id || tempoText(*sample_) != tempoText(sample);
    // Both comparisons need the previous record, so they are made before sample_ is replaced.
    const bool changed = !sample_ || !(*sample_ == sample);
    sample_ = sample;
    // The segment count is a store read. Segments are saved with the row, but a
    // re-index may leave the record as it was, so the end of an indexing run
    // (the file-info revision) reads it again as well.
    const std::int64_t segmentsRevision = area<EditorState>(model_).fileInfoRevision();
    if (changed || segmentsRevision != segmentsRevision_) {
        // Only a field recording has its segments counted; for other samples the count is 0 and
        // the coordinator is not asked. Remembering the revision keeps a repeated show() of the
        // same record from reading again.
        segments_ = sample.isFieldRecording() ? area<InspectorCoordinator>(model_).inspectorSegmentCount(sample.id) : 0;
        segmentsRevision_ = segmentsRevision;
    }
    const auto line = notMeasuredText(sample, area<IndexingState>(model_).isIndexing());
    notMeasured_->setVisible(line.has_value());
    grid_->setVisible(!line);
    if (line) {
        notMeasured_->setText(qs(*line));
        shown_ = {{"Properties", *line}};
    } else {
        // The rows must come in the order of RowIndex, because the loop below pairs them with the
        // grid by position alone.
        shown_ = propertyRows(sample, segments_);
        const bool loop = sample.isLoop == true;
        // propertyRows leaves the tempo row out for anything but a loop.
        std::size_t next = 0;
        for (int i = 0; i < rowCount; ++i) {
            Row& row = rows_[std::size_t(i)];
            const bool present = i != tempoRow || loop;
            row.label->setVisible(present);
            row.value->setVisible(present);
            if (!present) continue;
            // The two counters part at the tempo row. For a loop the key row (4) takes shown_[4];
            // for any other sample the tempo row is skipped without moving next, so the key row
            // takes shown_[3].
            const PropertyRow& shownRow = shown_[next++];
            row.label->setText(qs(shownRow.label));
            // The cast gives null for the rows of controls, whose contents are set one by one
            // after the loop.
            if (auto* value = qobject_cast<QLabel*>(row.value)) value->setText(qs(shownRow.value));
        }
        setMenuLabel(category_, categoryLabel(sample));
        // A way back to the automatic value is offered only where a value set by hand exists. The
        // mood and tempo buttons below follow the same rule, and "detected" shows exactly when
        // "Use detected" does not.
        categoryAutomatic_->setVisible(sample.categoryManual.has_value());
        categoryAutomatic_->setToolTip(qs(detectedCategoryHelp(sample)));
        setMenuLabel(mood_, moodLabel(sample));
        moodAutomatic_->setVisible(sample.hasManualMoods);
        moodAutomatic_->setToolTip(qs(detectedMoodsHelp(sample)));
        detected_->setVisible(!sample.bpmManual);
        useDetected_->setVisible(sample.bpmManual.has_value());
        useDetected_->setToolTip(qs(detectedTempoHelp(sample)));
        if (changed) fillMenus();
    }
    // Runs after sample_ was replaced, since syncText reads the new tempo from there.
    if (resync) syncText();
    for (const auto& section : field_) section->show(sample);
    tags_->show(sample);
    fileInfo_->show(sample);
}

std::vector<PropertyRow> PropertiesPanel::shown() const {
    std::vector<PropertyRow> rows = shown_;
    // The tempo reads as the field shows it, typed text included.
    for (auto& row : rows)
        if (row.label == "Tempo") row.value = text(tempo_->text());
    return rows;
}

void PropertiesPanel::syncText() {
    if (sample_) tempo_->setText(qs(tempoText(*sample_)));
}

// An accepted tempo leaves the typed text alone; show() rewrites the field once the record's tempo
// text differs. Text that parsedTempo refuses is replaced at once by the sample's present tempo.
void PropertiesPanel::commit() {
    if (!sample_) return;
    if (const auto bpm = parsedTempo(text(tempo_->text()))) {
        area<LibraryActionsCoordinator>(model_).setBPM(sample_->id, *bpm);
    } else {
        syncText();
    }
}

// Rebuilds both menus from the current record. Clearing a menu deletes the actions it owns and
// their connections with them, so old entries cannot fire afterwards.
void PropertiesPanel::fillMenus() {
    // A copy, so that nothing below depends on sample_ staying as it is. The actions capture the
    // id too, and therefore act on the sample the menu was built for.
    const SampleRecord sample = *sample_;
    const std::int64_t id = sample.id;
    categoryMenu_->clear();
    for (const auto& entry : velk::categoryMenu(sample)) {
        if (entry.kind == InspectorMenuEntry::Kind::separator) {
            categoryMenu_->addSeparator();
            continue;
        }
        QAction* action = categoryMenu_->addAction(SampleMenuView::title(entry.title));
        const auto value = entry.value;
        QObject::connect(action, &QAction::triggered, root_,
                         [this, id, value] { area<LibraryActionsCoordinator>(model_).setCategory(id, value); });
    }
    moodMenu_->clear();
    for (const auto& entry : velk::moodMenu(sample)) {
        if (entry.kind == InspectorMenuEntry::Kind::separator) {
            moodMenu_->addSeparator();
            continue;
        }
        QAction* action = moodMenu_->addAction(SampleMenuView::title(entry.title));
        if (entry.kind == InspectorMenuEntry::Kind::toggle) {
            action->setCheckable(true);
            action->setChecked(entry.isOn);
            // Only toggle entries are read this way; they must carry a value, as it is
            // dereferenced without a check.
            const std::string mood = *entry.value;
            QObject::connect(action, &QAction::triggered, root_, [this, id, mood](bool on) {
                area<LibraryActionsCoordinator>(model_).changeMoods(
                    {id}, moodStepName(mood, on), [mood, on](const std::vector<std::string>& shown) {
                        // The new list is worked out from the moods handed in when the change is
                        // made, not from those known when the menu was built.
                        return std::optional<std::vector<std::string>>(switchedMoods(shown, mood, on));
                    });
            });
        } else {
            QObject::connect(action, &QAction::triggered, root_, [this, id] {
                area<LibraryActionsCoordinator>(model_).changeMoods(
                    {id}, std::string(automaticMoodsStep),
                    [](const std::vector<std::string>&) { return std::optional<std::vector<std::string>>(); });
            });
        }
    }
}

}  // namespace velk
