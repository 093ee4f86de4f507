/*
 * Shows an update's progress without keeping any state of its own. render reads the coordinator's
 * activity, has UpdateInstallSheetValues turn it into a Look, and copies that onto the widgets.
 * The read is tracked by an Observation, so a change of the activity leads to another render on
 * the main queue, which observes anew. Buttons and Escape only call the coordinator; the sheet
 * changes once the activity does. All widgets must exist before the first render.
 */
#include "VelkStudio/Views/Updates/UpdateInstallSheet.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

#include "VelkCore/Features/Updates/ReleaseInstaller.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/Window/UpdateInstallSheetValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallCoordinator.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/RootSheetViews.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

// What is left for the text column is 460 - 2 * 20 - 64 - 16 = 340 pixels.
constexpr int installSheetWidth = 460;
constexpr int installSheetMargin = 20;
constexpr int installIconSpacing = 16;
constexpr int installRowSpacing = 10;
constexpr int installIconSize = 64;
// The bar's steps: fine enough that a large download still moves.
constexpr int installProgressSteps = 1000;

// Holds references to the coordinator and the queue, so both must outlive the sheet.
class UpdateInstallSheetView final : public QWidget {
public:
    UpdateInstallSheetView(const SheetContext& context, QWidget* parent)
        : QWidget(parent), install_(context.environment.area<UpdateInstallCoordinator>()), queue_(context.queue) {
        setObjectName(QStringLiteral("updateInstallSheet"));
        setFixedWidth(installSheetWidth);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(installSheetMargin, installSheetMargin, installSheetMargin, installSheetMargin);
        row->setSpacing(installIconSpacing);
        row->addWidget(makeIcon(), 0, Qt::AlignTop);

        auto* column = new QVBoxLayout();
        column->setSpacing(installRowSpacing);
        // render writes through title_ without a null check, and the cast gives null for anything
        // but a QLabel, so makeSheetTitle has to keep returning one.
        title_ = qobject_cast<QLabel*>(makeSheetTitle("", this));
        column->addWidget(title_);
        progress_ = new QProgressBar(this);
        progress_->setObjectName(QStringLiteral("updateInstallProgress"));
        progress_->setTextVisible(false);
        column->addWidget(progress_);
        message_ = secondaryLabel(QString(), this);
        message_->setObjectName(QStringLiteral("updateInstallMessage"));
        message_->setTextFormat(Qt::PlainText);
        message_->setWordWrap(true);
        column->addWidget(message_);

        auto* buttons = new QHBoxLayout();
        buttons->addStretch(1);
        // All three buttons are made once, in their order from left to right. render then shows
        // either Cancel alone or Later with Restart.
        cancel_ = makeButton("updateInstallCancel", UpdateInstallSheetValues::cancel, buttons);
        later_ = makeButton("updateInstallLater", UpdateInstallSheetValues::later, buttons);
        restart_ = makeButton("updateInstallRestart", UpdateInstallSheetValues::restart, buttons);
        // A dialog's Return key presses its default button only while that button is visible, so
        // Return cannot ask for a restart before the update is ready.
        restart_->setDefault(true);
        column->addLayout(buttons);
        row->addLayout(column, 1);

        connect(cancel_, &QPushButton::clicked, this, [this] { install_.cancelUpdateInstall(); });
        // Later makes the same call as Cancel, which lets Escape use that one call whichever of
        // the two is showing.
        connect(later_, &QPushButton::clicked, this, [this] { install_.cancelUpdateInstall(); });
        connect(restart_, &QPushButton::clicked, this, [this] { install_.restartAfterUpdate(); });
        // Escape is Cancel or Later: a running installer is not cut short by
        // closing the sheet, which the dialog's own dismissal would do.
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        // The shortcut works wherever the focus is in the window. Qt matches shortcuts before it
        // delivers the key press, so the dialog's own Escape handling does not run.
        escape->setContext(Qt::WindowShortcut);
        connect(escape, &QShortcut::activated, this, [this] { install_.cancelUpdateInstall(); });
        // Comes last because render touches every widget made above and starts the observation.
        render();
    }

    // The change handler captures a bare `this`, so it must not run once the sheet is gone.
    ~UpdateInstallSheetView() override { observation_.cancel(); }

private:
    QLabel* makeIcon() {
        auto* icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("updateInstallIcon"));
        icon->setFixedSize(installIconSize, installIconSize);
        // Decoration: the title says what it is.
        icon->setAccessibleName(QString());
        const QIcon own = QApplication::windowIcon();
        // The application's icon needs both a running app folder and a window icon; failing
        // either, the symbol is drawn. The "symbol" property records which one was chosen, since
        // the pixmap itself does not tell.
        if (ReleaseInstaller::runningAppFolder() && !own.isNull()) {
            icon->setProperty("symbol", QStringLiteral("application"));
            icon->setPixmap(own.pixmap(installIconSize, installIconSize));
        } else {
            const QColor secondary = palette().color(QPalette::Disabled, QPalette::WindowText);
            icon->setProperty("symbol", qs(UpdateInstallSheetValues::symbol));
            // If the SVG is missing the pixmap is null and the label stays blank, but its fixed
            // size keeps the text column in place.
            icon->setPixmap(SymbolIcons::pixmap(UpdateInstallSheetValues::symbol, secondary, installIconSize));
        }
        return icon;
    }

    QPushButton* makeButton(const char* name, std::string_view title, QHBoxLayout* row) {
        auto* button = new QPushButton(qs(title), this);
        button->setObjectName(QString::fromLatin1(name));
        // Push buttons in a dialog are auto-default at first, so a focused Cancel or Later would
        // otherwise take Return away from Restart.
        button->setAutoDefault(false);
        row->addWidget(button);
        return button;
    }

    void render() {
        UpdateInstallSheetValues::Look look;
        // Only what the first closure reads is tracked, so the activity must be read inside it. It
        // fills `look` before track returns, while the second closure runs later, through queue_.
        // Assigning to observation_ replaces the previous observation.
        observation_ = Observation::track([&] { look = UpdateInstallSheetValues::look(install_.activity()); },
                                          [this] { render(); }, queue_);
        title_->setText(qs(look.title));
        progress_->setVisible(look.showsProgress);
        if (look.fraction) {
            progress_->setRange(0, installProgressSteps);
            // Rounds to the nearest step: 0.3337 * 1000 = 333.7 becomes 334, where a plain cast
            // would give 333.
            progress_->setValue(static_cast<int>(std::lround(*look.fraction * installProgressSteps)));
        } else {
            // An empty range from 0 to 0 makes Qt show a busy bar, for a step whose length is
            // unknown.
            progress_->setRange(0, 0);
        }
        progress_->setAccessibleName(qs(look.progressLabel));
        message_->setText(qs(look.message));
        cancel_->setVisible(!look.ready);
        later_->setVisible(look.ready);
        restart_->setVisible(look.ready);
    }

    UpdateInstallCoordinator& install_;
    MainQueue& queue_;
    QLabel* title_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* later_ = nullptr;
    QPushButton* restart_ = nullptr;
    Observation observation_;
};

}  // namespace

QWidget* makeUpdateInstallSheet(const SheetContext& context, QWidget* parent) {
    return new UpdateInstallSheetView(context, parent);
}

}  // namespace velk
