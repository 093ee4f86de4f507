/*
 * Keeps the bar in step with the model by passing one value along: render() reads the window
 * coordinator's inputs under observation, turns them into a StatusBarContent, and apply() writes
 * that into widgets that build() created once. The last content stays in shown, and both the
 * activity button and text() answer from it, not from the live model. Clicks go the other way,
 * straight to a coordinator, and touch no label themselves; the bar changes when the inputs it
 * observes do.
 */
#include "VelkStudio/Views/StatusBarView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Window/MainWindowValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Joins/JoinCoordinator.hpp"
#include "VelkStudio/Coordination/Splits/SplitState.hpp"
#include "VelkStudio/Views/ElidedLabel.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Coordination/Splits/SplitCoordinator.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoins.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Coordination/Window/WindowCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"

namespace velk {

namespace {

// The bar's material: the window colour, a little translucent.
class BarSurface final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The hairline along the top edge comes after the fill, which would otherwise cover it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor fill = palette().color(QPalette::Window);
        fill.setAlphaF(0.92);
        painter.fillRect(rect(), fill);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(rect().topLeft(), rect().topRight());
    }
};

// Qt 6.4 cannot ask a font for tabular figures; the desktop's sans fonts
// (DejaVu, Cantarell, Noto) draw digits of one width already.
QFont digits(QFont font) { return font; }

}  // namespace

// The raw pointers own nothing: each widget is a child of bar, and bar is a child of the parent
// given to build(). They are null until build() has run.
struct StatusBarView::Impl {
    AppModel& model;
    MainQueue& queue;
    BarSurface* bar = nullptr;
    QProgressBar* spinner = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* activityButton = nullptr;
    // Each text keeps to one line and shortens with an ellipsis where the
    // bar is short of room; its tooltip shows it whole.
    ElidedLabel* text = nullptr;
    ElidedLabel* secondary = nullptr;
    ElidedLabel* failed = nullptr;
    ElidedLabel* message = nullptr;
    QLabel* patternIcon = nullptr;
    QLabel* pattern = nullptr;
    QLabel* demoNotAdded = nullptr;
    QPushButton* tryAgain = nullptr;
    ElidedLabel* selection = nullptr;
    QPushButton* undo = nullptr;
    QToolButton* loop = nullptr;
    // The content last applied. runAction() and text() read it, so both match what the bar
    // displays.
    StatusBarContent shown;
    // The tracking now in force; each render() replaces it with a new one.
    Observation observation;

    Impl(AppModel& model, MainQueue& queue) : model(model), queue(queue) {}

