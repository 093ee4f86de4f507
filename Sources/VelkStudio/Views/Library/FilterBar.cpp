/*
 * Draws the bar's controls from model state and sends what the user does back to the model.
 * Impl::render() copies the state inside a tracked observation and updates the widgets; a later
 * change posts one queued render. Filter changes go through Impl::edit() as functions from one
 * filter to the next, while recording, refinement and the model offer go to SearchCoordinator.
 * relayout() spreads the same widgets over one or two rows, after each render and on each resize.
 * The root widget owns the FilterBar, so the bar lives exactly as long as its widget tree.
 */
#include "VelkStudio/Views/Library/FilterBar.hpp"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <variant>

#include "VelkCore/Features/Library/List/Filtering/ExampleQuery.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/FilterBarValues.hpp"
#include "VelkStudio/Composition/Window/MenuValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"
#include "VelkStudio/Views/SecondsFieldWidget.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace velk {

namespace {

// Used twice in Chip: as the width the title is elided to and as the label's maximum width. The
// two must agree, or the label would cut off the ellipsis.
constexpr int chipTitleWidth = 130;
constexpr int popoverWidth = 320;
constexpr int meterWidth = 60;
constexpr int meterHeight = 6;

// A symbol in the text colour, or in `tint`; the recording's dot is red.
QIcon barIcon(std::string_view symbol, QColor tint = QColor()) {
    // A default QColor is invalid and stands for no tint, so render() can pass QColor() to get the
    // text colour back. The palette is read at the call: an icon made once keeps the colour of
    // that moment.
    if (!tint.isValid()) {
        tint = symbol == "record.circle.fill" ? QColor(Qt::red) : QApplication::palette().color(QPalette::WindowText);
    }
    return SymbolIcons::icon(symbol, tint);
}

// The "quaternary" fill of chips and the meter: the text colour, faint.
QColor quaternary(const QWidget* widget) {
    QColor colour = widget->palette().color(QPalette::WindowText);
    colour.setAlphaF(0.1f);
    return colour;
}

// Opens its own painter, so call it from the widget's paintEvent with no other painter active on
// that widget. Meter calls it twice in a row, which works because each painter ends before the
// next begins. The radius is half the height: the 6-pixel meter gets ends of radius 3.
void paintCapsule(QWidget* widget, const QColor& colour, QRectF rect) {
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const qreal radius = rect.height() / 2;
    painter.drawRoundedRect(rect, radius, radius);
}

QToolButton* iconButton(std::string_view symbol, const QString& title, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(barIcon(symbol));
    // The text is set although only the icon shows: relayout() later switches the shuffle button
    // to icon and text, and FilterBar::shown() reports buttons by their text.
    button->setText(title);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    button->setAccessibleName(title);
    return button;
}

// An icon beside a title, as the filter buttons and menus show it.
void setFilterLabel(QAbstractButton* button, std::string_view symbol, const std::string& title) {
    button->setIcon(barIcon(symbol));
    button->setIconSize(QSize(13, 13));
    button->setText(QString::fromStdString(title));
}

// Empties a layout; its widgets stay with their parent.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) delete item;
}

// A popover's column: a margin all round and a bold heading first.
QVBoxLayout* headedColumn(QWidget* owner, const QString& title, int margin, int spacing) {
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(spacing);
    auto* heading = new QLabel(title, owner);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    return column;
}

// One removable chip: the title on a faint capsule and a close button.
class Chip final : public QWidget {
public:
    Chip(const ActiveFilter& filter, std::function<void()> remove, QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 2, 8, 2);
        row->setSpacing(4);
        const QString title = QString::fromStdString(filter.title);
        auto* label = new QLabel(this);
        // The title is cut by the label's own font metrics; the tooltips and the accessible name
        // keep it whole.
        label->setText(label->fontMetrics().elidedText(title, Qt::ElideRight, chipTitleWidth));
        label->setMaximumWidth(chipTitleWidth);
        label->setToolTip(title);
        row->addWidget(label);
        const QString removeLabel = QString::fromStdString(FilterBarTexts::removeChipLabel(filter.title));
        auto* close = iconButton("xmark", removeLabel, this);
        close->setIconSize(QSize(9, 9));
        close->setToolTip(removeLabel);
        // The callback edits the filter, and the bar is redrawn from the queue later, so this chip
        // is not replaced while its own click is still being handled.
        QObject::connect(close, &QToolButton::clicked, this, [remove = std::move(remove)] { remove(); });
        row->addWidget(close);
        setToolTip(title);
        setAccessibleName(title);
    }

protected:
    void paintEvent(QPaintEvent*) override { paintCapsule(this, quaternary(this), QRectF(rect())); }
};

// The recording's level: a faint capsule with a red one over it.
class Meter final : public QWidget {
public:
    explicit Meter(QWidget* parent) : QWidget(parent) { setFixedSize(meterWidth, meterHeight); }
    void setLevel(double level) {
        // render() sets the level on every draw, so an unchanged level must not cause a repaint.
        if (level == level_) return;
        level_ = level;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        paintCapsule(this, quaternary(this), QRectF(rect()));
        // The fill is worked out from the widget's width at paint time, so setLevel() stores only
        // the level. A fill of zero leaves just the faint capsule.
        const double fill = meterFill(level_, width());
        if (fill > 0) paintCapsule(this, QColor(Qt::red), QRectF(0, 0, fill, height()));
    }

private:
    double level_ = 0;
};

// The red capsule that stands in for the microphone button while recording.
class RecordCapsule final : public QWidget {
public:
    // Children of the capsule, left open so that buildRows() can connect the two buttons and
    // render() can set the level and the time.
    Meter* meter;
    QLabel* time;
    QPushButton* findSimilar;
    QToolButton* discard;

