/*
 * Builds all widgets of the sheet once and lets render() decide which of them show and what they
 * say. render() reads the sharing coordinator inside an observation whose callback is render()
 * itself, so each run registers for the next change. The buttons call the coordinator or the
 * platform and leave the widgets alone; what a click changes comes back through the observation.
 */
#include "VelkStudio/Views/FirstRun/ContributionPromptSheet.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <initializer_list>
#include <optional>
#include <string>

#include "VelkCore/Features/App/Support/HelpLinks.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/Window/FirstRunSheetValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"
#include "VelkStudio/Views/FirstRun/FirstRunText.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/RootSheetViews.hpp"
#include "VelkStudio/Views/Settings/SettingsCaptions.hpp"

namespace velk {

namespace {

constexpr int promptMargin = 24;
constexpr int promptSpacing = 16;

namespace PromptValues = ContributionPromptValues;
using FirstRunText::Style;

// Holds references to the two areas and the queue, so these must outlive the sheet. The widgets
// are children of the sheet and are freed by Qt; the raw pointers below do not own them.
class ContributionPromptSheetView final : public QWidget {
public:
    ContributionPromptSheetView(const SheetContext& context, QWidget* parent)
        : QWidget(parent), sharing_(context.environment.area<LabelSharingCoordinator>()),
          platform_(context.environment.area<AppPlatform>()), queue_(context.queue) {
        setObjectName(QStringLiteral("contributionPromptSheet"));
        setFixedWidth(PromptValues::width);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(promptMargin, promptMargin, promptMargin, promptMargin);
        column->setSpacing(promptSpacing);
        // makeSheetTitle must yield a QLabel here, because title_ is used as one from the next
        // line on. Its text stays empty until render() picks the title.
        title_ = qobject_cast<QLabel*>(makeSheetTitle("", this));
        title_->setFont(FirstRunText::font(font(), Style::title2, FirstRunText::Weight::bold));
        column->addWidget(title_);
        body_ = FirstRunText::label(QString(), Style::body, this);
        body_->setObjectName(QStringLiteral("contributionPromptBody"));
        column->addWidget(body_);
        // The terms are fixed text: render() only shows or hides this label, while the body,
        // failure and result labels start empty and are filled there.
        terms_ = FirstRunText::label(qs(PromptValues::terms()), Style::caption, this, true);
        terms_->setObjectName(QStringLiteral("contributionPromptTerms"));
        column->addWidget(terms_);
        failure_ = FirstRunText::label(QString(), Style::caption, this);
        failure_->setObjectName(QStringLiteral("contributionPromptFailure"));
        // Selectable by mouse and keyboard, so the failure message can be copied.
        failure_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        SettingsCaptions::setTone(failure_, SettingsCaptions::Tone::failure);
        column->addWidget(failure_);
        result_ = FirstRunText::label(QString(), Style::body, this);
        result_->setObjectName(QStringLiteral("contributionPromptResult"));
        column->addWidget(result_);

        auto* buttons = new QHBoxLayout();
        policy_ = FirstRunText::button(qs(PromptValues::privacyPolicy), "contributionPromptPolicy", this);
        policy_->setFlat(true);
        policy_->setCursor(Qt::PointingHandCursor);
        policy_->setFont(FirstRunText::font(policy_->font(), Style::caption));
        // A flat button draws its title in ButtonText, so giving that role the palette's Link
        // colour makes the button read as a link.
        QPalette link = policy_->palette();
        link.setColor(QPalette::ButtonText, link.color(QPalette::Link));
        policy_->setPalette(link);
        spinner_ = SettingsCaptions::busyIndicator(this);
        spinner_->setObjectName(QStringLiteral("contributionPromptRunning"));
        notNow_ = FirstRunText::button(qs(PromptValues::notNow), "contributionPromptNotNow", this);
        share_ = FirstRunText::button(qs(PromptValues::share), "contributionPromptShare", this);
        done_ = FirstRunText::button(qs(PromptValues::done), "contributionPromptDone", this);
        buttons->addWidget(policy_);
        buttons->addStretch(1);
        buttons->addWidget(spinner_);
        buttons->addWidget(notNow_);
        buttons->addWidget(share_);
        buttons->addWidget(done_);
        column->addLayout(buttons);

        // The address is read at the click, not stored. render() hides the button while the
        // address is empty.
        connect(policy_, &QPushButton::clicked, this, [this] { platform_.openURL(HelpLinks::privacy()); });
        // A share still running goes on; its result shows in the settings.
        connect(notNow_, &QPushButton::clicked, this, [this] { sharing_.setShowContributionPrompt(false); });
        connect(share_, &QPushButton::clicked, this, [this] { sharing_.acceptContributionPrompt(); });
        connect(done_, &QPushButton::clicked, this, [this] { sharing_.setShowContributionPrompt(false); });
        // Must come after all widgets exist, since render() uses every one of them without a null
        // check.
        render();
    }

