/*
 * Shows one model pack as a row that follows the app's model state. render() reads the state
 * inside an observation, gathers it into one set of facts and starts a disk measurement when
 * needed; show() then derives the buttons and the one visible status line from those facts. A
 * finished measurement updates the facts and calls show() directly. Button clicks change nothing
 * in the row itself: they call the packs coordinator, and the row redraws when the observed state
 * changes. The observation and the disk job both call back into the row's state, so the destructor
 * cancels them first.
 */
#include "VelkStudio/Views/Models/ModelPackRow.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>
#include <utility>

#include "VelkCore/Support/Concurrency/Job.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/Settings/ModelPackRowValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksCoordinator.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

constexpr double captionScale = 0.85;
constexpr double calloutScale = 0.92;
constexpr int failureIconSize = 12;

QFont packRowFont(const QFont& base, double scale) {
    QFont font = base;
    font.setPointSizeF(font.pointSizeF() * scale);
    return font;
}

const char* buttonName(ModelPackAction action) {
    switch (action) {
    case ModelPackAction::download: return "modelPackDownload";
    case ModelPackAction::update: return "modelPackUpdate";
    case ModelPackAction::stop: return "modelPackStop";
    case ModelPackAction::remove: return "modelPackRemove";
    }
    return "";
}

}  // namespace

// Keeps the coordinators, the job and the observation out of the header. It is owned by the row it
// points back to, and it refers to the model state, the coordinator and the queue, which must
// outlive it.
struct ModelPackRow::State {
    State(ModelPackRow* row, const AppEnvironment& environment, MainQueue& queue, ModelPack pack, bool showsActions)
        : row(row), modelState(environment.modelState), packs(environment.area<ModelPacksCoordinator>()),
          queue(queue), pack(std::move(pack)), showsActions(showsActions) {}

    ModelPackRow* row;
    ModelState& modelState;
    ModelPacksCoordinator& packs;
    MainQueue& queue;
    ModelPack pack;
    bool showsActions;

    QHBoxLayout* actions = nullptr;
    // The widgets for shownButtons, in the same order; showButtons() replaces both together.
    std::vector<QPushButton*> buttonWidgets;
    std::vector<ModelPackButton> shownButtons;
    QWidget* failureRow = nullptr;
    QLabel* failure = nullptr;
    QWidget* progressRow = nullptr;
    QProgressBar* bar = nullptr;
    QLabel* progress = nullptr;
    QLabel* status = nullptr;

    // The pack's facts from the store and the list, read again only when the
    // revision or the list changes.
    std::optional<std::int64_t> factsRevision;
    std::optional<ManifestState> factsList;
    ModelPackRowFacts facts;
    // The last finished measurement. render() copies it into the facts, so the row keeps showing
    // the previous numbers while a new measurement runs.
    ModelPackSpace space;
    // The revision measured at, and whether a download entry stood then: a
    // download that stops leaves part files without a new revision.
    std::optional<std::pair<std::int64_t, bool>> diskKey;
    Job<ModelPackSpace> diskJob;
    Observation observation;
    // Turns null by itself when the box is deleted, which is how askToRemove() knows that no
    // question is open.
    QPointer<QMessageBox> question;  // while Remove asks