    explicit RecordCapsule(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 2, 8, 2);
        row->setSpacing(6);
        auto* dot = new QLabel(this);
        dot->setPixmap(barIcon("record.circle.fill").pixmap(14, 14));
        dot->setAccessibleName(QString());
        row->addWidget(dot);
        meter = new Meter(this);
        row->addWidget(meter);
        time = secondaryLabel(QString(), this);
        // Fixed-width digits in a label of fixed width keep the capsule the same size while the
        // time counts up. Otherwise the measured row width would move with each new time and could
        // switch the layout.
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(time->font().pointSizeF());
        time->setFont(mono);
        time->setFixedWidth(48);
        row->addWidget(time);
        findSimilar = new QPushButton(QStringLiteral("Find Similar"), this);
        row->addWidget(findSimilar);
        discard = iconButton("xmark.circle.fill", QStringLiteral("Discard Recording"), this);
        discard->setToolTip(QStringLiteral("Throw the recording away"));
        row->addWidget(discard);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QColor red(Qt::red);
        red.setAlphaF(0.15f);
        paintCapsule(this, red, QRectF(rect()));
    }
};

// A strip with a tinted background.
class TintedStrip final : public QWidget {
public:
    using QWidget::QWidget;
    // Invalid until buildExample() sets it; an invalid tint paints nothing.
    QColor tint;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!tint.isValid()) return;
        QPainter painter(this);
        painter.fillRect(rect(), tint);
    }
};

}  // namespace

namespace {

// The bar's own widget, which owns the bar: the bar (and the observation
// that draws it) goes before the widgets it points at.
class FilterBarRoot final : public QWidget {
public:
    using QWidget::QWidget;
    std::unique_ptr<FilterBar> bar;
    // Runs before QWidget's destructor deletes the child widgets. FilterBar's destructor cancels
    // the observation here, while the widgets it draws on still exist.
    ~FilterBarRoot() override { bar.reset(); }
};

}  // namespace

// Holds the bar's widgets and the last drawn state. The raw widget pointers belong to the Qt tree
// under root and are never deleted through these fields; the two SecondsFieldWidget objects are
// owned here. The build methods must all have run before render(), which uses the pointers without
// checking them.
struct FilterBar::Impl {
    AppModel& model;
    MainQueue& queue;
    // Only its lifetime matters; the value is never read. Posted and tracked callbacks hold a weak
    // pointer to it, and ~FilterBar() resets it, so a callback that runs later finds it expired
    // and does not touch this Impl.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    Observation observation;
    // True from the first change until the queued render starts, so that many changes share one
    // draw.
    bool renderQueued = false;
    // Seeded once for each bar; each click on Shuffle draws the next seed from this generator.
    std::mt19937_64 seeds{std::random_device{}()};

    // Turns null when the widget is deleted, which render() checks before drawing.
    QPointer<QWidget> root;
    QWidget* row1Widget = nullptr;
    QWidget* row2Widget = nullptr;
    QHBoxLayout* row1 = nullptr;
    QHBoxLayout* row2 = nullptr;
    QToolButton* mic = nullptr;
    RecordCapsule* capsule = nullptr;
    QToolButton* filters = nullptr;
    QWidget* chipsGroup = nullptr;
    QHBoxLayout* chipsLayout = nullptr;
    // The chips as last drawn. showChips() compares against them to avoid a rebuild, relayout()
    // asks whether there are any, and shown() reads their titles, so they must change together
    // with chipWidgets.
    std::vector<ActiveFilter> chips;
    std::vector<QPointer<QWidget>> chipWidgets;
    QToolButton* clearAll = nullptr;
    QWidget* shuffleGroup = nullptr;
    QToolButton* shuffle = nullptr;
    QToolButton* backToSorted = nullptr;
    // The layout last applied, valid once laidOut is true. The flag makes the first relayout()
    // place the widgets even if the wanted layout equals this default value.
    FilterBarLayout layout{};
    bool laidOut = false;

    // The listening-model offer.
    QWidget* offer = nullptr;
    QLabel* offerText = nullptr;
    // The strip of a search by example.
    TintedStrip* example = nullptr;
    QLabel* exampleTitle = nullptr;
    QWidget* refinement = nullptr;
    QLineEdit* words = nullptr;
    QToolButton* addWord = nullptr;
    QProgressBar* refining = nullptr;

    // The filters popover.
    AnchoredPopover* filtersPopover = nullptr;
    // Filled by addRow() in buildFiltersPopover(). renderPopovers() shows or hides both widgets of
    // a pair together.
    std::map<FilterRow, std::pair<QWidget*, QWidget*>> rows;  // label, control
    QComboBox* type = nullptr;
    QPushButton* tempoButton = nullptr;
    QToolButton* keyButton = nullptr;
    QToolButton* categoryButton = nullptr;
    QToolButton* moodButton = nullptr;
    std::unique_ptr<SecondsFieldWidget> lengthMin, lengthMax;
    QPushButton* popoverClearAll = nullptr;
    // The tempo popover.
    AnchoredPopover* tempoPopover = nullptr;
    QLineEdit* tempoMin = nullptr;
    QLineEdit* tempoMax = nullptr;

    Impl(AppModel& m, MainQueue& q) : model(m), queue(q) {}

    LibraryState& state() { return area<LibraryState>(model); }
    // Each change takes a filter and returns the next one. Callers capture only what the user
    // chose, not a filter copied at an earlier draw, so an edit does not bring back old values of
    // the other fields.
    void edit(const FilterEdits::Edit& change) { FilterEdits::apply(state(), change); }

    void build(QWidget* parent);
    void buildRows();
    void buildOffer(QVBoxLayout* stack);
    void buildExample(QVBoxLayout* stack);
    void buildFiltersPopover();
    void buildTempoPopover();
    void fillKeyMenu(QMenu* menu);
    void fillCategoryMenu(QMenu* menu);
    void fillMoodMenu(QMenu* menu);
    void fillWordMenu(QMenu* menu);

    void render();
    void scheduleRender();
    void showChips(const DescriptorFilter& filter);
    void renderPopovers(const DescriptorFilter& filter);
    int singleRowWidth();
    void relayout();
};