    // The observation's callback captures this, so it must be cancelled before the view is gone.
    ~ContributionPromptSheetView() override { observation_.cancel(); }

private:
    // Brings the whole sheet in line with the coordinator's state. It sets text, visibility,
    // default and focus afresh each time, so it does not matter which state was shown before.
    void render() {
        // This branch returns before track(), so when the first render takes it no callback is
        // registered, and the sheet keeps this form until it is closed.
        if (!sharing_.sharingIsSetUp()) {
            renderNotSetUp();
            return;
        }
        // The first closure below fills these locals by reference, and they are used right after
        // track() returns. Only what that closure reads can count as observed.
        std::optional<ContributionResult> result;
        bool running = false;
        std::int64_t count = 0;
        observation_ = Observation::track(
            [&] {
                result = sharing_.contributionResult();
                running = sharing_.contributionRunning();
                count = sharing_.contributionPromptCount();
            },
            [this] { render(); }, queue_);
        // While no share has succeeded the sheet is asking, even after a failed one: body, terms,
        // failure, Not Now and Share show, and result and Done are hidden. Once asking is false
        // the two groups swap.
        const bool asking = PromptValues::phase(result) == PromptValues::Phase::asking;
        const auto failure = PromptValues::failure(result);
        title_->setText(qs(asking ? PromptValues::askingTitle : PromptValues::doneTitle));
        body_->setText(qs(PromptValues::body(count)));
        body_->setVisible(asking);
        terms_->setVisible(asking);
        failure_->setText(failure ? qs(*failure) : QString());
        failure_->setVisible(asking && failure.has_value());
        // Cleared while asking, so the message of a failed share appears in failure_ alone.
        result_->setText(!asking && result ? qs(result->message) : QString());
        result_->setVisible(!asking);
        // No website, no policy page to open.
        policy_->setVisible(asking && !HelpLinks::privacy().empty());
        // Follows the running share alone, whatever the phase, unlike the widgets around it.
        spinner_->setVisible(running);
        notNow_->setVisible(asking);
        share_->setVisible(asking);
        share_->setEnabled(PromptValues::shareEnabled(running));
        done_->setVisible(!asking);
        // Return answers the state's own button.
        share_->setDefault(asking);
        // Exactly one of the two is the default after each render. Both were made without
        // auto-default, so focus on another button does not take Return away from it.
        done_->setDefault(!asking);
        (asking ? share_ : done_)->setFocus();
    }

    // Only the sentence that nothing is shared, and Done.
    void renderNotSetUp() {
        title_->setText(qs(PromptValues::notSetUpTitle));
        body_->setText(qs(PromptValues::notSetUp));
        body_->setVisible(true);
        // Lists each widget render() may have to hide except title_, body_ and done_, which make
        // up this form. A widget added to the sheet must be added here too, or it stays visible in
        // this state.
        for (QWidget* hidden : std::initializer_list<QWidget*>{terms_, failure_, result_, policy_, spinner_, notNow_, share_})
            hidden->setVisible(false);
        // Done is wired to the same call as Not Now, so it closes the prompt here as well.
        done_->setVisible(true);
        done_->setDefault(true);
        done_->setFocus();
    }

    LabelSharingCoordinator& sharing_;
    AppPlatform& platform_;
    MainQueue& queue_;
    QLabel* title_ = nullptr;
    QLabel* body_ = nullptr;
    QLabel* terms_ = nullptr;
    QLabel* failure_ = nullptr;
    QLabel* result_ = nullptr;
    QPushButton* policy_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QPushButton* notNow_ = nullptr;
    QPushButton* share_ = nullptr;
    QPushButton* done_ = nullptr;
    // Assigned anew by each render(), which replaces the registration before it.
    Observation observation_;
};

}  // namespace

// The parent owns the returned widget. The context is read only during construction, but the areas
// and the queue taken from it are kept by reference.
QWidget* makeContributionPromptSheet(const SheetContext& context, QWidget* parent) {
    return new ContributionPromptSheetView(context, parent);
}

}  // namespace velk
