/*
 * Shows one crash report read-only and passes the user's decision to the coordinator. The report
 * and whether it can be sent are read once in the constructor, which fixes the text, the caption
 * and what the default button does. After that render() follows only the flow's sending state and
 * problem, through an observation that each run renews. Nothing here closes the sheet; the buttons
 * just call the coordinator.
 */
#include "VelkStudio/Views/FirstRun/CrashReportSheet.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <optional>
#include <string>

#include "VelkCore/Features/App/Support/HelpLinks.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/Window/FirstRunSheetValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/CrashReports/CrashReportsCoordinator.hpp"
#include "VelkStudio/Views/FirstRun/FirstRunText.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/RootSheetViews.hpp"
#include "VelkStudio/Views/Settings/SettingsCaptions.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

constexpr int crashMargin = 20;
constexpr int crashSpacing = 12;
constexpr int reportInset = 8;
constexpr int reportCorner = 6;
constexpr int problemIconSize = 14;

namespace CrashValues = CrashReportSheetValues;
using FirstRunText::Style;

// One fixed orange for both the problem's icon and its text, so the two match whatever the
// palette.
QColor crashProblemOrange() { return QColor(0xe6, 0x7e, 0x00); }

// Splits into a fixed part, laid out by the constructor, and a live part, which is the buttons'
// enabled state, the spinner and the problem line. The coordinator and the queue are held by
// reference and must outlive it.
class CrashReportSheetView final : public QWidget {
public:
    CrashReportSheetView(const SheetContext& context, QWidget* parent)
        : QWidget(parent), crashReports_(context.environment.area<CrashReportsCoordinator>()),
          queue_(context.queue) {
        setObjectName(QStringLiteral("crashReportSheet"));
        setFixedWidth(CrashValues::width);
        // The offer may be null, in which case the sheet is built from an empty report instead of
        // failing. The report is copied, so the sheet does not depend on the offer after this.
        const CrashReportOffer* offer = crashReports_.state().flow().offer();
        const CrashReport report = offer ? offer->report : CrashReport{};

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(crashMargin, crashMargin, crashMargin, crashMargin);
        column->setSpacing(crashSpacing);
        auto* title = qobject_cast<QLabel*>(makeSheetTitle(CrashValues::title(report.kind), this));
        title->setWordWrap(true);
        title->setFont(FirstRunText::font(font(), Style::headline));
        column->addWidget(title);
        column->addWidget(FirstRunText::label(qs(CrashValues::intro), Style::body, this));

        report_ = new QPlainTextEdit(this);
        // The style sheet below selects the box by this object name, so the two must be changed
        // together or the border is lost.
        report_->setObjectName(QStringLiteral("crashReportText"));
        // With no report server nothing is sent: the sheet keeps or deletes.
        canSend_ = crashReports_.canSendCrashReports();
        // canSend_ has to be set before this point: this name, the caption, the labels of two
        // buttons and the handler of send_ all branch on it.
        report_->setAccessibleName(qs(canSend_ ? CrashValues::reportName : CrashValues::keptReportName));
        report_->setReadOnly(true);
        report_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        report_->setLineWrapMode(QPlainTextEdit::NoWrap);
        report_->setFixedHeight(CrashValues::reportHeight);
        report_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The fixed-width family comes from the system and the size from the caption style. With a
        // 10-point window font the report is set in 8.5 points (10 × 0.85).
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(FirstRunText::font(font(), Style::caption).pointSizeF());
        report_->setFont(mono);
        // This inset belongs to the document, so it scrolls with the text. The border and corners
        // come from the style sheet.
        report_->document()->setDocumentMargin(reportInset);
        const QColor separator = palette().color(QPalette::Mid);
        // The two-argument arg() fills %1 and %2 in one pass, then the second call fills %3 with
        // the corner radius, giving "6px".
        report_->setStyleSheet(QStringLiteral("QPlainTextEdit#crashReportText { background: %1; border: 1px solid %2; "
                                              "border-radius: %3px; }")
                                   .arg(palette().color(QPalette::Base).name(), separator.name())
                                   .arg(reportCorner));
        // Set as plain text, so angle brackets in a report show as they are and are not read as
        // markup.
        report_->setPlainText(QString::fromStdString(report.text));
        column->addWidget(report_);

        // With sending possible the caption is built from the support address. Otherwise it gets
        // the folder of kept reports, an empty path if there is none, and a flag for whether a
        // support address exists.
        const std::string caption =
            canSend_ ? CrashValues::keptCaption(SupportContacts::supportEmail())
                     : CrashValues::keptLocallyCaption(
                           crashReports_.keptReportsFolder().value_or(std::filesystem::path()).string(),
                           !SupportContacts::supportEmail().empty());
        auto* captionLabel = FirstRunText::label(qs(caption), Style::callout, this, true);
        captionLabel->setObjectName(QStringLiteral("crashReportCaption"));
        column->addWidget(captionLabel);

        // Icon and text share this wrapper so that render() can show or hide both with one call.
        // While it is hidden the column gives it no room.
        problem_ = new QWidget(this);
        problem_->setObjectName(QStringLiteral("crashReportProblem"));
        auto* problemLine = new QHBoxLayout(problem_);
        problemLine->setContentsMargins(0, 0, 0, 0);
        problemLine->setSpacing(6);
        auto* icon = new QLabel(problem_);
        // A pixmap carries no name, so the symbol's name is kept beside it as a property.
        icon->setProperty("symbol", qs(CrashValues::problemSymbol));
        icon->setPixmap(SymbolIcons::pixmap(CrashValues::problemSymbol, crashProblemOrange(), problemIconSize));
        problemLine->addWidget(icon, 0, Qt::AlignTop);
        problemText_ = FirstRunText::label(QString(), Style::body, problem_);
        problemText_->setObjectName(QStringLiteral("crashReportProblemText"));
        QPalette tone = problemText_->palette();
        tone.setColor(QPalette::WindowText, crashProblemOrange());
        problemText_->setPalette(tone);
        problemLine->addWidget(problemText_, 1);
        column->addWidget(problem_);

        auto* buttons = new QHBoxLayout();
        // Don't Send and Delete Report are one button with one handler, dismissCrashReport(); only
        // the title differs.
        dontSend_ = FirstRunText::button(qs(canSend_ ? CrashValues::dontSend : CrashValues::deleteReport),
                                         "crashReportDontSend", this);
        spinner_ = SettingsCaptions::busyIndicator(this);
        spinner_->setObjectName(QStringLiteral("crashReportSending"));
        copy_ = FirstRunText::button(qs(CrashValues::copyReport), "crashReportCopy", this);
        // The same pointer serves Send and Keep Report, so render() need not know which it is. The
        // object name differs between them, and either way the button is the sheet's default.
        send_ = canSend_ ? FirstRunText::button(qs(CrashValues::send), "crashReportSend", this, true)
                         : FirstRunText::button(qs(CrashValues::keepReport), "crashReportKeep", this, true);
        buttons->addWidget(dontSend_);
        buttons->addStretch(1);
        buttons->addWidget(spinner_);
        buttons->addWidget(copy_);
        buttons->addWidget(send_);
        column->addLayout(buttons);

        connect(dontSend_, &QPushButton::clicked, this, [this] { crashReports_.dismissCrashReport(); });
        connect(copy_, &QPushButton::clicked, this, [this] { crashReports_.copyCrashReport(); });
        // The handler is chosen once, like the title above. A button labelled Keep Report is
        // therefore never connected to sending.
        if (canSend_)
            connect(send_, &QPushButton::clicked, this, [this] { crashReports_.sendCrashReport(); });
        else
            connect(send_, &QPushButton::clicked, this, [this] { crashReports_.keepCrashReport(); });
        // Focus goes to the default button, so Space and Return press the same one.
        send_->setFocus();
        render();
    }

