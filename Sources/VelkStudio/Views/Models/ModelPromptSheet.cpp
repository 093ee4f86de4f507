/*
 * Shows the sheet that asks to download the model packs a feature needs, and ends itself once the
 * feature becomes available. The feature is taken from the current prompt when the sheet is built;
 * after that, render() follows the model state and refreshes the title, the pack rows, the list
 * error and the Download button. The prompt in the model state also carries the action that was
 * waiting for the model. Not Now and Settings clear the prompt without running that action, while
 * render() runs it when a revision change brings availability.
 */
#include "VelkStudio/Views/Models/ModelPromptSheet.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Composition/Settings/ModelPackRowValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksCoordinator.hpp"
#include "VelkStudio/Views/Models/ModelPackRow.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/RootSheetViews.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

constexpr int sheetWidth = 480;
constexpr int sheetMargin = 24;
constexpr int sheetSpacing = 14;

class ModelPromptSheetView final : public QWidget {
public:
    ModelPromptSheetView(const SheetContext& context, QWidget* parent)
        : QWidget(parent), environment_(context.environment), modelState_(context.environment.modelState),
          packs_(context.environment.area<ModelPacksCoordinator>()), queue_(context.queue) {
        setObjectName(QStringLiteral("modelPromptSheet"));
        setFixedWidth(sheetWidth);
        const auto& prompt = modelState_.prompt();
        // Fixed for the sheet's lifetime, so clearing the prompt later does not change what is
        // shown. The fallback gives the notes and rows a feature to work with if no prompt is set.
        feature_ = prompt ? prompt->feature : ModelFeature::listening;

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(sheetMargin, sheetMargin, sheetMargin, sheetMargin);
        column->setSpacing(sheetSpacing);
        // Starts empty, because the title depends on the packs, which render() works out. It has
        // to be a QLabel for the cast to find it.
        title_ = qobject_cast<QLabel*>(makeSheetTitle("", this));
        column->addWidget(title_);
        rows_ = new QVBoxLayout();
        rows_->setSpacing(sheetSpacing);
        column->addLayout(rows_);

        listFailure_ = new QWidget(this);
        auto* failureLine = new QHBoxLayout(listFailure_);
        failureLine->setContentsMargins(0, 0, 0, 0);
        failureLine->setSpacing(6);
        auto* icon = new QLabel(listFailure_);
        icon->setProperty("symbol", qs(ModelPackTexts::listFailureSymbol));
        icon->setPixmap(SymbolIcons::pixmap(ModelPackTexts::listFailureSymbol, palette().color(QPalette::WindowText), 14));
        failureLine->addWidget(icon, 0, Qt::AlignVCenter);
        listFailureText_ = secondaryLabel(QString(), listFailure_);
        listFailureText_->setObjectName(QStringLiteral("modelListFailure"));
        listFailureText_->setTextFormat(Qt::PlainText);
        listFailureText_->setWordWrap(true);
        failureLine->addWidget(listFailureText_, 1, Qt::AlignVCenter);
        auto* tryAgain = new QPushButton(qs(ModelPackTexts::tryAgain), listFailure_);
        tryAgain->setObjectName(QStringLiteral("modelListTryAgain"));
        tryAgain->setAutoDefault(false);
        failureLine->addWidget(tryAgain, 0, Qt::AlignVCenter);
        column->addWidget(listFailure_);

        if (const auto without = withoutModel(feature_)) {
            auto* note = secondaryLabel(qs(*without), this);
            note->setObjectName(QStringLiteral("modelPromptWithout"));
            note->setTextFormat(Qt::PlainText);
            note->setWordWrap(true);
            column->addWidget(note);
        }
        if (ModelPromptValues::reindexes(feature_)) {
            auto* note = secondaryLabel(qs(ModelPackTexts::reindexNote), this);
            note->setObjectName(QStringLiteral("modelPromptReindex"));
            note->setTextFormat(Qt::PlainText);
            note->setWordWrap(true);
            column->addWidget(note);
        }

        auto* buttons = new QHBoxLayout();
        auto* notNow = new QPushButton(qs(ModelPackTexts::notNow), this);
        notNow->setObjectName(QStringLiteral("modelPromptNotNow"));
        // In a dialog, push buttons are auto-default unless told otherwise, and would take Return
        // when focused. It is turned off here so that Return belongs to Download.
        notNow->setAutoDefault(false);
        auto* settings = new QPushButton(qs(ModelPackTexts::modelsSettings), this);
        settings->setObjectName(QStringLiteral("modelPromptSettings"));
        settings->setAutoDefault(false);
        download_ = new QPushButton(this);
        download_->setObjectName(QStringLiteral("modelPromptDownload"));
        download_->setAutoDefault(false);
        download_->setDefault(true);
        buttons->addWidget(notNow);
        buttons->addWidget(settings);
        buttons->addStretch(1);
        buttons->addWidget(download_);
        column->addLayout(buttons);

        // Escape is "Not Now": it stops the downloads too, which the dialog's
        // own dismissal does not.
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        // Works wherever in the window the focus is, not only on the sheet itself.
        escape->setContext(Qt::WindowShortcut);
        connect(escape, &QShortcut::activated, this, [this] { this->notNow(); });
        connect(notNow, &QPushButton::clicked, this, [this] { this->notNow(); });
        connect(tryAgain, &QPushButton::clicked, this, [this] { packs_.loadModelList(true); });
        connect(settings, &QPushButton::clicked, this, [this] {
            // Ends the prompt before the settings open, but leaves running downloads alone, unlike
            // Not Now.
            modelState_.setPrompt(std::nullopt);
            packs_.openSettings(SettingsTab::models);
        });
        connect(download_, &QPushButton::clicked, this, [this] { startDownload(); });
        // Needs every widget above, since it fills the title, the rows, the error line and the
        // button.
        render();
    }

