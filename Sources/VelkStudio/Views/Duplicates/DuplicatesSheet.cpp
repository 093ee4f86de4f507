/*
 * Builds the duplicates sheet and keeps it in step with the search and the library. `render` reads
 * the search result and the unavailable roots under an observation, passes them through state_,
 * and updates the summary, the visible page, the list and the footer; a later change runs it
 * again. Ticks live in state_: the list reports a click, state_ records it, and the footer and
 * boxes are refreshed from there. Confirming hands the ticked ids to LibraryActionsCoordinator and
 * then dismisses the sheet.
 */
#include "VelkStudio/Views/Duplicates/DuplicatesSheet.hpp"
#include "VelkStudio/Views/QtText.hpp"

#include <memory>
#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

#include <unordered_set>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/Library/DuplicatesValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Views/Duplicates/DuplicatesList.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/RootSheetViews.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/Duplicates/DuplicatesCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace velk {

namespace {


class Sheet final : public QWidget {
public:
    // Creates the widgets first and calls `render` last, because `render` uses the labels,
    // buttons, pages and list, which have to exist by then.
    Sheet(const SheetContext& context, QWidget* parent)
        : QWidget(parent), model_(context.environment.model), queue_(context.queue), dismiss_(context.dismiss) {
        setObjectName(QStringLiteral("duplicatesSheet"));
        setFixedSize(DuplicatesSheetState::width, DuplicatesSheetState::height);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        auto* header = new QHBoxLayout();
        header->setContentsMargins(12, 12, 12, 12);
        auto* titles = new QVBoxLayout();
        titles->setSpacing(2);
        titles->addWidget(makeSheetTitle(DuplicatesSheetState::title, this));
        summary_ = new QLabel(this);
        summary_->setObjectName(QStringLiteral("summary"));
        // Plain text keeps Qt from reading anything in the summary as markup.
        summary_->setTextFormat(Qt::PlainText);
        summary_->setForegroundRole(QPalette::PlaceholderText);
        titles->addWidget(summary_);
        header->addLayout(titles);
        header->addStretch(1);
        searchAgain_ = new QPushButton(DuplicatesSheetState::searchAgainTitle, this);
        searchAgain_->setAutoDefault(false);
        QObject::connect(searchAgain_, &QPushButton::clicked, this, [this] {
            // state_ learns of the new search before it starts; the result comes back through the
            // observation in `render`.
            state_.searchAgain();
            area<DuplicatesCoordinator>(model_).findDuplicates();
        });
        header->addWidget(searchAgain_);
        column->addLayout(header);
        column->addWidget(dividerLine(nullptr));

        // The order of the `addWidget` calls on this stack fixes the page numbers used in `render`
        // and `shown`: 0 searching, 1 groups, 2 empty.
        content_ = new QStackedWidget(this);
        auto* searching = new QWidget(content_);
        auto* searchingColumn = new QVBoxLayout(searching);
        searchingColumn->addStretch(1);
        auto* progress = new QProgressBar(searching);
        // An equal minimum and maximum make Qt show a busy bar without a percentage.
        progress->setRange(0, 0);
        progress->setMaximumWidth(200);
        searchingColumn->addWidget(progress, 0, Qt::AlignHCenter);
        auto* looking = new QLabel(DuplicatesSheetState::lookingTitle, searching);
        looking->setForegroundRole(QPalette::PlaceholderText);
        searchingColumn->addSpacing(10);
        searchingColumn->addWidget(looking, 0, Qt::AlignHCenter);
        searchingColumn->addStretch(1);
        content_->addWidget(searching);

        list_ = std::make_unique<DuplicatesList>(content_);
        // The tick is stored first, since `showFooter` counts the set and repaints the boxes from
        // it.
        list_->onToggle = [this](std::int64_t id, bool ticked) {
            state_.setTicked(id, ticked);
            showFooter();
        };
        list_->onPreview = [this](std::int64_t id) { area<FocusCoordinator>(model_).select(id, true, false, false); };
        content_->addWidget(list_->widget());

        auto* empty = new QWidget(content_);
        auto* emptyColumn = new QVBoxLayout(empty);
        emptyColumn->addStretch(1);
        auto* mark = new QLabel(empty);
        mark->setPixmap(SymbolIcons::pixmap("checkmark.circle", palette().color(QPalette::PlaceholderText), 40));
        emptyColumn->addWidget(mark, 0, Qt::AlignHCenter);
        auto* none = new QLabel(DuplicatesSheetState::emptyTitle, empty);
        QFont bigger = none->font();
        bigger.setBold(true);
        bigger.setPointSizeF(bigger.pointSizeF() * 1.3);
        none->setFont(bigger);
        emptyColumn->addWidget(none, 0, Qt::AlignHCenter);
        emptyColumn->addStretch(1);
        content_->addWidget(empty);
        column->addWidget(content_, 1);
        column->addWidget(dividerLine(nullptr));

        auto* footer = new QHBoxLayout();
        footer->setContentsMargins(12, 12, 12, 12);
        auto* cancel = new QPushButton(DuplicatesSheetState::cancelTitle, this);
        cancel->setObjectName(QStringLiteral("cancel"));
        cancel->setAutoDefault(false);
        QObject::connect(cancel, &QPushButton::clicked, this, [this] { close(); });
        footer->addWidget(cancel);
        footer->addStretch(1);
        hide_ = new QPushButton(this);
        hide_->setObjectName(QStringLiteral("hideCopies"));
        // The other two buttons switch autoDefault off, so inside a dialog the Return key falls to
        // this one.
        hide_->setDefault(true);
        QObject::connect(hide_, &QPushButton::clicked, this, [this] { hideTicked(); });
        footer->addWidget(hide_);
        column->addLayout(footer);

        render(true);
    }
    // The change callback holds `this`, so the observation is cancelled before the members are
    // destroyed.
    ~Sheet() override { observation_.cancel(); }