// The rows come first, since buildRows() parents its controls to row1Widget. Both popovers must
// exist before the first render(), which asks each whether it is visible. The offer and the
// example strip are added to the stack in the order they appear under the rows.
void FilterBar::Impl::build(QWidget* parent) {
    root = new FilterBarRoot(parent);
    root->setObjectName(QStringLiteral("filterBar"));
    root->setAutoFillBackground(true);
    auto* stack = new QVBoxLayout(root);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* rowsWidget = new QWidget(root);
    auto* rowsLayout = new QVBoxLayout(rowsWidget);
    rowsLayout->setContentsMargins(12, 8, 12, 8);
    rowsLayout->setSpacing(8);
    row1Widget = new QWidget(rowsWidget);
    row1 = new QHBoxLayout(row1Widget);
    row1->setContentsMargins(0, 0, 0, 0);
    row1->setSpacing(10);
    row2Widget = new QWidget(rowsWidget);
    row2 = new QHBoxLayout(row2Widget);
    row2->setContentsMargins(0, 0, 0, 0);
    row2->setSpacing(10);
    // The rows never hold the window wide: a narrow one gets two rows instead.
    row1Widget->setMinimumWidth(1);
    row2Widget->setMinimumWidth(1);
    rowsLayout->addWidget(row1Widget);
    rowsLayout->addWidget(row2Widget);
    stack->addWidget(rowsWidget);
    buildRows();
    buildOffer(stack);
    buildExample(stack);
    buildFiltersPopover();
    buildTempoPopover();
}

void FilterBar::Impl::buildRows() {
    // The controls start as children of the first row but in no row layout; relayout() places
    // them. When it adds the chips to the second row, Qt moves them to that row's widget.
    QWidget* owner = row1Widget;
    mic = iconButton("mic", QStringLiteral("Find Sounds Using the Microphone"), owner);
    mic->setToolTip(QStringLiteral("Make a sound into the microphone (up to 10 seconds) and find library sounds like it"));
    QObject::connect(mic, &QToolButton::clicked, mic, [this] {
        // The phase is read at the click, not remembered from the last draw, so a click made while
        // a render is still queued acts on the current phase.
        if (area<SearchCoordinator>(model).recording().isRecording()) {
            area<SearchCoordinator>(model).finishRecording();
        } else {
            area<SearchCoordinator>(model).startRecording();
        }
    });
    capsule = new RecordCapsule(owner);
    QObject::connect(capsule->findSimilar, &QPushButton::clicked, capsule,
                     [this] { area<SearchCoordinator>(model).finishRecording(); });
    QObject::connect(capsule->discard, &QToolButton::clicked, capsule,
                     [this] { area<SearchCoordinator>(model).cancelRecording(); });

    filters = new QToolButton(owner);
    filters->setAutoRaise(true);
    filters->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setFilterLabel(filters, "line.3.horizontal.decrease", std::string(FilterBarTexts::filtersTitle));
    filters->setToolTip(qs(FilterBarTexts::filtersHelp));
    QObject::connect(filters, &QToolButton::clicked, filters, [this] {
        // The button opens and closes the popover. Its contents are refreshed before it opens
        // because render() leaves closed popovers alone, so they may show an older filter.
        if (filtersPopover->isVisible()) {
            filtersPopover->hide();
        } else {
            renderPopovers(state().descriptorFilterValue());
            filtersPopover->showBelow(filters);
        }
    });

    chipsGroup = new QWidget(owner);
    chipsLayout = new QHBoxLayout(chipsGroup);
    chipsLayout->setContentsMargins(0, 0, 0, 0);
    chipsLayout->setSpacing(10);
    clearAll = new QToolButton(chipsGroup);
    clearAll->setAutoRaise(true);
    clearAll->setToolButtonStyle(Qt::ToolButtonTextOnly);
    clearAll->setText(qs(FilterBarTexts::clearAllTitle));
    clearAll->setToolTip(qs(FilterBarTexts::clearAllHelp));
    QObject::connect(clearAll, &QToolButton::clicked, clearAll, [this] { edit(FilterEdits::clearAll); });
    // Stays the last item of this layout: showChips() inserts the chips at positions counted from
    // 0, in front of it.
    chipsLayout->addWidget(clearAll);

    shuffleGroup = new QWidget(owner);
    auto* shuffleRow = new QHBoxLayout(shuffleGroup);
    shuffleRow->setContentsMargins(0, 0, 0, 0);
    shuffleRow->setSpacing(2);
    shuffle = iconButton("shuffle", QStringLiteral("Shuffle"), shuffleGroup);
    shuffle->setToolTip(QString::fromStdString(shuffleHelp()));
    QObject::connect(shuffle, &QToolButton::clicked, shuffle, [this] {
        // Asked again at the click, since the button can still show the state of the last draw
        // when the library has already changed.
        if (area<SearchCoordinator>(model).canShuffle())
            area<SearchCoordinator>(model).shuffleWith(drawShuffleSeed(seeds));
    });
    backToSorted = iconButton("xmark.circle.fill", QStringLiteral("Back to Sorted Order"), shuffleGroup);
    backToSorted->setToolTip(QStringLiteral("Back to sorted order"));
    // No seed means sorted order. render() tracks the seed, so the change also brings the shuffle
    // button's look and this button up to date.
    QObject::connect(backToSorted, &QToolButton::clicked, backToSorted,
                     [this] { state().setShuffleSeed(std::nullopt); });
    shuffleRow->addWidget(shuffle);
    shuffleRow->addWidget(backToSorted);
}

void FilterBar::Impl::buildOffer(QVBoxLayout* stack) {
    offer = new QWidget(root);
    auto* row = new QHBoxLayout(offer);
    row->setContentsMargins(12, 0, 12, 8);
    row->setSpacing(10);
    auto* icon = new QLabel(offer);
    icon->setPixmap(barIcon("waveform.badge.magnifyingglass").pixmap(16, 16));
    row->addWidget(icon);
    offerText = secondaryLabel(QString(), offer);
    offerText->setWordWrap(true);
    // Room for at most three wrapped lines and 2 spare pixels: with a line spacing of 16 the text
    // may be 50 high. Longer text cannot push the bar further down.
    offerText->setMaximumHeight(offerText->fontMetrics().lineSpacing() * 3 + 2);
    row->addWidget(offerText, 1);
    auto* download = new QPushButton(QStringLiteral("Download"), offer);
    QObject::connect(download, &QPushButton::clicked, download,
                     [this] { area<SearchCoordinator>(model).downloadListeningModel(); });
    row->addWidget(download);
    auto* notNow = new QPushButton(QStringLiteral("Not Now"), offer);
    // Changes only the flag in the model; the strip disappears when the tracked change of that
    // flag draws the bar again.
    QObject::connect(notNow, &QPushButton::clicked, notNow,
                     [this] { area<SearchCoordinator>(model).setListeningModelOfferVisible(false); });
    row->addWidget(notNow);
    stack->addWidget(offer);
}

