/*
 * Lists the model packs with their download state, and shows the disk space they use, a button
 * that loads the model list again and any failure of that load. Observed download state drives
 * render, which also scrolls to a download that has just started. Visibility drives the rest: a
 * showing asks for the list and allows the disk measurement, and a hide cancels that measurement
 * and stops the scrolling. Three pieces of state link these paths: the packs last seen working,
 * the revision last measured and the last total.
 */
#include "VelkStudio/Views/Settings/ModelsSettingsView.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>
#include <set>
#include <string>
#include <variant>

#include "VelkCore/Support/Concurrency/Job.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkCore/Support/Text/ByteCountText.hpp"
#include "VelkStudio/Composition/Settings/ModelPackRowValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksCoordinator.hpp"
#include "VelkStudio/Views/Models/ModelPackRow.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/Settings/SettingsForm.hpp"
#include "VelkStudio/Views/Settings/SettingsPageRoot.hpp"
#include "VelkStudio/Views/Settings/TabVisibility.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

constexpr int smallIndicator = 14;
// Room kept below a followed row, so its bar does not touch the edge.
constexpr int followMargin = 12;

// Brings a row into the scroll area's view each time it changes size while
// it is followed: a row that starts downloading grows by its progress line
// after it was first scrolled to.
class RowFollower final : public QObject {
public:
    RowFollower(QScrollArea* scroll, QObject* parent) : QObject(parent), scroll_(scroll) {}

    // Follows one row at a time, moving the event filter from the old row to the new. Asking again
    // for the same row installs nothing but still scrolls to it.
    void follow(QWidget* row) {
        if (row_ != row) {
            if (row_) row_->removeEventFilter(this);
            row_ = row;
            if (row_) row_->installEventFilter(this);
        }
        bringIntoView();
    }
    // A null row removes the filter, and a scroll already scheduled finds no row and does nothing.
    void stop() { follow(nullptr); }

    // Move matters as well as Resize, because a row above that grows pushes this one down without
    // resizing it. Returning false lets the row handle its own event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == row_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) bringIntoView();
        return false;
    }

private:
    void bringIntoView() {
        if (!row_) return;
        // After the layouts have placed the row's new lines.
        QTimer::singleShot(0, this, [this] {
            if (!row_ || !scroll_) return;
            // Pending layout requests are delivered first, so the scroll uses final positions. A
            // resize caused by this only schedules another zero-delay turn and does not recurse.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            scroll_->ensureWidgetVisible(row_, 0, followMargin);
        });
    }

    // Both are guarded pointers: if the scroll area or row is destroyed before a scheduled scroll
    // runs, they read as null and the scroll is dropped.
    QPointer<QScrollArea> scroll_;
    QPointer<QWidget> row_;
};

}  // namespace

struct ModelsSettingsView::State {
    State(QWidget* root, const AppEnvironment& environment, MainQueue& queue)
        : root(root), modelState(environment.modelState), packs(environment.area<ModelPacksCoordinator>()),
          queue(queue) {}
    QWidget* root;
    // Goes before the state: the root hides its children as it is destroyed,
    // after the state, and a hide must not reach the state then.
    TabVisibility* watch = nullptr;
    ModelState& modelState;
    ModelPacksCoordinator& packs;
    MainQueue& queue;
    std::vector<ModelPackRow*> rows;
    RowFollower* follower = nullptr;
    // The packs downloading at the last render: a pack that starts is
    // scrolled to once, and followed while it stays the one shown.
    std::set<std::string> working;
    QLabel* used = nullptr;
    QPushButton* check = nullptr;
    BusyIndicator* indicator = nullptr;
    QPushButton* reveal = nullptr;
    QWidget* failureLine = nullptr;
    QLabel* failure = nullptr;
    // The last measured total, 0 until a first measurement has finished. It outlives a hide, so
    // the next showing starts from the old figure.
    std::int64_t totalUse = 0;
    // The download revision the last measurement was started for; empty means that the next
    // visible render must measure.
    std::optional<std::int64_t> diskKey;
    Job<std::int64_t> diskJob;
    Observation observation;

