/*
 * Draws the sounds found similar to a sample as a column of clickable, draggable rows under a
 * heading and a status line. The content comes from the search, indexing, opening and selection
 * state held in the model, which show() rereads on each call. It compares the rows it would draw
 * with those drawn last and rebuilds them only when they differ. A click on a row goes to the
 * focus coordinator as a selection, and the new highlight appears when show() runs again. The ids
 * and names kept beside the rows share their order, so one index fits all three.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Views/Inspector/InspectorPanels.hpp"
#include "VelkStudio/Views/Inspector/InspectorWidgets.hpp"
#include "VelkStudio/Views/Library/LibraryContainer.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/SampleDrag.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"

namespace velk {

using namespace InspectorWidgets;

namespace {

// One similar sound: its bar, name, folder and use count. The whole row
// answers a click and starts a drag of its file.
class SimilarRow final : public QWidget {
public:
    SimilarRow(AppModel& model, const SampleRecord& sample, float score, bool selected, std::function<void()> click,
               QWidget* parent)
        : QWidget(parent), model_(model), sample_(sample), selected_(selected), click_(std::move(click)) {
        setObjectName(QStringLiteral("similarRow"));
        setAccessibleName(qs(sample.name));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(6, 3, 6, 3);
        row->setSpacing(8);
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 1000);
        // A progress bar holds whole numbers, so the fraction is scaled to thousandths: a bar
        // value of 0.5 becomes 500 of 1000.
        bar->setValue(static_cast<int>(similarBar(score) * 1000));
        bar->setTextVisible(false);
        bar->setFixedSize(36, 6);
        // The children let mouse events through, so presses anywhere on the row reach its own
        // handlers.
        bar->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(bar, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        QLabel* name = plainLabel(this);
        name->setText(qs(sample.name));
        QLabel* folder = secondaryLabel(qs(sample.folder()), this);
        folder->setTextFormat(Qt::PlainText);
        caption(folder, 0.8);
        for (QLabel* label : {name, folder}) {
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Ignoring the width hint keeps a long name or folder from forcing the row, and the
            // panel with it, wider.
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            texts->addWidget(label);
        }
        row->addLayout(texts, 1);
        auto* badge = new UsageBadge(sample.useCount, this);
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(badge, 0, Qt::AlignVCenter);
    }

protected:
    // The highlight is fixed when the row is built. A change of selection shows up through new
    // rows, not through a repaint of the old ones.
    void paintEvent(QPaintEvent*) override {
        if (!selected_) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlphaF(0.2f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    void mousePressEvent(QMouseEvent* event) override { drag_.press(*event); }
    void mouseMoveEvent(QMouseEvent* event) override { drag_.move(this, *event, sample_, model_); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The click can lead back to show() and replace this row while the handler is still on the
        // stack, so nothing here touches the row afterwards.
        if (drag_.release(this, *event)) click_();
    }

private:
    AppModel& model_;
    SampleRecord sample_;
    bool selected_;
    std::function<void()> click_;
    SampleDragPress drag_;
};

}  // namespace

SimilarList::SimilarList(const InspectorContext& context, QWidget* parent)
    : model_(context.model), root_(new QWidget(parent)) {
    root_->setObjectName(QStringLiteral("similarList"));
    auto* stack = new QVBoxLayout(root_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->addWidget(heading("Similar sounds", root_));
    statusLabel_ = secondaryLabel(QString(), root_);
    caption(statusLabel_);
    stack->addWidget(statusLabel_);
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(6);
    stack->addLayout(rowsLayout_);
}

// The sample passed in is not used: the rows are whatever results the search coordinator holds
// now. The status line is refreshed before the comparison below, so it stays current even when the
// rows are left alone.
void SimilarList::show(const SampleRecord& sample) {
    (void)sample;
    status_ = similarStatus(area<LibraryOpeningCoordinator>(model_).snapshot() != nullptr,
                            area<IndexingState>(model_).isIndexing(),
                            !area<SearchCoordinator>(model_).similar().empty());
    statusLabel_->setVisible(status_.has_value());
    statusLabel_->setText(status_ ? qs(*status_) : QString());

    Drawn drawn;
    for (const auto& result : area<SearchCoordinator>(model_).similar()) {
        drawn.samples.push_back(result.sample);
        drawn.scores.push_back(result.score);
    }
    drawn.selected = area<SelectionState>(model_).selectedID();
    // The selected id is part of the comparison, so the same results with another selection still
    // rebuild the rows.
    if (drawn_ && *drawn_ == drawn) return;
    // A row may be inside its own drag or click: it goes once that returns.
    for (QWidget* row : rows_) {
        // Deletion waits for the event loop, so the old row leaves the layout and is hidden at
        // once. Otherwise it would stay visible among the new ones.
        rowsLayout_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    ids_.clear();
    names_.clear();
    for (std::size_t i = 0; i < drawn.samples.size(); ++i) {
        const SampleRecord& similar = drawn.samples[i];
        const std::int64_t id = similar.id;
        auto* row = new SimilarRow(
            model_, similar, drawn.scores[i], drawn.selected == id,
            [this, id] { area<FocusCoordinator>(model_).select(id, true, false, false); }, root_);
        rowsLayout_->addWidget(row);
        rows_.push_back(row);
        ids_.push_back(id);
        names_.push_back(similar.name);
    }
    // Moved only now, because the loop above reads its samples by reference.
    drawn_ = std::move(drawn);
}

std::vector<std::string> SimilarList::names() const { return names_; }

void SimilarList::click(std::size_t row) {
    // An index past the last row does nothing. A valid one makes the same selection as a mouse
    // click on that row.
    if (row < ids_.size()) area<FocusCoordinator>(model_).select(ids_[row], true, false, false);
}

}  // namespace velk