void FilterBar::Impl::buildExample(QVBoxLayout* stack) {
    example = new TintedStrip(root);
    // The highlight colour, made faint enough that the strip's text stays readable on it. It is
    // taken from the palette once, when the strip is built.
    QColor tint = example->palette().color(QPalette::Highlight);
    tint.setAlphaF(0.14f);
    example->tint = tint;
    auto* row = new QHBoxLayout(example);
    row->setContentsMargins(12, 5, 12, 5);
    row->setSpacing(8);
    auto* icon = new QLabel(example);
    icon->setPixmap(barIcon("magnifyingglass").pixmap(14, 14));
    row->addWidget(icon);
    exampleTitle = new QLabel(example);
    row->addWidget(exampleTitle);

    refinement = new QWidget(example);
    auto* controls = new QHBoxLayout(refinement);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    controls->addWidget(secondaryLabel(QStringLiteral("but"), refinement));
    words = new QLineEdit(refinement);
    words->setPlaceholderText(QStringLiteral("darker, no reverb, more punch\u2026"));
    words->setMinimumWidth(160);
    words->setMaximumWidth(320);
    words->setToolTip(QStringLiteral("Describe differences, separated by commas (use \u201cno\u201d or \u201cless\u201d to exclude)."));
    // textEdited fires for typing but not for setText(), so the text render() writes into the
    // field is not sent back to the model as an edit.
    QObject::connect(words, &QLineEdit::textEdited, words, [this](const QString& text) {
        area<SearchCoordinator>(model).setRefinementText(text.toStdString());
    });
    controls->addWidget(words, 1);
    addWord = iconButton("plus.circle", QStringLiteral("Add Word"), refinement);
    addWord->setToolTip(QStringLiteral("Add a ready-made word for more or less of something"));
    addWord->setPopupMode(QToolButton::InstantPopup);
    auto* wordMenu = new QMenu(addWord);
    // Filled anew at each opening, because whether Clear Words is enabled depends on the
    // refinement text at that time.
    QObject::connect(wordMenu, &QMenu::aboutToShow, wordMenu, [this, wordMenu] { fillWordMenu(wordMenu); });
    addWord->setMenu(wordMenu);
    controls->addWidget(addWord);
    refining = new QProgressBar(refinement);
    // A range from 0 to 0 makes Qt show a busy bar without a percentage; how far the search has
    // come is not known here.
    refining->setRange(0, 0);
    refining->setMaximumSize(48, 10);
    refining->setTextVisible(false);
    controls->addWidget(refining);
    row->addWidget(refinement);
    row->addStretch(1);
    auto* back = new QPushButton(QStringLiteral("Back to Library"), example);
    back->setToolTip(QStringLiteral("Back to the whole library"));
    QObject::connect(back, &QPushButton::clicked, back, [this] { area<SearchCoordinator>(model).backToLibrary(); });
    row->addWidget(back);
    stack->addWidget(example);
}

// Builds one grid row for each filter plus a Clear All button. The rows are all created here and
// later shown or hidden by renderPopovers(), since which of them apply depends on the view mode
// and the library's counts. Values are not set here; each opening refreshes them first.
void FilterBar::Impl::buildFiltersPopover() {
    filtersPopover = new AnchoredPopover(root);
    filtersPopover->setObjectName(QStringLiteral("filtersPopover"));
    filtersPopover->setFixedWidth(popoverWidth);
    auto* column = headedColumn(filtersPopover, QStringLiteral("Filters"), 16, 12);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    int line = 0;
    const auto addRow = [&](FilterRow row, QWidget* control) {
        // The qualified name is needed: the new local variable of the same name is already in
        // scope in its own initialiser and would hide the function.
        auto* label = secondaryLabel(qs(velk::label(row)), filtersPopover);
        grid->addWidget(label, line, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(control, line, 1, Qt::AlignLeft | Qt::AlignVCenter);
        rows[row] = {label, control};
        ++line;
    };

    type = new QComboBox(filtersPopover);
    type->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The items keep the order of allKinds, so an item's index is also the index of its kind. The
    // handler below and renderPopovers() both rely on that.
    for (const auto kind : DescriptorFilter::allKinds) type->addItem(QString::fromStdString(title(kind)));
    type->setToolTip(qs(FilterBarTexts::typeHelp));
    type->setAccessibleName(QStringLiteral("Type"));
    // activated fires only when the user picks an item, so renderPopovers() can set the current
    // index without causing an edit. The range check guards the array access, as Qt uses -1 for no
    // item.
    QObject::connect(type, qOverload<int>(&QComboBox::activated), type, [this](int index) {
        if (index < 0 || index >= static_cast<int>(std::size(DescriptorFilter::allKinds))) return;
        const auto kind = DescriptorFilter::allKinds[index];
        edit([kind](DescriptorFilter filter) { return FilterEdits::chooseKind(std::move(filter), kind); });
    });
    addRow(FilterRow::type, type);

    tempoButton = new QPushButton(filtersPopover);
    QObject::connect(tempoButton, &QPushButton::clicked, tempoButton, [this] {
        if (tempoPopover->isVisible()) {
            tempoPopover->hide();
        } else {
            renderPopovers(state().descriptorFilterValue());
            tempoPopover->showBelow(tempoButton);
        }
    });
    addRow(FilterRow::tempo, tempoButton);

    // Makes a button whose menu is emptied and filled by the given member function just before it
    // opens. Counts and check marks are therefore read at that moment, and render() only has to
    // keep the button's title up to date. The button is stored through the reference and also
    // returned, so that addRow() can take it directly.
    const auto menuButton = [&](QToolButton*& button, void (Impl::*fill)(QMenu*)) {
        button = new QToolButton(filtersPopover);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(button);
        QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu, fill] { (this->*fill)(menu); });
        button->setMenu(menu);
        return button;
    };
    addRow(FilterRow::key, menuButton(keyButton, &Impl::fillKeyMenu));

    auto* length = new QWidget(filtersPopover);
    auto* lengthRow = new QHBoxLayout(length);
    lengthRow->setContentsMargins(0, 0, 0, 0);
    lengthRow->setSpacing(6);
    // The field gets a way to read the bound and a way to change it instead of a value. The model
    // stays the one place that holds the length, and refresh() in renderPopovers() makes the field
    // follow it. An empty optional travels through the edit like any other value.
    lengthMin = std::make_unique<SecondsFieldWidget>(
            [this] { return state().descriptorFilterValue().currentLengthMin(); },
            [this](std::optional<double> value) {
                edit([value](DescriptorFilter filter) { return FilterEdits::lengthMin(std::move(filter), value); });
            },
            "min", "Shortest length in seconds", length);
    lengthMax = std::make_unique<SecondsFieldWidget>(
            [this] { return state().descriptorFilterValue().currentLengthMax(); },
            [this](std::optional<double> value) {
                edit([value](DescriptorFilter filter) { return FilterEdits::lengthMax(std::move(filter), value); });
            },
            "max", "Longest length in seconds", length);
    lengthMin->widget()->setFixedWidth(56);
    lengthMax->widget()->setFixedWidth(56);
    lengthRow->addWidget(lengthMin->widget());
    lengthRow->addWidget(new QLabel(QStringLiteral("to"), length));
    lengthRow->addWidget(lengthMax->widget());
    lengthRow->addWidget(secondaryLabel(QStringLiteral("s"), length));
    length->setToolTip(qs(FilterBarTexts::lengthHelp));
    addRow(FilterRow::length, length);

    addRow(FilterRow::category, menuButton(categoryButton, &Impl::fillCategoryMenu));
    addRow(FilterRow::mood, menuButton(moodButton, &Impl::fillMoodMenu));
    column->addLayout(grid);

    auto* divider = new QFrame(filtersPopover);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);
    auto* bottom = new QHBoxLayout();
    popoverClearAll = new QPushButton(qs(FilterBarTexts::clearAllTitle), filtersPopover);
    popoverClearAll->setToolTip(qs(FilterBarTexts::clearAllHelp));
    QObject::connect(popoverClearAll, &QPushButton::clicked, popoverClearAll, [this] { edit(FilterEdits::clearAll); });
    bottom->addWidget(popoverClearAll);
    bottom->addStretch(1);
    column->addLayout(bottom);
}

