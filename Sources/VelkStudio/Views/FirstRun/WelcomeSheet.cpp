/*
 * Lays out the welcome sheet and turns each of its three buttons into one closeWelcome() call with
 * a choice or none. Nearly everything is settled in the constructor. Only the demo button changes
 * later: render() enables or disables it from the onboarding state and registers itself for the
 * next change. The sheet does not close itself or start the chosen action; both are left to the
 * coordinator.
 */
#include "VelkStudio/Views/FirstRun/WelcomeSheet.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

#include "VelkCore/Features/Updates/Relaunch.hpp"
#include "VelkCore/Support/Files/ResourceFolder.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/Window/FirstRunSheetValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Views/FirstRun/FirstRunText.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/RootSheetViews.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

constexpr int welcomeMargin = 24;
constexpr int welcomeSpacing = 16;
constexpr int welcomeHeaderSpacing = 14;
constexpr int welcomeIconSize = 64;

namespace WelcomeValues = WelcomeSheetValues;
using FirstRunText::Style;

// Keeps the coordinator and the queue by reference, so they must outlive the sheet.
class WelcomeSheetView final : public QWidget {
public:
    WelcomeSheetView(const SheetContext& context, QWidget* parent)
        : QWidget(parent), firstRun_(context.environment.area<FirstRunCoordinator>()), queue_(context.queue) {
        setObjectName(QStringLiteral("welcomeSheet"));
        setFixedWidth(WelcomeValues::width);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(welcomeMargin, welcomeMargin, welcomeMargin, welcomeMargin);
        column->setSpacing(welcomeSpacing);

        auto* header = new QHBoxLayout();
        header->setSpacing(welcomeHeaderSpacing);
        auto* icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("welcomeIcon"));
        icon->setFixedSize(welcomeIconSize, welcomeIconSize);
        // The test compares where the program runs with where its resources lie. Its result alone
        // is not enough: the icon must also exist, or the drawn symbol takes its place.
        const bool installed =
            WelcomeValues::showsApplicationIcon(Relaunch::runningProgram(), ResourceFolder::location());
        const QIcon application = QApplication::windowIcon();
        if (installed && !application.isNull()) {
            // Both branches record in this property which picture was chosen, since the pixmap
            // itself does not tell.
            icon->setProperty("symbol", QStringLiteral("application"));
            icon->setPixmap(application.pixmap(welcomeIconSize, welcomeIconSize));
        } else {
            // Starts from the palette's text colour and makes it 55 percent opaque, so the symbol
            // is dimmer than the title yet still follows a light or dark theme.
            QColor secondary = palette().color(QPalette::WindowText);
            secondary.setAlphaF(0.55f);
            icon->setProperty("symbol", qs(WelcomeValues::fallbackSymbol));
            icon->setPixmap(SymbolIcons::pixmap(WelcomeValues::fallbackSymbol, secondary, welcomeIconSize));
        }
        header->addWidget(icon, 0, Qt::AlignVCenter);
        // The title has to be a QLabel, as wrapping and font are set on it directly. It takes the
        // stretch in the header, so a long title wraps beside the icon.
        auto* title = qobject_cast<QLabel*>(makeSheetTitle(std::string(Welcome::title), this));
        title->setWordWrap(true);
        title->setFont(FirstRunText::font(font(), Style::title2, FirstRunText::Weight::semibold));
        header->addWidget(title, 1, Qt::AlignVCenter);
        column->addLayout(header);

        column->addWidget(FirstRunText::label(qs(Welcome::message), Style::body, this));
        // The number of sounds is read once, here, and the line is not updated while the sheet is
        // open.
        auto* demoLine = FirstRunText::label(qs(WelcomeValues::demoLine(firstRun_.demoMachinery().soundCount())),
                                             Style::callout, this, true);
        demoLine->setObjectName(QStringLiteral("welcomeDemoLine"));
        column->addWidget(demoLine);

        column->addSpacing(4);
        auto* buttons = new QHBoxLayout();
        auto* notNow = FirstRunText::button(qs(WelcomeValues::notNow), "welcomeNotNow", this);
        // The only button kept as a member, because it is the only one render() touches.
        tryDemo_ = FirstRunText::button(qs(WelcomeValues::tryDemo), "welcomeTryDemo", this);
        tryDemo_->setToolTip(qs(Welcome::removalHelp));
        // The last argument makes this the default, so Return chooses a folder. The other two do
        // not take Return even when focused.
        auto* chooseFolder = FirstRunText::button(qs(WelcomeValues::chooseFolder), "welcomeChooseFolder", this, true);
        buttons->addWidget(notNow);
        buttons->addStretch(1);
        buttons->addWidget(tryDemo_);
        buttons->addWidget(chooseFolder);
        column->addLayout(buttons);

        // Escape is the dialog's own dismissal, which closes with no choice too.
        connect(notNow, &QPushButton::clicked, this, [this] { firstRun_.closeWelcome(std::nullopt); });
        // This and the next handler pass the choice on with the closing, in a single call, so
        // there is no moment when the sheet is closed with the choice still unknown.
        connect(tryDemo_, &QPushButton::clicked, this,
                [this] { firstRun_.closeWelcome(Onboarding::Choice::tryDemo); });
        connect(chooseFolder, &QPushButton::clicked, this,
                [this] { firstRun_.closeWelcome(Onboarding::Choice::chooseFolder); });
        // Puts focus on the default button, so Space and Return do the same.
        chooseFolder->setFocus();
        // Comes last because render() uses tryDemo_ without a null check.
        render();
    }

    // The callback captures this and must not fire once the view is being torn down.
    ~WelcomeSheetView() override { observation_.cancel(); }

private:
    // Runs once at construction and again, through the queue, when the demo setup it read changes.
    // Each run replaces the observation of the one before.
    void render() {
        bool enabled = true;
        observation_ = Observation::track(
            [&] { enabled = WelcomeValues::demoEnabled(firstRun_.onboarding().demoSetup()); }, [this] { render(); },
            queue_);
        // The button stays visible when disabled, so the row of buttons does not shift.
        tryDemo_->setEnabled(enabled);
    }

    FirstRunCoordinator& firstRun_;
    MainQueue& queue_;
    QPushButton* tryDemo_ = nullptr;
    Observation observation_;
};

}  // namespace

// The parent takes ownership of the sheet; the context is used only while it is being built.
QWidget* makeWelcomeSheet(const SheetContext& context, QWidget* parent) {
    return new WelcomeSheetView(context, parent);
}

}  // namespace velk