    DuplicatesSheetShown shown() const {
        DuplicatesSheetShown result;
        result.summary = summary_->text().toStdString();
        const QWidget* page = content_->currentWidget();
        // Turns the page number back into a word; anything other than 0 or 1 reads as "empty".
        result.content = content_->indexOf(const_cast<QWidget*>(page)) == 0   ? "searching"
                         : content_->indexOf(const_cast<QWidget*>(page)) == 1 ? "groups"
                                                                              : "empty";
        // The list is filled whichever page is in front, so its rows are reported just when its
        // page is the visible one.
        if (result.content == "groups") result.rows = list_->rows();
        result.hideTitle = hide_->text().toStdString();
        result.hideEnabled = hide_->isEnabled();
        result.searchAgainEnabled = searchAgain_->isEnabled();
        return result;
    }

private:
    // The returned function holds the table's address, not a copy, so it must not outlive the
    // table. `render` makes a new one on each pass.
    DuplicatesSheetState::Lookup lookup() const {
        const SampleTable* table = &area<LibraryDataCoordinator>(model_).sampleByID();
        return [table](std::int64_t id) { return (*table)[id]; };
    }

    void render(bool first = false) {
        DuplicateSearch search;
        std::unordered_set<std::int64_t> unavailable;
        // The first callback copies its reads into the two locals, which the code below uses as
        // soon as `track` returns. Each pass replaces observation_, so the values are read under a
        // fresh observation every time.
        observation_ = Observation::track(
            [&] {
                search = area<DuplicatesCoordinator>(model_).duplicateSearch();
                // The result of `sampleByID` is dropped here: the call is made so that the read
                // falls inside the tracked callback, and `lookup` fetches the table again
                // afterwards.
                auto& data = area<LibraryDataCoordinator>(model_);
                (void)data.sampleByID();
                const auto& roots = data.unavailableRootIDs();
                unavailable.insert(roots.begin(), roots.end());
            },
            [this] { render(); }, queue_);
        const auto find = lookup();
        if (first) {
            // On the first pass state_ decides whether a search has to be started. `search` was
            // copied before that, so the rest of this pass still shows the earlier result.
            if (state_.shown(search, find)) area<DuplicatesCoordinator>(model_).findDuplicates();
        } else {
            state_.resultChanged(search, find);
        }
        summary_->setText(qs(DuplicatesSheetState::summary(search, find)));
        const auto content = DuplicatesSheetState::content(search, find);
        searchAgain_->setEnabled(!search.isSearching());
        switch (content) {
        case DuplicatesSheetState::Content::searching: content_->setCurrentIndex(0); break;
        case DuplicatesSheetState::Content::groups: content_->setCurrentIndex(1); break;
        case DuplicatesSheetState::Content::empty: content_->setCurrentIndex(2); break;
        }
        // Runs for all three pages, so the list holds current groups before its page comes to the
        // front. The list keeps the address of the set inside state_, which is why later ticks
        // need just a repaint.
        list_->show(DuplicatesSheetState::shownGroups(search, find), find, std::move(unavailable), &state_.toHide());
        showFooter();
    }

    // Title and enabled state both follow the size of the set: with 0 ids the button is off, with
    // 3 the title is made for 3 and the button is on.
    void showFooter() {
        hide_->setText(qs(DuplicatesSheetState::hideTitle(state_.toHide().size())));
        hide_->setEnabled(!state_.toHide().empty());
        list_->refreshTicks();
    }

    void hideTicked() {
        if (state_.toHide().empty()) return;
        // The ids sit in a local before the library is told. `close` comes last because the
        // caller's callback may remove the sheet, and no member is used after it.
        const auto ids = state_.takeToHide();
        area<LibraryActionsCoordinator>(model_).hide(ids);
        close();
    }

    // Hides QWidget::close within this class: it asks the caller to dismiss the sheet and does
    // nothing if no callback was given.
    void close() {
        if (dismiss_) dismiss_();
    }

    // The model and the queue are references taken from the context, so both must outlive the
    // sheet; the dismiss callback is a copy.
    AppModel& model_;
    MainQueue& queue_;
    std::function<void()> dismiss_;
    DuplicatesSheetState state_;
    Observation observation_;
    QLabel* summary_ = nullptr;
    QPushButton* searchAgain_ = nullptr;
    QStackedWidget* content_ = nullptr;
    // Declared after state_, so it is destroyed before the set of ticks it points to.
    std::unique_ptr<DuplicatesList> list_;
    QPushButton* hide_ = nullptr;
};

}  // namespace

QWidget* makeDuplicatesSheet(const SheetContext& context, QWidget* parent) {
    return new Sheet(context, parent);
}

DuplicatesSheetShown duplicatesSheetShown(QWidget* sheet) {
    // A null sheet gives empty strings, no rows and both flags false.
    if (!sheet) return {};
    auto* found = dynamic_cast<Sheet*>(sheet);
    if (!found) found = sheet->findChild<Sheet*>();
    return found ? found->shown() : DuplicatesSheetShown{};
}

}  // namespace velk