void FilterBar::Impl::buildTempoPopover() {
    tempoPopover = new AnchoredPopover(root);
    tempoPopover->setObjectName(QStringLiteral("tempoPopover"));
    auto* column = headedColumn(tempoPopover, QStringLiteral("Tempo range"), 14, 10);

    auto* fields = new QHBoxLayout();
    // Makes the field for one bound: lower true reads and edits the minimum, false the maximum.
    // Both share the same steps when an entry is finished.
    const auto field = [&](const char* title, bool lower) {
        auto* line = new QLineEdit(tempoPopover);
        line->setPlaceholderText(QString::fromUtf8(title));
        line->setAccessibleName(QString::fromUtf8(title));
        line->setFixedWidth(64);
        // editingFinished comes with Return and when the field loses focus, so the filter does not
        // change with every key. The committed value is worked out from the typed text together
        // with the bound in force.
        QObject::connect(line, &QLineEdit::editingFinished, line, [this, line, lower] {
            const DescriptorFilter& now = state().descriptorFilterValue();
            const auto current = lower ? now.currentBPMMin() : now.currentBPMMax();
            const auto value = TempoField::committed(line->text().toStdString(), current);
            edit([value, lower](DescriptorFilter filter) {
                return lower ? FilterEdits::tempoMin(std::move(filter), value)
                             : FilterEdits::tempoMax(std::move(filter), value);
            });
            // Written back here because renderPopovers() skips a field that has focus. After
            // Return the focus stays, and the field would otherwise keep the raw text instead of
            // the value that was stored.
            line->setText(QString::fromStdString(TempoField::text(value)));
        });
        fields->addWidget(line);
        return line;
    };
    tempoMin = field("min", true);
    fields->addWidget(new QLabel(QStringLiteral("to"), tempoPopover));
    tempoMax = field("max", false);
    fields->addWidget(secondaryLabel(QStringLiteral("BPM"), tempoPopover));
    fields->addStretch(1);
    column->addLayout(fields);

    auto* presets = new QHBoxLayout();
    presets->setSpacing(4);
    for (const auto& preset : tempoPresets) {
        auto* button = new QPushButton(QString::fromStdString(preset.title()), tempoPopover);
        // Both bounds change in one edit, so the filter never passes through a state with one new
        // and one old bound. The preset is copied into the handler, as the loop variable is only a
        // reference.
        QObject::connect(button, &QPushButton::clicked, button, [this, preset] {
            edit([preset](DescriptorFilter filter) {
                return FilterEdits::tempoRange(std::move(filter), preset.lower, preset.upper);
            });
        });
        presets->addWidget(button);
    }
    column->addLayout(presets);
    auto* caption = secondaryLabel(QStringLiteral("Matches samples with a tempo."), tempoPopover);
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption->setFont(small);
    column->addWidget(caption);
    auto* any = new QPushButton(QStringLiteral("Any tempo"), tempoPopover);
    QObject::connect(any, &QPushButton::clicked, any, [this] { edit(FilterEdits::anyTempo); });
    auto* anyRow = new QHBoxLayout();
    anyRow->addWidget(any);
    anyRow->addStretch(1);
    column->addLayout(anyRow);
}

namespace {

// Multi-choice menus (moods) make every named item checkable so a click reports its new state.
void fillMenu(QMenu* menu, const std::vector<FilterMenuItem>& items,
              const std::function<void(const FilterMenuItem&, bool)>& chosen, bool multiChoice = false) {
    // The menus are refilled at each opening; without this the items would pile up. Clearing also
    // deletes the old actions, and their connections go with them.
    menu->clear();
    for (const auto& item : items) {
        if (item.role == FilterMenuItem::Role::divider) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(item.title));
        // A checked item must be checkable to show its mark. In a multi-choice menu the unchecked
        // ones must be too: Qt flips a checkable action before it reports the click, so an
        // unchecked mood arrives as true and a checked one as false. Actions that are not
        // checkable report false, which the key and category handlers ignore.
        if (item.checked || (multiChoice && item.role != FilterMenuItem::Role::any)) {
            action->setCheckable(true);
            action->setChecked(item.checked);
        }
        // The item and the handler are copied, because the action outlives this call and the list
        // it was filled from.
        QObject::connect(action, &QAction::triggered, menu, [item, chosen](bool on) { chosen(item, on); });
    }
}

}  // namespace