    // Creates the widgets, lays them out, connects them and renders, in that order. render() has
    // to come last because apply() writes through the pointers set here.
    void build(QWidget* parent) {
        bar = new BarSurface(parent);
        bar->setObjectName(QStringLiteral("statusBar"));
        bar->setFixedHeight(static_cast<int>(StatusBarContent::height));
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(12, 0, 12, 0);
        row->setSpacing(10);
        // Takes the font down to nine tenths, so 10 points become 9, and fixes the size policy so
        // that the row neither stretches nor squeezes the widget.
        const auto small = [](QWidget* widget) {
            QFont font = widget->font();
            font.setPointSizeF(font.pointSizeF() * 0.9);
            widget->setFont(font);
            widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        };
        spinner = new QProgressBar(bar);
        // An empty range puts a QProgressBar in its busy state: it moves without showing a value.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(16, 12);
        progress = new QProgressBar(bar);
        // Thousandths, to match apply(), which multiplies barValue by 1000: 0.25 is set as 250.
        progress->setRange(0, 1000);
        progress->setTextVisible(false);
        progress->setFixedHeight(8);
        activityButton = new QPushButton(bar);
        small(activityButton);
        text = new ElidedLabel(bar);
        text->setFont(digits(text->font()));
        secondary = new ElidedLabel(bar);
        secondary->setForegroundRole(QPalette::PlaceholderText);
        secondary->setMaximumWidth(150);
        secondary->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        failed = new ElidedLabel(bar);
        failed->setForegroundRole(QPalette::PlaceholderText);
        // Messages name files and folders: plain text, never markup. A long
        // one takes what room the bar has left.
        message = new ElidedLabel(bar);
        message->setForegroundRole(QPalette::PlaceholderText);
        small(message);
        // Must follow small(), which has just set a Fixed policy. Ignored drops the width hint, so
        // a long file name cannot push the other widgets aside.
        message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        patternIcon = new QLabel(bar);
        pattern = new QLabel(qs(StatusBarContent::patternNotSaved), bar);
        // The same orange as the icon's tint in apply(), written there as 0xf0, 0x89, 0x1a; change
        // the two together.
        pattern->setStyleSheet(QStringLiteral("color: #f0891a"));
        demoNotAdded = new QLabel(qs(StatusBarContent::demoNotAdded), bar);
        demoNotAdded->setForegroundRole(QPalette::PlaceholderText);
        tryAgain = new QPushButton(qs(StatusBarContent::tryAgain), bar);
        small(tryAgain);
        selection = new ElidedLabel(bar);
        selection->setFont(digits(selection->font()));
        selection->setForegroundRole(QPalette::PlaceholderText);
        undo = new QPushButton(bar);
        undo->setFlat(true);
        small(undo);
        loop = new QToolButton(bar);
        loop->setCheckable(true);
        loop->setAutoRaise(true);
        loop->setAccessibleName(qs(StatusBarContent::loopTitle));
        // The order here is the order along the bar. apply() hides the widgets that have nothing
        // to show, and a hidden widget takes no room in a box layout, so the rest close up.
        for (QWidget* widget : std::initializer_list<QWidget*>{spinner, progress, activityButton, text, secondary, failed,
                                                               message, patternIcon, pattern, demoNotAdded, tryAgain, selection}) {
            row->addWidget(widget);
        }
        // Pushes undo and loop to the far end. While the message is visible the two share the
        // spare width about eight to one: of 90 spare pixels it gets some 80 and this gap 10.
        row->addStretch(1);
        // The message takes the room the bar has, its own size hint aside.
        row->setStretchFactor(message, 8);
        row->addWidget(undo);
        row->addWidget(loop);

        QObject::connect(activityButton, &QPushButton::clicked, bar, [this] { runAction(); });
        QObject::connect(tryAgain, &QPushButton::clicked, bar,
                         [this] { area<WindowCoordinator>(this->model).retryDemo(); });
        QObject::connect(undo, &QPushButton::clicked, bar,
                         [this] { area<UndoCoordinator>(this->model).undoLastEdit(); });
        // Listens to clicked and not to toggled: setChecked() in apply() emits toggled as well, so
        // showing the model's state would write it back to the model.
        QObject::connect(loop, &QToolButton::clicked, bar, [this](bool on) {
            area<PlaybackCoordinator>(this->model).setPlaybackMode(on ? PlaybackMode::loop : PlaybackMode::oneShot);
        });
        render();
    }

    // Acts on the content last applied, so the button does what its title says even if the model
    // has moved on. For none there is nothing to do, and apply() hides the button.
    void runAction() {
        switch (shown.action) {
        case StatusBarContent::Action::none: break;
        case StatusBarContent::Action::cancelJoin: area<JoinCoordinator>(model).cancel(); break;
        case StatusBarContent::Action::cancelSplit: area<SplitCoordinator>(model).state().cancelSplitTask(); break;
        case StatusBarContent::Action::cancelDemo: area<FirstRunCoordinator>(model).cancelDemo(); break;
        case StatusBarContent::Action::stopIndexing: area<IndexingCoordinator>(model).cancelIndexing(); break;
        }
    }

    // Only the read of the inputs runs inside track(), so only values read there bring on another
    // render; what apply() touches is not observed. The second callable starts the next round,
    // which sets up its own tracking.
    void render() {
        StatusBarInputs inputs;
        observation = Observation::track([&] { inputs = area<WindowCoordinator>(model).statusBarInputs(); },
                                         [this] { render(); }, queue);
        apply(statusBarContent(inputs));
    }