    // Copies the download state inside the tracked closure, then updates the widgets from the
    // copies. Work started further down, such as the measurement, stays outside the tracking and
    // adds nothing to watch.
    void render() {
        bool loading = false;
        std::optional<std::string> error;
        std::int64_t revision = 0;
        std::set<std::string> nowWorking;
        observation = Observation::track(
                [&] {
                    const ModelDownloadState& downloads = modelState.downloads();
                    revision = downloads.revision();
                    loading = downloads.isLoadingManifest();
                    error = downloads.manifestError();
                    for (const auto& [id, item] : downloads.items())
                        if (std::holds_alternative<ModelDownloads::Working>(item)) nowWorking.insert(id);
                },
                [this] { render(); }, queue);
        followDownload(nowWorking);
        check->setEnabled(ModelsTabValues::checkEnabled(loading));
        indicator->setVisible(loading);
        const auto shownFailure = ModelsTabValues::failure(error, loading);
        failureLine->setVisible(shownFailure.has_value());
        failure->setText(shownFailure ? qs(*shownFailure) : QString());
        used->setText(qs(fileSizeText(totalUse)));
        // The folder is measured while the tab shows, again after each install or removal.
        if (root->isVisible() && diskKey != revision) measure(revision);
    }

    // The row of a download that just started comes into view with its bar;
    // the user may scroll away from it afterwards.
    void followDownload(const std::set<std::string>& nowWorking) {
        ModelPackRow* started = nullptr;
        // Compares this render with the last. If a was working and now a and b are, b's row is
        // chosen; if both start together, the later row in the list wins.
        for (ModelPackRow* row : rows)
            if (nowWorking.contains(row->pack().id) && !working.contains(row->pack().id)) started = row;
        // Updated on each render, so a download counts as started only once, and a pack that stops
        // and starts again is scrolled to again.
        working = nowWorking;
        if (started) {
            follower->follow(started);
        } else if (nowWorking.empty()) {
            // Following ends only when no pack is working, so the last started row may still be
            // followed while another one downloads.
            follower->stop();
        }
    }

    void measure(std::int64_t revision) {
        // Recorded before the job starts, so renders during the measurement do not start it again.
        // With revision 5 recorded, a render at 5 leaves it alone and one at 6 measures anew.
        diskKey = revision;
        // The work closure gets its own copy of openStore and does not touch this state. The
        // result closure does, which is why hiding and destruction cancel the job.
        diskJob.start(
                queue, [open = modelState.openStore](const TaskHandle&) { return measureModelDiskUse(open, std::nullopt); },
                [this](std::int64_t bytes) {
                    // The total is not observed, so the label is written here directly; storing it
                    // as well lets later renders repeat the same figure.
                    totalUse = bytes;
                    used->setText(qs(fileSizeText(bytes)));
                });
    }

    void shown() {
        // The false here and the true passed by the check button are the only difference between
        // the two requests for the list.
        packs.loadModelList(false);
        // A tab that opens on a running download shows it.
        working.clear();
        render();
    }

    // The key is reset along with the cancelled job. Otherwise an unfinished measurement would
    // count as done, and the next showing at the same revision would keep the old total.
    void hidden() {
        diskJob.cancel();
        diskKey.reset();
        follower->stop();
    }
};

ModelsSettingsView* ModelsSettingsView::make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent) {
    return SettingsPageRoot<ModelsSettingsView>::make(parent, environment, queue);
}

ModelsSettingsView* ModelsSettingsView::of(QWidget* widget) { return SettingsPageRoot<ModelsSettingsView>::of(widget); }