// The entry for any key clears the choice; every other entry is chosen by its name, not by the
// title shown. The category and mood menus below follow the same split.
void FilterBar::Impl::fillKeyMenu(QMenu* menu) {
    fillMenu(menu, keyMenu(), [this](const FilterMenuItem& item, bool) {
        if (item.role == FilterMenuItem::Role::any) {
            edit(FilterEdits::anyKey);
        } else {
            edit([name = item.name](DescriptorFilter filter) { return FilterEdits::chooseKey(std::move(filter), name); });
        }
    });
}

void FilterBar::Impl::fillCategoryMenu(QMenu* menu) {
    // Read when the menu opens, so the entries follow the library as it is then, even if the bar
    // has not been drawn since.
    const auto& counts = area<LibraryDataCoordinator>(model).libraryView().categoryCounts;
    fillMenu(menu, categoryMenu(counts), [this](const FilterMenuItem& item, bool) {
        if (item.role == FilterMenuItem::Role::any) {
            edit(FilterEdits::anyCategory);
        } else {
            edit([name = item.name](DescriptorFilter filter) {
                return FilterEdits::chooseCategory(std::move(filter), name);
            });
        }
    });
}

void FilterBar::Impl::fillMoodMenu(QMenu* menu) {
    const auto items =
        moodMenu(area<LibraryDataCoordinator>(model).libraryView().moodCounts, state().descriptorFilterValue());
    // Unlike a key or a category, a mood is switched on or off by itself, so the handler passes on
    // the new check state. The last argument makes unchecked moods checkable, which that state
    // depends on.
    fillMenu(
        menu, items,
        [this](const FilterMenuItem& item, bool on) {
            if (item.role == FilterMenuItem::Role::any) {
                edit(FilterEdits::anyMood);
            } else {
                edit([name = item.name, on](DescriptorFilter filter) {
                    return FilterEdits::switchMood(std::move(filter), name, on);
                });
            }
        },
        true);
}

void FilterBar::Impl::fillWordMenu(QMenu* menu) {
    menu->clear();
    // The same words appear in both submenus. More passes false for negative and Less passes true,
    // so one word can be asked for or excluded.
    for (const bool negative : {false, true}) {
        QMenu* sub = menu->addMenu(negative ? QStringLiteral("Less") : QStringLiteral("More"));
        for (const auto& word : readyMadeWords()) {
            QAction* action = sub->addAction(QString::fromStdString(word));
            QObject::connect(action, &QAction::triggered, menu,
                             [this, word, negative] { area<SearchCoordinator>(model).addRefinement(word, negative); });
        }
    }
    menu->addSeparator();
    QAction* clear = menu->addAction(QStringLiteral("Clear Words"));
    // Decided anew at each opening: with no refinement text there is nothing to clear, and the
    // entry is greyed.
    clear->setEnabled(!area<SearchCoordinator>(model).currentRefinementText().empty());
    QObject::connect(clear, &QAction::triggered, menu,
                     [this] { area<SearchCoordinator>(model).setRefinementText(""); });
}

// Gathers changes into one draw. If the filter, the seed and the rows change before the queue gets
// to run, the first posts a render and the other two return at once; that render then reads all
// three new values.
void FilterBar::Impl::scheduleRender() {
    if (renderQueued) return;
    renderQueued = true;
    queue.post([this, alive = std::weak_ptr(alive)] {
        // The bar may be gone by the time the queue runs this. The check must come before any
        // member is touched, as this would then point at a destroyed Impl.
        if (!alive.lock()) return;
        // Cleared before drawing, not after, so that a change arriving during the draw can queue
        // another one instead of being lost.
        renderQueued = false;
        render();
    });
}

// Draws the whole bar from current state. First the values are copied under tracking, then
// visibility and texts are set, and relayout() comes last because it measures the result. Calling
// it more often than needed does no harm: the chips and the rows are rebuilt only when they
// differ.
void FilterBar::Impl::render() {
    if (!root) return;
    DescriptorFilter filter;
    ViewMode mode = ViewMode::library;
    bool rowsListed = false, shuffles = false, shuffled = false, compares = false, offerShown = false;
    bool textSearch = false;
    RecordingPhase phase;
    std::optional<ExampleQuery> query;
    auto& search = area<SearchCoordinator>(model);
    auto& data = area<LibraryDataCoordinator>(model);
    // Every read is tracked; the first change of any of them draws again.
    observation = Observation::track(
            [&] {
                // The values are copied into locals so that the drawing below works on one
                // consistent set. The library view is read only to be tracked: renderPopovers()
                // uses its category and mood counts, and a change to them must draw the bar too.
                const LibraryState& library = state();
                filter = library.descriptorFilterValue();
                mode = library.viewMode();
                rowsListed = !data.visibleRows().empty();
                shuffles = search.canShuffle();
                shuffled = library.shuffleSeedValue().has_value();
                phase = search.recording();
                compares = search.canCompareNewAudio();
                offerShown = search.listeningModelOfferVisible();
                textSearch = library.textSearchAvailable();
                // The example is copied, since the pointer is used only inside this function and
                // the strip is drawn after it returns.
                if (const auto* current = library.search().example()) query = *current;
                (void)data.libraryView();
            },
            [this, alive = std::weak_ptr(alive)] {
                // Only queues a draw. Several tracked values can change one after another, and
                // drawing here would show the bar halfway between them.
                if (alive.lock()) scheduleRender();
            });

    // One form is chosen from the recording phase and from whether new audio can be compared, so
    // the microphone button and the capsule never show together.
    const RecordControl record = recordControl(phase, compares);
    mic->setVisible(record.form == RecordControl::Form::button);
    mic->setEnabled(record.enabled);
    capsule->setVisible(record.form == RecordControl::Form::capsule);
    capsule->meter->setLevel(phase.level());
    capsule->time->setText(QString::fromStdString(elapsedText(phase.seconds())));

    showChips(filter);
    const ShuffleButtons buttons = shuffleButtons(mode, rowsListed, shuffles, shuffled);
    shuffle->setVisible(buttons.shuffle);
    QPalette palette = shuffle->palette();
    palette.setColor(QPalette::ButtonText, buttons.tinted ? root->palette().color(QPalette::Highlight)
                                                          : root->palette().color(QPalette::ButtonText));
    shuffle->setPalette(palette);
    // The palette above colours the button's text, but an icon carries its own colour and has to
    // be made again when the tint comes or goes.
    shuffle->setIcon(barIcon("shuffle", buttons.tinted ? root->palette().color(QPalette::Highlight) : QColor()));
    backToSorted->setVisible(buttons.backToSorted);
    // An empty group must be hidden itself: singleRowWidth() skips hidden groups but would count a
    // visible one and the spacing before it.
    shuffleGroup->setVisible(buttons.shuffle || buttons.backToSorted);

    offer->setVisible(offerShown);
    // The text is asked for only while the offer shows; a hidden offer may keep its last text.
    if (offerShown)
        offerText->setText(QString::fromStdString(area<SearchCoordinator>(model).listeningModelOfferText()));
    example->setVisible(query.has_value());
    if (query) {
        const ExampleBarState strip =
            exampleBar(*query, textSearch, area<AppServices>(model).exampleSearcher != nullptr);
        exampleTitle->setText(QString::fromStdString(strip.title));
        refinement->setVisible(strip.refinement);
        refining->setVisible(strip.refining);
        const QString text = QString::fromStdString(query->refinementWords());
        // A field being typed in is left alone, because setText() would move the cursor to the
        // end. Comparing first also avoids needless resets when the text is already right.
        if (!words->hasFocus() && words->text() != text) words->setText(text);
    }
    // Closed popovers are skipped; whoever opens one refreshes it first. Both are refreshed
    // together, since the tempo popover can be open above the other.
    if (filtersPopover->isVisible() || tempoPopover->isVisible()) renderPopovers(filter);
    // Must stay last: the visibility and texts set above decide how wide a single row would be.
    relayout();
}