    // Sets the visibility of each changing part on every call, so nothing from an earlier content
    // stays on view. A hidden widget may keep an old value, which is replaced before it is shown
    // again.
    void apply(const StatusBarContent& content) {
        shown = content;
        using I = StatusBarContent::Indicator;
        // One indicator value drives both widgets, so they are never visible together, and any
        // other value hides both.
        spinner->setVisible(content.indicator == I::spinner);
        progress->setVisible(content.indicator == I::bar);
        if (content.indicator == I::bar) {
            progress->setFixedWidth(static_cast<int>(content.barWidth));
            progress->setValue(static_cast<int>(content.barValue * 1000));
        }
        activityButton->setVisible(content.action != StatusBarContent::Action::none);
        activityButton->setText(QString::fromStdString(content.buttonTitle));
        // Hides a label whose text is empty, so that its gap in the row closes too, and hands over
        // both forms: the line made by statusLine() and the unaltered text.
        const auto show = [](ElidedLabel* label, const std::string& whole) {
            label->setVisible(!whole.empty());
            label->setTexts(qs(statusLine(whole)), qs(whole));
        };
        show(text, content.text);
        // Reverses the hiding that show() does for an empty string: the main text keeps its place
        // in the row.
        text->setVisible(true);
        show(secondary, content.secondaryText);
        show(failed, content.failedText);
        show(message, content.messageText);
        const bool problem = content.patternProblem.has_value();
        patternIcon->setVisible(problem);
        pattern->setVisible(problem);
        // The optional may be dereferenced only in here. Without a problem both labels are hidden,
        // so their old tooltips do not matter.
        if (problem) {
            patternIcon->setPixmap(SymbolIcons::pixmap("exclamationmark.triangle", QColor(0xf0, 0x89, 0x1a), 14));
            pattern->setToolTip(QString::fromStdString(*content.patternProblem));
            patternIcon->setToolTip(pattern->toolTip());
        }
        demoNotAdded->setVisible(content.demoRetry);
        tryAgain->setVisible(content.demoRetry);
        show(selection, content.selectionText);
        undo->setVisible(content.undoTitle.has_value());
        // The fallback only spares a read of an empty optional; the button is hidden in that case.
        undo->setText(QString::fromStdString(content.undoTitle.value_or("")));
        loop->setChecked(content.loopOn);
        // The colour shows the loop state along with the checked flag. SymbolIcons caches by tint,
        // so switching back and forth reuses pixmaps already drawn.
        const QColor tint = content.loopOn ? bar->palette().color(QPalette::Highlight)
                                           : bar->palette().color(QPalette::PlaceholderText);
        loop->setIcon(SymbolIcons::icon("repeat", tint, 16));
        loop->setToolTip(QString::fromStdString(content.loopTooltip));
    }
};

StatusBarView::StatusBarView(AppModel& model, MainQueue& queue, QWidget* parent)
    : impl_(std::make_unique<Impl>(model, queue)) {
    impl_->build(parent);
}

// Defined here, where Impl is complete; the header only declares it, and unique_ptr could not
// delete it there.
StatusBarView::~StatusBarView() = default;

QWidget* StatusBarView::widget() const { return impl_->bar; }

// Joins the non-empty parts with single spaces, in full and not as shortened on screen: "12
// samples" with the selection "2 selected" gives "12 samples 2 selected". The titles of the
// buttons are left out.
std::string StatusBarView::text() const {
    const auto& c = impl_->shown;
    std::string result = c.text;
    for (const std::string& part : {c.secondaryText, c.failedText, c.messageText, c.selectionText}) {
        if (!part.empty()) result += " " + part;
    }
    if (c.patternProblem) result += " " + std::string(StatusBarContent::patternNotSaved);
    if (c.demoRetry) result += " " + std::string(StatusBarContent::demoNotAdded);
    return result;
}

}  // namespace velk