ModelsSettingsView::ModelsSettingsView(QWidget* root, const AppEnvironment& environment, MainQueue& queue)
    : state_(std::make_unique<State>(root, environment, queue)) {
    State& s = *state_;
    root->setObjectName(QStringLiteral("modelsSettings"));
    auto* scroll = SettingsForm::scrollingPage(root);
    // A child of the root, so it lives on after the state; a scroll still pending then uses only
    // the follower's own members.
    s.follower = new RowFollower(scroll, root);
    auto* content = new QWidget();
    auto* column = SettingsForm::pageLayout(content);

    auto* models = SettingsForm::section(qs(ModelPackTexts::modelsSection), content);
    auto* list = new QVBoxLayout(models);
    list->setSpacing(10);
    bool first = true;
    // One row per catalogue pack, created once and never rebuilt, with a separator before every
    // row but the first. The order in s.rows is the order on screen.
    for (const ModelPack& pack : ModelCatalog::packs()) {
        if (!first) {
            auto* line = new QFrame(models);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            list->addWidget(line);
        }
        first = false;
        auto* row = new ModelPackRow(environment, queue, pack, true, models);
        row->setProperty("packID", qs(pack.id));
        list->addWidget(row);
        s.rows.push_back(row);
    }
    column->addWidget(models);

    auto* folder = SettingsForm::section(QString(), content);
    auto* rows = new QVBoxLayout(folder);
    auto* form = new QFormLayout();
    // Lets the value label take the full width, so its right-aligned text ends at the form's edge.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto* usedLabel = new QLabel(qs(ModelPackTexts::diskSpaceUsed), folder);
    s.used = new QLabel(folder);
    s.used->setObjectName(QStringLiteral("modelsDiskSpaceUsed"));
    s.used->setTextFormat(Qt::PlainText);
    s.used->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(usedLabel, s.used);
    rows->addLayout(form);

    auto* controls = new QHBoxLayout();
    s.check = new QPushButton(qs(ModelPackTexts::checkForUpdates), folder);
    s.check->setObjectName(QStringLiteral("modelsCheckForUpdates"));
    controls->addWidget(s.check, 0, Qt::AlignVCenter);
    s.indicator = new BusyIndicator(smallIndicator, folder);
    s.indicator->setObjectName(QStringLiteral("modelsLoading"));
    controls->addWidget(s.indicator, 0, Qt::AlignVCenter);
    controls->addStretch(1);
    s.reveal = new QPushButton(qs(ModelPackTexts::showInFileManager), folder);
    s.reveal->setObjectName(QStringLiteral("modelsShowInFileManager"));
    controls->addWidget(s.reveal, 0, Qt::AlignVCenter);
    rows->addLayout(controls);

    // Icon and text share one widget, so render shows or hides the whole line with a single call.
    s.failureLine = new QWidget(folder);
    auto* failureRow = new QHBoxLayout(s.failureLine);
    failureRow->setContentsMargins(0, 0, 0, 0);
    failureRow->setSpacing(6);
    auto* icon = new QLabel(s.failureLine);
    icon->setProperty("symbol", qs(ModelPackTexts::listFailureSymbol));
    icon->setPixmap(SymbolIcons::pixmap(ModelPackTexts::listFailureSymbol, root->palette().color(QPalette::WindowText), 12));
    failureRow->addWidget(icon, 0, Qt::AlignTop);
    s.failure = secondaryLabel(QString(), s.failureLine);
    s.failure->setObjectName(QStringLiteral("modelsListFailure"));
    s.failure->setTextFormat(Qt::PlainText);
    s.failure->setWordWrap(true);
    QFont caption = s.failure->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    s.failure->setFont(caption);
    failureRow->addWidget(s.failure, 1);
    rows->addWidget(s.failureLine);
    column->addWidget(folder);
    column->addStretch(1);
    scroll->setWidget(content);

    // The click handlers capture the coordinator and not the state, because their context, the
    // root, outlives the state.
    ModelPacksCoordinator* packs = &s.packs;
    QObject::connect(s.check, &QPushButton::clicked, root, [packs] { packs->loadModelList(true); });
    QObject::connect(s.reveal, &QPushButton::clicked, root, [packs] { packs->revealModelsFolder(); });
    // Created after the widgets, because its callbacks go through render and follower, which use
    // those pointers unchecked.
    s.watch = new TabVisibility(root, [state = &s] { state->shown(); }, [state = &s] { state->hidden(); });
    // Fills the widgets before the first showing; while the root is not visible this draw starts
    // no measurement.
    s.render();
}

ModelsSettingsView::~ModelsSettingsView() {
    // Deleted first, so no hide can call into the state from here on. The observation and the job
    // also point into the state and are cancelled before it is freed.
    delete state_->watch;
    state_->observation.cancel();
    state_->diskJob.cancel();
}

QWidget* ModelsSettingsView::widget() const { return state_->root; }
// A reference into the state, valid only as long as the view.
const std::vector<ModelPackRow*>& ModelsSettingsView::rows() const { return state_->rows; }
QLabel* ModelsSettingsView::diskSpaceUsed() const { return state_->used; }
std::int64_t ModelsSettingsView::totalUse() const { return state_->totalUse; }
QPushButton* ModelsSettingsView::checkForUpdates() const { return state_->check; }
BusyIndicator* ModelsSettingsView::loadingIndicator() const { return state_->indicator; }
QPushButton* ModelsSettingsView::showInFileManager() const { return state_->reveal; }
QWidget* ModelsSettingsView::failureLine() const { return state_->failureLine; }
QLabel* ModelsSettingsView::failureText() const { return state_->failure; }

}  // namespace velk
