/*
 * Shows the metadata read from a sample's file as label and value rows with a joined keyword line,
 * and offers actions that take tags from the file or write them into it. The widgets are built
 * once, hidden where they have nothing to show, and a call to show picks the sample. It refills
 * the rows only when its key changes, and the button handlers use that same key, so they act on
 * the sample shown last.
 */
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "VelkCore/Features/Music/Cues/CueStorage.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryCues.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Views/Inspector/InspectorPanels.hpp"
#include "VelkStudio/Views/Inspector/InspectorWidgets.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Coordination/Cues/CueCoordinator.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorCoordinator.hpp"
#include "VelkStudio/Coordination/FileTags/FileTagsCoordinator.hpp"
#include "VelkStudio/Coordination/SampleMenu/SampleMenuCoordinator.hpp"

namespace velk {

using namespace InspectorWidgets;

namespace {

constexpr std::string_view useKeywordsTitle = "Use Keywords as Tags";
constexpr std::string_view writeTagsTitle = "Write Tags into File\u2026";

}  // namespace

FileInfoSection::FileInfoSection(const InspectorContext& context, QWidget* parent)
    : model_(context.model), root_(new QWidget(parent)) {
    root_->setObjectName(QStringLiteral("fileInfoSection"));
    auto* stack = new QVBoxLayout(root_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    block_ = new QWidget(root_);
    auto* blockStack = new QVBoxLayout(block_);
    blockStack->setContentsMargins(0, 0, 0, 0);
    blockStack->setSpacing(6);
    blockStack->addWidget(heading("In the file", block_));
    auto* gridHolder = new QWidget(block_);
    caption(gridHolder);
    grid_ = factsGrid(gridHolder);
    blockStack->addWidget(gridHolder);
    keywords_ = secondaryLabel(QString(), block_);
    keywords_->setTextFormat(Qt::PlainText);
    keywords_->setWordWrap(true);
    keywords_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    caption(keywords_);
    blockStack->addWidget(keywords_);
    useKeywords_ = smallButton(useKeywordsTitle, block_);
    blockStack->addWidget(useKeywords_, 0, Qt::AlignLeading);
    stack->addWidget(block_);
    writeTags_ = smallButton(writeTagsTitle, root_);
    writeTags_->setToolTip(QStringLiteral(
            "Put this sample's category, tags and moods into the WAV file, where other software can read them"));
    stack->addWidget(writeTags_, 0, Qt::AlignLeading);
    // Starts hidden because there is no metadata yet; fill decides its visibility from then on.
    block_->hide();

    // The key is read at click time, not captured, so one connection serves each sample in turn.
    // Before the first show it is empty and a click does nothing.
    QObject::connect(useKeywords_, &QPushButton::clicked, root_, [this] {
        if (key_) area<FileTagsCoordinator>(model_).importFileKeywords({key_->sample.id});
    });
    QObject::connect(writeTags_, &QPushButton::clicked, root_, [this] {
        if (key_) area<SampleMenuCoordinator>(model_).writeTags({key_->sample.id});
    });
}

void FileInfoSection::show(const SampleRecord& sample) {
    // Pairs the record with the file info revision, so a bumped revision forces a new read even
    // when the record is unchanged.
    SampleFileInfoKey key{sample, area<EditorState>(model_).fileInfoRevision()};
    const bool inFile = area<CueCoordinator>(model_).cueStorage(sample.id) == CueStorage::inFile;
    // Set before the early return below, since cue storage is not part of the key and can change
    // while the key stays equal.
    writeTags_->setVisible(inFile);
    if (key_ && *key_ == key) return;
    key_ = std::move(key);
    // The previous metadata stays until the new read is in.
    meta_ = area<InspectorCoordinator>(model_).inspectorFileMetadata(sample.id);
    fill();
}

void FileInfoSection::fill() {
    // takeAt hands over the item but leaves its widget a child of the holder, so both are deleted
    // here, the widget first because it is reached through the item.
    while (QLayoutItem* item = grid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool any = meta_ && !meta_->isEmpty();
    block_->setVisible(any);
    rows_.clear();
    if (!any) return;
    QWidget* holder = grid_->parentWidget();
    int line = 0;
    for (const auto& row : fileInfoRows(*meta_)) {
        QLabel* label = secondaryLabel(qs(row.label), holder);
        QLabel* value = plainLabel(holder);
        value->setText(qs(row.value));
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);

        // At most four lines of a long value.
        value->setMaximumHeight(value->fontMetrics().lineSpacing() * 4);
        grid_->addWidget(label, line, 0, Qt::AlignLeading | Qt::AlignTop);
        // Only the top is named, so the value fills the column's width and wraps there.
        grid_->addWidget(value, line, 1, Qt::AlignTop);
        ++line;
        rows_.push_back(row);
    }
    std::string keywords;
    // The separator depends on the text so far: "rain" then "wind" gives "rain", then "rain,
    // wind".
    for (const auto& keyword : meta_->keywords) keywords += (keywords.empty() ? "" : ", ") + keyword;
    keywords_->setText(qs(keywords));
    keywords_->setVisible(!keywords.empty());
    useKeywords_->setVisible(!keywords.empty());
    // Keywords have their own label outside the grid, so they are added here for shown to report
    // them.
    if (!keywords.empty()) rows_.push_back({"Keywords", keywords});
}

// isVisibleTo ignores whether the root itself is on screen. The keyword button also needs the
// block check, because fill returns early without metadata and leaves the button's own flag from
// the previous sample.
std::vector<PropertyRow> FileInfoSection::shown() const {
    std::vector<PropertyRow> rows = block_->isVisibleTo(root_) ? rows_ : std::vector<PropertyRow>{};
    if (!useKeywords_->isHidden() && block_->isVisibleTo(root_)) rows.push_back({"button", std::string(useKeywordsTitle)});
    if (!writeTags_->isHidden()) rows.push_back({"button", std::string(writeTagsTitle)});
    return rows;
}

}  // namespace velk