    // Reads first, then draws. Each run replaces the observation with a new one whose callback is
    // render() again, so the row keeps following the state for as long as it lives.
    void render() {
        std::int64_t revision = 0;
        observation = Observation::track(
                [&] {
                    const ModelDownloadState& downloads = modelState.downloads();
                    // Revision and list are read on every pass, also when the facts below are
                    // kept, so the observation covers them each time.
                    revision = downloads.revision();
                    const ManifestState& list = downloads.list();
                    // Progress of a running download changes the items but not necessarily the
                    // revision or the list; such a pass skips these lookups and reuses the earlier
                    // answers.
                    if (factsRevision != revision || factsList != list) {
                        factsRevision = revision;
                        factsList = list;
                        facts.state = modelState.stateOf(pack);
                        facts.updateAvailable = modelState.updateAvailable(pack);
                        facts.size = modelState.downloadSize({pack});
                        // Cleared before the test, so an old reason does not stay once the pack is
                        // offered again.
                        facts.notOffered = std::nullopt;
                        if (!modelState.offers(pack)) {
                            const auto store = modelState.modelStore();
                            facts.notOffered = ModelPackTexts::notOffered(
                                    pack, store ? std::optional(store->folder) : std::nullopt);
                        }
                    }
                    // These can change while revision and list stay the same, so they are read
                    // outside the cached part.
                    facts.loadProblem = modelState.loadProblem(pack);
                    facts.removing = packs.isRemoving(pack);
                    facts.note = packs.note(pack);
                    const auto& items = downloads.items();
                    const auto found = items.find(pack.id);
                    // Copied into the facts, because show() also runs later, from the
                    // measurement's callback, when the entry in the list may have changed. No
                    // entry means no download is under way or remembered for this pack.
                    facts.item = found == items.end() ? std::nullopt : std::optional(found->second);
                },
                [this] { render(); }, queue);
        facts.diskUse = space.diskUse;
        facts.keptBytes = space.keptBytes;
        // Example: progress at revision 7 keeps the key at {7, true} and measures nothing; when
        // the entry goes away the key becomes {7, false} and the folder is measured again.
        const std::pair key{revision, facts.item.has_value()};
        if (diskKey != key) measure(key);
        show();
    }

    void measure(std::pair<std::int64_t, bool> key) {
        // Set before the job starts, so a render that comes while it is still running sees a
        // matching key and does not start it over.
        diskKey = key;
        diskJob.start(
                queue,
                [open = modelState.openStore, pack = pack](const TaskHandle&) { return measureModelPackSpace(open, pack); },
                [this](ModelPackSpace measured) {
                    space = measured;
                    facts.diskUse = measured.diskUse;
                    facts.keptBytes = measured.keptBytes;
                    show();
                });
    }

    // Brings the widgets in line with the facts without reading the model, so it can be called
    // after a measurement as well. The three containers are switched by the same kind, so one at
    // most is visible.
    void show() {
        if (showsActions) showButtons(ModelPackRowValues::buttons(facts));
        const ModelPackStatusKind kind = ModelPackRowValues::statusKind(facts);
        failureRow->setVisible(kind == ModelPackStatusKind::failure);
        progressRow->setVisible(kind == ModelPackStatusKind::progress);
        status->setVisible(kind == ModelPackStatusKind::text);
        switch (kind) {
        case ModelPackStatusKind::failure: failure->setText(qs(ModelPackRowValues::failureText(facts))); break;
        case ModelPackStatusKind::progress: {
            // Relies on the kind being progress only when the facts hold an item in its Working
            // form: std::get throws for any other form.
            const auto& working = std::get<ModelDownloads::Working>(*facts.item).progress;
            progress->setText(qs(ModelPackRowValues::progressText(working)));
            if (const auto value = ModelPackRowValues::barValue(working)) {
                // A thousand steps let the bar move by tenths of a percent. Adding 0.5 before the
                // cast rounds to the nearest step: 0.3756 becomes 376.1 and then 376.
                bar->setRange(0, 1000);
                bar->setValue(static_cast<int>(*value * 1000 + 0.5));
            } else {
                // An empty range makes Qt show a busy bar, for when the fraction done is not
                // known.
                bar->setRange(0, 0);
            }
            break;
        }
        case ModelPackStatusKind::text: status->setText(qs(ModelPackRowValues::statusText(facts))); break;
        }
    }

    void showButtons(const std::vector<ModelPackButton>& wanted) {
        // Progress redraws the row often. Keeping equal buttons lets a press, a tooltip or the
        // keyboard focus survive those redraws.
        if (wanted == shownButtons) return;
        shownButtons = wanted;
        for (QPushButton* button : buttonWidgets) {
            actions->removeWidget(button);
            // Taking a button out of the layout leaves it a visible child of the row, so it is
            // hidden now. deleteLater() waits for the event loop, so a button is not destroyed
            // while its own click is still being delivered.
            button->hide();
            button->deleteLater();
        }
        buttonWidgets.clear();
        for (const ModelPackButton& value : wanted) {
            auto* button = new QPushButton(qs(value.title), row);
            button->setObjectName(QString::fromLatin1(buttonName(value.action)));
            button->setAutoDefault(false);
            if (!value.help.empty()) button->setToolTip(qs(value.help));
            // The action is captured by value, since the loop's reference ends with the list. With
            // the row as context, Qt drops the connection when the row is destroyed.
            QObject::connect(button, &QPushButton::clicked, row, [this, action = value.action] { perform(action); });
            actions->addWidget(button);
            buttonWidgets.push_back(button);
        }
    }