    // The observation's callback uses this object, so it is called off before the members go.
    ~ModelPromptSheetView() override { observation_.cancel(); }

private:
    void notNow() {
        packs_.cancelAllModelDownloads();
        // Dropping the prompt also drops its waiting action, which is not run.
        modelState_.setPrompt(std::nullopt);
    }

    void startDownload() {
        if (!download_->isEnabled() || shownPacks_.empty()) return;
        // The callback holds the coordinator and not the sheet, because the sheet may be closed
        // long before the downloads end.
        ModelPacksCoordinator* packs = &packs_;
        packs_.downloadModels(shownPacks_, [packs](bool downloaded) { packs->finishModelPrompt(downloaded); });
    }

    void render() {
        // Filled by the tracked block and used after it. The block only reads; widgets are changed
        // once it has returned.
        std::vector<ModelPack> packs;
        bool working = false, hasList = false, available = false, offered = true;
        std::optional<std::string> listError;
        std::optional<std::int64_t> size;
        std::int64_t revision = 0;
        observation_ = Observation::track(
                [&] {
                    const ModelDownloadState& downloads = modelState_.downloads();
                    revision = downloads.revision();
                    available = modelState_.isAvailable(feature_);
                    packs = ModelPromptValues::packs(feature_, available,
                                                     [this](const ModelPack& pack) { return modelState_.stateOf(pack); });
                    working = ModelPromptValues::working(packs, downloads.items());
                    // One pack that is not offered makes the whole download unavailable: with the
                    // second of three not offered, the result is false and the third is no longer
                    // asked about. An empty list leaves it true.
                    for (const ModelPack& pack : packs) offered = offered && modelState_.offers(pack);
                    hasList = downloads.manifest().has_value();
                    listError = downloads.manifestError();
                    size = modelState_.downloadSize(packs);
                },
                [this] { render(); }, queue_);

        title_->setText(qs(ModelPromptValues::title(packs)));
        showRows(packs);
        listFailure_->setVisible(listError.has_value());
        listFailureText_->setText(listError ? qs(*listError) : QString());
        download_->setText(qs(ModelPackRowValues::downloadTitle(size)));
        download_->setEnabled(ModelPromptValues::downloadEnabled(working, hasList, offered));

        // Availability is watched from the first revision change on: when the
        // feature turns available the prompt ends and its action runs, once.
        const bool turnedAvailable = seenRevision_ && *seenRevision_ != revision && available && !wasAvailable_;
        // Recorded before the prompt ends, so a render caused by what follows finds the feature
        // already available and does not run the action twice.
        if (!seenRevision_ || *seenRevision_ != revision) {
            seenRevision_ = revision;
            wasAvailable_ = available;
        }
        if (turnedAvailable) {
            // Copied out first, since clearing the prompt destroys it. The prompt is cleared
            // before the call so that an action which sets a new prompt does not have it wiped.
            // The copy is local and no member is used after the call, so the action may lead to
            // the sheet being closed.
            std::function<void()> then = modelState_.prompt() ? modelState_.prompt()->then : nullptr;
            modelState_.setPrompt(std::nullopt);
            if (then) then();
        }
    }

    void showRows(const std::vector<ModelPack>& packs) {
        // An unchanged list keeps its rows, and with them their disk measurements; each row
        // follows its own pack's progress.
        if (packs == shownPacks_) return;
        shownPacks_ = packs;
        for (ModelPackRow* row : rowWidgets_) {
            rows_->removeWidget(row);
            row->hide();
            // The old rows are hidden at once and deleted from the event loop, as this can run
            // while one of them is still handling an event.
            row->deleteLater();
        }
        rowWidgets_.clear();
        for (const ModelPack& pack : packs) {
            // The rows get no buttons of their own: the sheet's Download covers all packs shown.
            auto* row = new ModelPackRow(environment_, queue_, pack, false, this);
            rows_->addWidget(row);
            rowWidgets_.push_back(row);
        }
    }

    // Held by value, so rows made in later renders do not depend on how long the sheet's context
    // lives.
    const AppEnvironment environment_;
    ModelState& modelState_;
    ModelPacksCoordinator& packs_;
    MainQueue& queue_;
    ModelFeature feature_;
    QLabel* title_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    std::vector<ModelPackRow*> rowWidgets_;
    // What rowWidgets_ stands for, and also the exact list that Download asks for.
    std::vector<ModelPack> shownPacks_;
    QWidget* listFailure_ = nullptr;
    QLabel* listFailureText_ = nullptr;
    QPushButton* download_ = nullptr;
    // Empty until the first render, which only sets the baseline for availability.
    std::optional<std::int64_t> seenRevision_;
    bool wasAvailable_ = false;
    Observation observation_;
};

}  // namespace

// The parent, if given, owns the sheet in Qt's usual way.
QWidget* makeModelPromptSheet(const SheetContext& context, QWidget* parent) {
    return new ModelPromptSheetView(context, parent);
}

}  // namespace velk
