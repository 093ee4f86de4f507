/*
 * Draws the guided tour's card and keeps it on the current hint. The constructor lays out empty
 * labels, and render() fills them from the tour and from whether text search is available,
 * renewing its observation each time. The buttons only tell the first-run coordinator to skip or
 * advance; the new hint arrives through the observation. The width is fixed, so longer texts
 * change the height alone. The view class is private to this source and is reached through the
 * registered maker and TourCard::parts().
 */
#include "VelkStudio/Views/FirstRun/TourCard.hpp"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/Window/FirstRunSheetValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Views/FirstRun/FirstRunText.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

namespace TourValues = TourCardValues;
using FirstRunText::Style;

constexpr int tourRowSpacing = 12;
constexpr int tourColumnSpacing = 4;

// Paints its own rounded background, since it floats over other content. The two areas and the
// queue are references that must outlive the card.
class TourCardView final : public QWidget {
public:
    TourCardView(const AppEnvironment& environment, MainQueue& queue, QWidget* parent)
        : QWidget(parent), firstRun_(environment.area<FirstRunCoordinator>()),
          library_(environment.area<LibraryState>()), queue_(queue) {
        // The object name is the view kind's own name, so the two stay equal if the kind is
        // renamed.
        setObjectName(qs(toString(ViewKinds::tourCard)));
        setFixedWidth(TourValues::width);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        // The opacity is scaled to an alpha from 0 to 255 and cut to a whole number: 0.5 gives
        // 127.
        shadow->setColor(QColor(0, 0, 0, static_cast<int>(255 * TourValues::shadowOpacity)));
        shadow->setBlurRadius(TourValues::shadowRadius * 2);
        shadow->setOffset(0, TourValues::shadowOffset);
        setGraphicsEffect(shadow);

        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(TourValues::inset, TourValues::inset, TourValues::inset, TourValues::inset);
        row->setSpacing(tourRowSpacing);
        symbol_ = new QLabel(this);
        symbol_->setObjectName(QStringLiteral("tourSymbol"));
        symbol_->setFixedWidth(TourValues::symbolColumn);
        symbol_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        row->addWidget(symbol_, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout();
        column->setSpacing(tourColumnSpacing);
        parts_.title = FirstRunText::label(QString(), Style::headline, this);
        parts_.title->setObjectName(QStringLiteral("tourTitle"));
        parts_.message = FirstRunText::label(QString(), Style::body, this, true);
        parts_.message->setObjectName(QStringLiteral("tourMessage"));
        column->addWidget(parts_.title);
        column->addWidget(parts_.message);
        column->addSpacing(4);
        auto* controls = new QHBoxLayout();
        parts_.position = FirstRunText::label(QString(), Style::caption, this, true);
        parts_.position->setObjectName(QStringLiteral("tourPosition"));
        // label() turns wrapping on; the position shares a row with the buttons and has to stay on
        // one line.
        parts_.position->setWordWrap(false);
        parts_.skip = FirstRunText::button(qs(TourValues::skip), "tourSkip", this);
        // Untitled for now, because render() chooses the title to suit the place in the tour.
        parts_.next = FirstRunText::button(QString(), "tourNext", this);
        // The prominent button: the accent behind its title.
        QPalette prominent = parts_.next->palette();
        prominent.setColor(QPalette::Button, prominent.color(QPalette::Highlight));
        // The title colour has to change with the background, or it might not stand out against
        // the accent.
        prominent.setColor(QPalette::ButtonText, prominent.color(QPalette::HighlightedText));
        parts_.next->setPalette(prominent);
        // Each button is scaled from its own font, so 10 points become 9.2.
        for (QPushButton* button : {parts_.skip, parts_.next}) {
            QFont small = button->font();
            small.setPointSizeF(small.pointSizeF() * 0.92);
            button->setFont(small);
        }
        controls->addWidget(parts_.position, 0, Qt::AlignVCenter);
        controls->addStretch(1);
        controls->addWidget(parts_.skip);
        controls->addWidget(parts_.next);
        column->addLayout(controls);
        // The stretch gives the texts all the width that the fixed symbol column leaves.
        row->addLayout(column, 1);

        connect(parts_.skip, &QPushButton::clicked, this, [this] { firstRun_.skipTour(); });
        connect(parts_.next, &QPushButton::clicked, this, [this] { firstRun_.nextTourHint(); });
        render();
    }

    ~TourCardView() override { observation_.cancel(); }

    // The pointers are to the card's children and are valid only as long as the card is.
    const TourCard::Parts& parts() const { return parts_; }

    // Wrapped labels make the height depend on the width, so the layout is asked for its height at
    // the card's fixed width. Without a layout the height is 0.
    QSize sizeHint() const override {
        return QSize(TourValues::width, layout() ? layout()->totalHeightForWidth(TourValues::width) : 0);
    }

protected:
    // Fill and border use the same path, so they meet at the rounded corners. What lies outside
    // the path is left unpainted and shows the content behind the card. On a card 300 wide the
    // path runs from 0.5 to 299.5, so a pen 1 wide covers 0 to 300 and is not clipped.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The border is drawn inside the card's own shape.
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(shape, TourValues::cornerRadius, TourValues::cornerRadius);
        painter.fillPath(path, palette().color(QPalette::Window));
        painter.setPen(QPen(palette().color(QPalette::Mid), 1));
        painter.drawPath(path);
    }

private:
    // Sets the texts first and resizes last, because sizeHint() measures the labels as they are
    // then. The first call comes from the constructor, when the card is not yet visible, and
    // leaves the size alone.
    void render() {
        std::optional<GuidedTour> tour;
        bool describing = false;
        observation_ = Observation::track(
                [&] {
                    tour = firstRun_.onboarding().tour;
                    // Read inside the closure so that the hint is chosen again when text search
                    // becomes available or goes away.
                    describing = library_.textSearchAvailable();
                },
                [this] { render(); }, queue_);
        // Without a tour a default one stands in, so the lines below need no null case. The hint
        // is held by reference and may point into this copy, which therefore has to live as long
        // as it does.
        const GuidedTour shown = tour.value_or(GuidedTour{});
        const GuidedTour::Hint& hint = shown.shownHint(describing);
        parts_.title->setText(qs(hint.title));
        parts_.message->setText(qs(hint.message));
        parts_.position->setText(QString::fromStdString(shown.position()));
        parts_.skip->setVisible(TourValues::showsSkip(shown));
        parts_.next->setText(qs(TourValues::nextTitle(shown)));
        const QFont title2 = FirstRunText::font(font(), Style::title2);
        // The symbol grows with the title2 font but not below 22: a font height of 19 gives 22,
        // one of 28 gives 28.
        const int symbolSize = std::max(22, QFontMetrics(title2).height());
        symbol_->setProperty("symbol", qs(hint.systemImage));
        symbol_->setPixmap(SymbolIcons::pixmap(hint.systemImage, palette().color(QPalette::Highlight), symbolSize));
        setAccessibleName(QString::fromStdString(TourValues::accessibleName(shown)));
        // The next hint's texts may be taller: the card grows downwards from
        // where the window placed it.
        if (isVisible()) resize(TourValues::width, sizeHint().height());
    }

    FirstRunCoordinator& firstRun_;
    LibraryState& library_;
    MainQueue& queue_;
    QLabel* symbol_ = nullptr;
    // Filled in by the constructor before the first render(), which uses the members unchecked.
    TourCard::Parts parts_;
    Observation observation_;
};

// The kind is unused, as this maker serves a single one.
QWidget* makeTourCard(ViewKind, const AppEnvironment& environment, MainQueue& queue, QWidget* parent) {
    return new TourCardView(environment, queue, parent);
}

}  // namespace

// The cast yields null both for a null card and for some other widget, and the caller then gets a
// Parts with five null pointers. The struct is returned by value, but the widgets stay the card's.
TourCard::Parts TourCard::parts(QWidget* card) {
    if (auto* view = dynamic_cast<TourCardView*>(card)) return view->parts();
    return {};
}

// The only use of makeTourCard, which is local to this source: without this line no card could be
// made.
VELK_VIEW_KIND(ViewKinds::tourCard, makeTourCard);

}  // namespace velk