void FilterBar::Impl::showChips(const DescriptorFilter& filter) {
    const FilterChips shown = filterChips(filter);
    // Rebuilding only on a real difference keeps the chip widgets, and with them hover and focus,
    // through draws caused by something else, such as the recording level.
    if (shown.chips != chips) {
        // Chip has no meta-object of its own, so the chips are kept by hand.
        for (const QPointer<QWidget>& old : chipWidgets) {
            // A chip that Qt has already deleted reads as null here.
            if (!old) continue;
            chipsLayout->removeWidget(old);
            // Deleted once control returns to the event loop, so events of the old chip still
            // being handled can finish. It is taken out of the layout at once and no longer takes
            // up space there.
            old->deleteLater();
        }
        chipWidgets.clear();
        int at = 0;
        for (const auto& chip : shown.chips) {
            // The chip remembers what it stands for, not its position, so the right part of the
            // filter is removed even if the list has changed since.
            auto* widget = new Chip(chip, [this, subject = chip.subject] {
                edit([subject](DescriptorFilter current) { return FilterEdits::removeChip(std::move(current), subject); });
            }, chipsGroup);
            // Counts up from the front: two chips go to positions 0 and 1, and Clear All moves to
            // 2.
            chipsLayout->insertWidget(at++, widget);
            chipWidgets.emplace_back(widget);
        }
        chips = shown.chips;
    }
    clearAll->setVisible(shown.clearAll);
    chipsGroup->setVisible(!shown.chips.empty());
}

// Brings both popovers in line with the filter, open or not. It has to run before either is shown,
// and again while one is open and the state changes.
void FilterBar::Impl::renderPopovers(const DescriptorFilter& filter) {
    const LibraryView& view = area<LibraryDataCoordinator>(model).libraryView();
    // Which rows apply depends on the view mode and on whether the library has categories and
    // moods at all; the other rows are hidden with their labels.
    const auto shown = filterRows(state().viewMode(), !view.categoryCounts.empty(), !view.moodCounts.empty());
    for (auto& [row, widgets] : rows) {
        const bool visible = std::find(shown.begin(), shown.end(), row) != shown.end();
        widgets.first->setVisible(visible);
        widgets.second->setVisible(visible);
    }
    const auto kinds = std::begin(DescriptorFilter::allKinds);
    // The distance from the start of allKinds is the item's index: the third kind gives 2.
    type->setCurrentIndex(static_cast<int>(
            std::find(kinds, std::end(DescriptorFilter::allKinds), filter.currentKind()) - kinds));
    setFilterLabel(tempoButton, "metronome", FilterBarTexts::tempoTitle(filter));
    setFilterLabel(keyButton, "music.note", FilterBarTexts::keyTitle(filter));
    setFilterLabel(categoryButton, "tag", FilterBarTexts::categoryTitle(filter));
    setFilterLabel(moodButton, "face.smiling", FilterBarTexts::moodTitle(filter));
    lengthMin->refresh();
    lengthMax->refresh();
    popoverClearAll->setEnabled(popoverClearAllEnabled(filter));
    // A field with focus may hold a half-typed number, which a draw must not overwrite. Its own
    // handler writes the stored value back when the entry is finished.
    if (!tempoMin->hasFocus()) tempoMin->setText(QString::fromStdString(TempoField::text(filter.currentBPMMin())));
    if (!tempoMax->hasFocus()) tempoMax->setText(QString::fromStdString(TempoField::text(filter.currentBPMMax())));
    // Done last, since rows shown or hidden and longer titles change the size each popover needs.
    filtersPopover->adjustSize();
    tempoPopover->adjustSize();
}

int FilterBar::Impl::singleRowWidth() {
    // Measured with the shuffle buttons' titles, as the single row shows them.
    const auto style = shuffle->toolButtonStyle();
    // The style is changed only for measuring and put back below. Measured with icons alone, the
    // row would seem to fit, get its titles back, no longer fit, and so switch back and forth.
    shuffle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    int width = 0, items = 0;
    for (QWidget* item : {static_cast<QWidget*>(mic), static_cast<QWidget*>(capsule), static_cast<QWidget*>(filters),
                          chipsGroup, shuffleGroup}) {
        // Asks whether the item itself was hidden, not whether it is on screen, so the width is
        // also right before the window has been shown.
        if (item->isHidden()) continue;
        QSize hint = item->sizeHint();
        if (item == shuffleGroup) hint = item->layout()->sizeHint();
        width += hint.width();
        ++items;
    }
    shuffle->setToolButtonStyle(style);
    // The 24 is the left and right margin of 12 that build() gives the rows, and 10 is their
    // spacing. Three items of 28, 90 and 60 give 24 + 178 + 20 + 10 = 232. With no items the
    // maximum keeps the spacing from going negative.
    return 24 + width + 10 * std::max(0, items - 1) + 10;  // at least the flexible space's spacing
}