    // Cancelling here keeps the callback, which captures this, from reaching a destroyed view.
    ~CrashReportSheetView() override { observation_.cancel(); }

private:
    // Updates the live part of the sheet and registers for the next change. It leaves the report
    // text alone, so scroll position and selection survive a state change.
    void render() {
        bool sending = false;
        std::optional<std::string> problem;
        observation_ = Observation::track(
            [&] {
                // Both values are copied into locals, so nothing refers to the flow once the
                // closure has ended.
                const auto& flow = crashReports_.state().flow();
                sending = flow.isSending();
                problem = flow.problem();
            },
            [this] { render(); }, queue_);
        const bool enabled = CrashValues::buttonsEnabled(sending);
        // The three buttons are switched together, so a report being sent cannot be dismissed,
        // copied or sent again from here.
        for (QPushButton* button : {dontSend_, copy_, send_}) button->setEnabled(enabled);
        spinner_->setVisible(sending);
        problem_->setVisible(problem.has_value());
        // Emptied with the line hidden, so an old problem does not linger in the label when a new
        // attempt starts.
        problemText_->setText(problem ? qs(*problem) : QString());
    }

    CrashReportsCoordinator& crashReports_;
    MainQueue& queue_;
    QPlainTextEdit* report_ = nullptr;
    QWidget* problem_ = nullptr;
    QLabel* problemText_ = nullptr;
    QPushButton* dontSend_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QPushButton* copy_ = nullptr;
    // Its title, object name and handler depend on canSend_ and do not change after construction.
    QPushButton* send_ = nullptr;  // Keep Report where nothing can be sent
    bool canSend_ = true;
    Observation observation_;
};

}  // namespace

// The new sheet belongs to parent, and the context itself need not outlive this call.
QWidget* makeCrashReportSheet(const SheetContext& context, QWidget* parent) {
    return new CrashReportSheetView(context, parent);
}

}  // namespace velk