    void perform(ModelPackAction action) {
        switch (action) {
        case ModelPackAction::stop: packs.cancelModelDownload(pack); return;
        case ModelPackAction::download:
        // Updating is the same request as a first download; only the button's title and name
        // differ.
        case ModelPackAction::update: packs.downloadModels({pack}); return;
        case ModelPackAction::remove: askToRemove(); return;
        }
    }

    // Removing gigabytes that took long to download asks first; the answer
    // comes back through the event loop, which keeps running meanwhile.
    void askToRemove() {
        // One question at a time: a second click on Remove while the box is open does nothing.
        if (question) return;
        // Prefers the measured size. Before a measurement has found anything, the download size
        // stands in, and 0 if that is unknown too.
        const std::int64_t bytes = facts.diskUse > 0 ? facts.diskUse : facts.size.value_or(0);
        question = new QMessageBox(QMessageBox::Warning, QString(), qs(ModelPackTexts::removeQuestion(pack, bytes)),
                                   QMessageBox::NoButton, row->window());
        question->setObjectName(QStringLiteral("modelPackRemoveQuestion"));
        question->setInformativeText(qs(ModelPackTexts::removeDetail));
        // Closing deletes the box, which empties the guarded pointer and lets Remove ask again.
        question->setAttribute(Qt::WA_DeleteOnClose);
        QPushButton* remove = question->addButton(qs(ModelPackTexts::remove), QMessageBox::DestructiveRole);
        remove->setObjectName(QStringLiteral("modelPackRemoveConfirm"));
        QPushButton* keep = question->addButton(qs(ModelPackTexts::cancel), QMessageBox::RejectRole);
        // Return and Escape both keep the pack, so a hasty key press deletes nothing.
        question->setDefaultButton(keep);
        question->setEscapeButton(keep);
        // The box is a child of the window and can outlast the row. With the row as context, a
        // click after the row is gone reaches no dead state.
        QObject::connect(remove, &QPushButton::clicked, row, [this] { packs.removeModel(pack); });
        question->setWindowModality(Qt::WindowModal);
        question->open();
    }
};