// Chooses between one row and two from the width available, the width a single row needs and
// whether there are chips. It runs on every resize, so it returns early when nothing changes.
void FilterBar::Impl::relayout() {
    const FilterBarLayout wanted = filterBarLayout(root->width(), singleRowWidth(), !chips.empty());
    const bool iconOnly = wanted.shuffleIconOnly;
    // Set before the early return below, so the style matches the wanted layout on every call.
    shuffle->setToolButtonStyle(iconOnly ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    if (laidOut && wanted == layout) return;
    layout = wanted;
    laidOut = true;
    // Only the layout items are deleted; the widgets live on and are added again in their new
    // order. Both rows are emptied first, so that no widget is left in two layouts.
    clearLayout(row1);
    clearLayout(row2);
    row1->addWidget(mic);
    row1->addWidget(capsule);
    row1->addWidget(filters);
    if (layout.rows == 1) {
        row1->addWidget(chipsGroup);
    } else {
        // In two-row form the chips get the second row to themselves, and the stretch keeps them
        // to the left.
        row2->addWidget(chipsGroup);
        row2->addStretch(1);
    }
    // This stretch takes up the free space and pushes the shuffle buttons to the right end.
    row1->addStretch(1);
    row1->addWidget(shuffleGroup);
    row2Widget->setVisible(layout.chipsRow);
}

namespace {

// Resizes of the strip decide between one row and two.
class ResizeWatcher final : public QObject {
public:
    ResizeWatcher(QObject* parent, std::function<void()> resized) : QObject(parent), resized_(std::move(resized)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt sends the resize event after the new size is set, so relayout() already reads the new
        // width. The event is then passed on and still reaches the widget.
        if (event->type() == QEvent::Resize) resized_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> resized_;
};

}  // namespace

FilterBar::FilterBar(AppModel& model, MainQueue& queue, QWidget* parent)
    : impl_(std::make_unique<Impl>(model, queue)) {
    impl_->build(parent);
    Impl* impl = impl_.get();
    // The watcher is a child of the root it watches and is deleted with it. It calls relayout()
    // directly instead of queueing a render, since a new width changes only where the widgets go,
    // not what they show.
    impl_->root->installEventFilter(new ResizeWatcher(impl_->root, [impl] { impl->relayout(); }));
    impl_->render();
}

// Hands the new bar to its own root widget and returns a plain pointer that does not own it. That
// pointer is valid only until the root is deleted, which Qt does with the parent. It is saved
// before the move because bar is empty afterwards.
FilterBar* FilterBar::make(AppModel& model, MainQueue& queue, QWidget* parent) {
    std::unique_ptr<FilterBar> bar(new FilterBar(model, queue, parent));
    FilterBar* made = bar.get();
    static_cast<FilterBarRoot*>(made->widget())->bar = std::move(bar);
    return made;
}

FilterBar* FilterBar::of(QWidget* widget) {
    // Gives null for a null widget and for one that is not a filter bar's root. The root has no
    // meta-object of its own, so qobject_cast could not tell it apart.
    auto* root = dynamic_cast<FilterBarRoot*>(widget);
    return root ? root->bar.get() : nullptr;
}

// Ends both ways back into Impl before it is destroyed: cancelling stops further change callbacks,
// and dropping alive turns a render already in the queue into a no-op.
FilterBar::~FilterBar() {
    impl_->observation.cancel();
    impl_->alive.reset();
}

QWidget* FilterBar::widget() const { return impl_->root; }

// Describes the bar as last drawn: the number of rows, the chip titles and the buttons in reading
// order. It asks whether widgets were hidden, not whether they are on screen, so the window need
// not be showing.
FilterBar::Shown FilterBar::shown() const {
    Shown shown;
    shown.rows = impl_->layout.rows;
    for (const auto& chip : impl_->chips) shown.chips.push_back(chip.title);
    // Looks only at the button's own hidden flag. A button in a hidden group does not count as
    // hidden itself, so the groups are checked before their buttons are added.
    const auto add = [&](const QAbstractButton* button) {
        if (!button->isHidden()) shown.buttons.push_back(button->text().toStdString());
    };
    if (!impl_->mic->isHidden()) add(impl_->mic);
    if (!impl_->capsule->isHidden()) {
        add(impl_->capsule->findSimilar);
        add(impl_->capsule->discard);
    }
    add(impl_->filters);
    if (!impl_->chipsGroup->isHidden()) add(impl_->clearAll);
    if (!impl_->shuffleGroup->isHidden()) {
        add(impl_->shuffle);
        add(impl_->backToSorted);
    }
    return shown;
}

// Always opens, where a click on the button would close an open popover. The refresh comes first
// for the same reason as there.
void FilterBar::showFilters() {
    impl_->renderPopovers(impl_->state().descriptorFilterValue());
    impl_->filtersPopover->showBelow(impl_->filters);
}

void FilterBar::showTempo() {
    impl_->renderPopovers(impl_->state().descriptorFilterValue());
    // The tempo button sits inside the filters popover and is not visible while that is closed;
    // the popover then hangs from the Filters button instead.
    impl_->tempoPopover->showBelow(impl_->tempoButton->isVisible() ? static_cast<QWidget*>(impl_->tempoButton)
                                                                   : static_cast<QWidget*>(impl_->filters));
}

QWidget* FilterBar::filtersPopover() const { return impl_->filtersPopover; }
QWidget* FilterBar::tempoPopover() const { return impl_->tempoPopover; }

void FilterBar::renderNow() {
    // Lets later changes queue a draw again. A render already posted is not withdrawn and simply
    // draws once more.
    impl_->renderQueued = false;
    impl_->render();
}

namespace {
QWidget* makeFilterBar(ViewKind, const AppEnvironment& environment, MainQueue& queue, QWidget* parent) {
    // Returning only the widget is enough, because it owns the bar.
    return FilterBar::make(environment.model, queue, parent)->widget();
}
}  // namespace

VELK_VIEW_KIND(ViewKinds::filterBar, makeFilterBar);

}  // namespace velk