ModelPackRow::ModelPackRow(const AppEnvironment& environment, MainQueue& queue, ModelPack pack, bool showsActions,
                           QWidget* parent)
    : QWidget(parent), state_(std::make_unique<State>(this, environment, queue, std::move(pack), showsActions)) {
    State& s = *state_;
    setObjectName(QStringLiteral("modelPackRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(6);

    auto* titleLine = new QHBoxLayout();
    titleLine->setSpacing(8);
    auto* title = new QLabel(qs(s.pack.title), this);
    title->setObjectName(QStringLiteral("modelPackTitle"));
    // Without this QLabel guesses the format, and a catalogue text that looks like markup would be
    // rendered instead of shown as written.
    title->setTextFormat(Qt::PlainText);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    titleLine->addWidget(title, 0, Qt::AlignVCenter);
    titleLine->addStretch(1);
    // Filled by showButtons(), and left empty when the host asked for no actions.
    s.actions = new QHBoxLayout();
    s.actions->setSpacing(6);
    titleLine->addLayout(s.actions);
    column->addLayout(titleLine);

    auto* summary = secondaryLabel(qs(s.pack.summary), this);
    summary->setObjectName(QStringLiteral("modelPackSummary"));
    summary->setTextFormat(Qt::PlainText);
    summary->setWordWrap(true);
    summary->setFont(packRowFont(summary->font(), calloutScale));
    column->addWidget(summary);

    s.failureRow = new QWidget(this);
    auto* failureLine = new QHBoxLayout(s.failureRow);
    failureLine->setContentsMargins(0, 0, 0, 0);
    failureLine->setSpacing(4);
    const QColor red(0xd7, 0x30, 0x2a);
    auto* icon = new QLabel(s.failureRow);
    icon->setObjectName(QStringLiteral("modelPackFailureIcon"));
    icon->setProperty("symbol", qs(ModelPackTexts::failureSymbol));
    icon->setPixmap(SymbolIcons::pixmap(ModelPackTexts::failureSymbol, red, failureIconSize));
    failureLine->addWidget(icon, 0, Qt::AlignTop);
    s.failure = new QLabel(s.failureRow);
    s.failure->setObjectName(QStringLiteral("modelPackFailure"));
    s.failure->setTextFormat(Qt::PlainText);
    s.failure->setWordWrap(true);
    s.failure->setFont(packRowFont(s.failure->font(), captionScale));
    QPalette redText = s.failure->palette();
    redText.setColor(QPalette::WindowText, red);
    s.failure->setPalette(redText);
    failureLine->addWidget(s.failure, 1);
    column->addWidget(s.failureRow);

    s.progressRow = new QWidget(this);
    auto* progressLine = new QHBoxLayout(s.progressRow);
    progressLine->setContentsMargins(0, 0, 0, 0);
    progressLine->setSpacing(8);
    s.bar = new QProgressBar(s.progressRow);
    s.bar->setObjectName(QStringLiteral("modelPackProgress"));
    // The text stands in its own label beside the bar.
    s.bar->setTextVisible(false);
    s.bar->setMaximumHeight(8);
    progressLine->addWidget(s.bar, 1, Qt::AlignVCenter);
    s.progress = secondaryLabel(QString(), s.progressRow);
    s.progress->setObjectName(QStringLiteral("modelPackProgressText"));
    s.progress->setTextFormat(Qt::PlainText);
    // Fixed-pitch digits, so the counts do not jitter as they grow.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(s.progress->font().pointSizeF() * captionScale);
    s.progress->setFont(digits);
    progressLine->addWidget(s.progress, 0, Qt::AlignVCenter);
    column->addWidget(s.progressRow);

    s.status = secondaryLabel(QString(), this);
    s.status->setObjectName(QStringLiteral("modelPackStatus"));
    s.status->setTextFormat(Qt::PlainText);
    s.status->setWordWrap(true);
    // The folder a pack is added to by hand is copied from here.
    s.status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    s.status->setFont(packRowFont(s.status->font(), captionScale));
    column->addWidget(s.status);

    // Must come last: show() writes to the labels, the bar and the containers made above, which
    // are null until then.
    s.render();
}

// Both callbacks hold a bare pointer to the state, so they are called off while it still exists.
ModelPackRow::~ModelPackRow() {
    state_->observation.cancel();
    state_->diskJob.cancel();
}

const ModelPack& ModelPackRow::pack() const { return state_->pack; }
// The pointers are good until the set of buttons next changes, when the old widgets are deleted.
std::vector<QPushButton*> ModelPackRow::buttons() const { return state_->buttonWidgets; }
// Worked out again from the facts that the last show() used, so it agrees with what is visible.
ModelPackStatusKind ModelPackRow::statusKind() const { return ModelPackRowValues::statusKind(state_->facts); }
// Reads the text back from the label that is visible for the current kind, not from the facts.
std::string ModelPackRow::statusText() const {
    const State& s = *state_;
    switch (statusKind()) {
    case ModelPackStatusKind::failure: return s.failure->text().toStdString();
    case ModelPackStatusKind::progress: return s.progress->text().toStdString();
    case ModelPackStatusKind::text: return s.status->text().toStdString();
    }
    return {};
}
QProgressBar* ModelPackRow::progressBar() const { return state_->bar; }
QLabel* ModelPackRow::failureLabel() const { return state_->failure; }
QMessageBox* ModelPackRow::removeQuestion() const { return state_->question; }

// The last finished measurement; it lags behind while a new one is running.
std::int64_t ModelPackRow::diskUse() const { return state_->space.diskUse; }

}  // namespace velk
