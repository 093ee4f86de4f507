/*
 * Draws the band for the selected collection and keeps it current. One render pass reads the
 * selection and its record inside an observed block, has collectionHeader turn them into a look,
 * and applies that look to the child widgets. A reported change or a resize queues another pass on
 * the main queue, while the toggle and renderNow run one at once. The widget owns the small view
 * object that callers hold, and the two call into each other. An empty look_ means that no
 * collection is shown, so the cover, the add button and the menu check it before they use record_.
 */
#include "VelkStudio/Coordination/Collections/CollectionMenus.hpp"
#include "VelkStudio/Views/Collections/CollectionHeaderView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "VelkCore/Storage/Store/Areas/Collections/LibraryCollections.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Views/Collections/CoverPicture.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SampleMenuView.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

namespace M = CollectionHeaderMetrics;

// The palette's text colour at the given opacity, so the ring, dashes and rule follow a light or
// dark palette without colours of their own.
QColor headerQuiet(const QPalette& palette, float alpha) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(alpha);
    return color;
}

// Scales whatever font it is given, so applying it twice shrinks twice: 10 points become 9.5, then
// about 9.03.
QFont headerCallout(QFont font) {
    font.setPointSizeF(font.pointSizeF() * 0.95);
    return font;
}

// The 56-point cover area: the busy face, the cover, or the placeholder
// that sets one.
class CoverFaceWidget final : public QWidget {
public:
    // Called for a left click on the placeholder; the other faces ignore the mouse. May be empty.
    std::function<void()> chosen;

    explicit CoverFaceWidget(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("collectionCover"));
        setFixedSize(M::cover, M::cover);
        spin_.setInterval(80);
        // Twelve steps of 30 degrees at 80 ms each make one turn in 960 ms, and the modulo keeps
        // the angle below 360.
        QObject::connect(&spin_, &QTimer::timeout, this, [this] {
            turn_ = (turn_ + 30) % 360;
            update();
        });
    }

    // Sets the complete state of the face, so it can be called again with the same values. Tooltip
    // and hand cursor are taken away again for the faces that cannot be clicked.
    void show(CoverFace face, const QImage& image) {
        face_ = face;
        image_ = image;
        if (face == CoverFace::placeholder) {
            setToolTip(qs(setCoverTitle));
            setAccessibleName(qs(coverPlaceholderLabel));
            setCursor(Qt::PointingHandCursor);
        } else {
            setToolTip({});
            setAccessibleName(face == CoverFace::image ? QStringLiteral("Cover image") : QString());
            unsetCursor();
        }
        // The timer runs only while the busy face shows. Starting a running QTimer restarts its
        // interval, so a repeated call delays the next step but leaves the angle alone.
        if (face == CoverFace::busy)
            spin_.start();
        else
            spin_.stop();
        update();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts on the release, and only inside the area, so a press that is dragged off the cover
        // and let go there does nothing.
        if (face_ == CoverFace::placeholder && event->button() == Qt::LeftButton && rect().contains(event->pos()) &&
            chosen)
            chosen();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards puts the one-pixel outline on pixel centres, so it stays sharp and
        // is not cut at the widget's edge.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath rounded;
        rounded.addRoundedRect(frame, M::coverRadius, M::coverRadius);
        switch (face_) {
        case CoverFace::busy: {
            painter.fillPath(rounded, headerQuiet(palette(), 0.08f));
            QPen pen(headerQuiet(palette(), 0.55f), 2);
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            const QRectF ring(width() / 2.0 - 8, height() / 2.0 - 8, 16, 16);
            // Qt counts arcs in sixteenths of a degree, counterclockwise. The minus sign makes the
            // growing angle turn clockwise, and the span of 270 degrees leaves a quarter of the
            // ring open.
            painter.drawArc(ring, -turn_ * 16, 270 * 16);
            break;
        }
        case CoverFace::image: {
            painter.setClipPath(rounded);
            // Scaled to fill, the middle kept.
            const QSize filled = image_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            // A 200 by 100 picture in the 56-point square becomes 112 by 56 and starts at x = -28;
            // the clip path cuts what hangs over on both sides and rounds the corners.
            const QRect target((width() - filled.width()) / 2, (height() - filled.height()) / 2, filled.width(),
                               filled.height());
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, image_);
            break;
        }
        case CoverFace::placeholder: {
            QPen dashed(headerQuiet(palette(), 0.3f), 1);
            // Dash lengths count in pen widths, so with a pen of 1 this is 4 pixels drawn and 3
            // left out.
            dashed.setDashPattern({4, 3});
            painter.setPen(dashed);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(rounded);
            const QColor quiet = headerQuiet(palette(), 0.55f);
            const QPixmap symbol = SymbolIcons::pixmap("photo.badge.plus", quiet, 15);
            // The platform's 8-point caption: 8 pixels here.
            QFont small = font();
            small.setPixelSize(8);
            small.setStretch(QFont::SemiCondensed);
            const QFontMetrics metrics(small);
            // The symbol of 15, a gap of 2 and one line of text are centred as one block. With a
            // text height of 10 the total is 27, top is 14 and the text starts at 31, hence the 17
            // further down.
            const int total = 15 + 2 + metrics.height();
            const int top = (height() - total) / 2;
            // Without a symbol its space stays empty and the text keeps its place.
            if (!symbol.isNull()) painter.drawPixmap((width() - 15) / 2, top, symbol);
            painter.setFont(small);
            painter.setPen(quiet);
            painter.drawText(QRect(0, top + 17, width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                             qs(noCoverText));
            break;
        }
        }
    }

private:
    CoverFace face_ = CoverFace::placeholder;
    QImage image_;
    QTimer spin_;
    int turn_ = 0;
};

// One line of plain text cut to the label's width, again at each resize.
class HeaderTitleLabel final : public QLabel {
public:
    using QLabel::QLabel;
    void setFullText(const QString& text) {
        full_ = text;
        elide();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    // Cuts from full_, not from the text on show, so a wider label gets back the letters that a
    // narrower one had lost. The tooltip carries the full text only when something was cut.
    void elide() {
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width())));
        setToolTip(text() != full_ ? full_ : QString());
    }
    QString full_;
};

// A button that reads as plain text in the description line. Without border and padding its size
// hint stays close to the width of its title, which apply() takes off the room for the
// description.
QPushButton* headerBorderlessButton(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(headerCallout(button->font()));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    return button;
}

}  // namespace

// Holds the child widgets and the state kept between passes. Callers reach it through
// CollectionHeaderView, which is created and destroyed with it.
class CollectionHeaderWidget final : public QWidget {
public:
    // The environment and the queue are kept by reference and must outlive the widget. render()
    // comes last because it measures and fills the children made before it.
    CollectionHeaderWidget(const AppEnvironment& environment, MainQueue& queue, QWidget* parent)
        : QWidget(parent), environment_(environment), queue_(queue), view_(new CollectionHeaderView(this)) {
        setObjectName(QStringLiteral("collectionHeader"));
        setAutoFillBackground(true);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(M::horizontalPadding, M::verticalPadding, M::horizontalPadding, M::verticalPadding);
        row->setSpacing(M::spacing);
        cover_ = new CoverFaceWidget(this);
        // record_ still holds the last collection after the selection is gone, so look_ is asked
        // first.
        cover_->chosen = [this] {
            if (look_) area<CollectionsCoordinator>(environment_.model).chooseCoverImage(record_);
        };
        row->addWidget(cover_, 0, Qt::AlignVCenter);

        auto* column = new QVBoxLayout();
        column->setSpacing(M::lineSpacing);
        title_ = new HeaderTitleLabel(this);
        title_->setObjectName(QStringLiteral("collectionTitle"));
        title_->setTextFormat(Qt::PlainText);
        QFont titleFont = title_->font();
        titleFont.setPointSizeF(M::titleSize * 0.75);  // points as the desktop measures them
        titleFont.setWeight(QFont::DemiBold);
        title_->setFont(titleFont);
        // Long names are cut to the band's width rather than widening the window.
        title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(title_);
        metadata_ = new QLabel(this);
        metadata_->setObjectName(QStringLiteral("collectionMetadata"));
        metadata_->setTextFormat(Qt::PlainText);
        metadata_->setFont(headerCallout(metadata_->font()));
        metadata_->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(metadata_);

        auto* line = new QHBoxLayout();
        line->setSpacing(6);
        description_ = new QLabel(this);
        description_->setObjectName(QStringLiteral("collectionDescription"));
        description_->setTextFormat(Qt::PlainText);
        description_->setFont(headerCallout(description_->font()));
        description_->setForegroundRole(QPalette::PlaceholderText);
        description_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Ignored keeps a long description from asking for more width than the band has; apply()
        // cuts or wraps the text instead.
        description_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(description_, 1, Qt::AlignTop);
        toggle_ = headerBorderlessButton(QString(), this);
        toggle_->setObjectName(QStringLiteral("descriptionToggle"));
        QObject::connect(toggle_, &QPushButton::clicked, this, [this] { view_->toggleDescription(); });
        line->addWidget(toggle_, 0, Qt::AlignTop);
        addDescription_ = headerBorderlessButton(qs(addDescriptionTitle), this);
        addDescription_->setObjectName(QStringLiteral("addDescription"));
        addDescription_->setForegroundRole(QPalette::PlaceholderText);
        QObject::connect(addDescription_, &QPushButton::clicked, this, [this] {
            if (look_) environment_.collections.setDescriptionTarget(record_);
        });
        line->addWidget(addDescription_, 0, Qt::AlignLeft);
        line->addStretch(0);
        column->addLayout(line);
        failure_ = new QLabel(this);
        failure_->setObjectName(QStringLiteral("coverFailure"));
        failure_->setTextFormat(Qt::PlainText);
        failure_->setWordWrap(true);
        QFont caption = failure_->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        failure_->setFont(caption);
        // Room for two lines of the caption font and 2 pixels more, so a long failure message
        // cannot push the band ever taller.
        failure_->setMaximumHeight(QFontMetrics(caption).lineSpacing() * 2 + 2);
        failure_->setStyleSheet(QStringLiteral("color: #e8850c;"));
        column->addWidget(failure_);
        row->addLayout(column, 1);
        row->addSpacing(8);

        actions_ = new QToolButton(this);
        actions_->setObjectName(QStringLiteral("collectionActions"));
        actions_->setAutoRaise(true);
        actions_->setToolTip(qs(collectionActionsTitle));
        actions_->setAccessibleName(qs(collectionActionsTitle));
        actions_->setIcon(SymbolIcons::icon("ellipsis.circle", headerQuiet(palette(), 0.7f), 16));
        QObject::connect(actions_, &QToolButton::clicked, this, [this] { view_->openActionsMenu(); });
        row->addWidget(actions_, 0, Qt::AlignVCenter);
        render();
    }

    // Cancelling comes first, so the observation is ended before the rest goes. Dropping alive_
    // then makes a pass still waiting in the queue find its weak pointer expired.
    ~CollectionHeaderWidget() override {
        observation_.cancel();
        alive_.reset();
    }

    // Folds any number of requests into one pass: the first one posts, and later ones return until
    // queued_ is cleared. Ten resize events in a row cost one render.
    void scheduleRender() {
        if (queued_) return;
        queued_ = true;
        queue_.post([this, life = std::weak_ptr(alive_)] {
            // The weak pointer is tested before queued_, because queued_ lives in a widget that
            // may be gone. A cleared queued_ means that a direct render() has already done this
            // work.
            if (!life.lock() || !queued_) return;
            queued_ = false;
            render();
        });
    }

    // One full pass. The order matters: folding is settled and the cover loaded before the look is
    // built, since both are inputs to it, and the look must exist before it is applied.
    void render() {
        queued_ = false;
        std::optional<CollectionRecord> record;
        CollectionHeaderInputs inputs;
        auto& collections = environment_.collections;
        // Assigning the new observation replaces that of the previous pass, so the band follows
        // what this pass read. Without a record the early return leaves the counts and cover state
        // unread.
        observation_ = Observation::track(
                [&] {
                    if (const auto id = collections.selectionValue()) record = collections.collection(*id);
                    if (!record) return;
                    inputs.subCollections = collections.subCollectionCount(record->id);
                    inputs.busyCoverID = collections.busyCoverCollectionID();
                    inputs.coverFailure = collections.coverFailureMessage();
                    inputs.coverFailureID = collections.coverFailureCollectionID();
                },
                [this, life = std::weak_ptr(alive_)] {
                    if (life.lock()) scheduleRender();
                },
                queue_);
        // Only the state is emptied here; the child widgets keep their last contents.
        if (!record) {
            look_.reset();
            shownID_.reset();
            return;
        }
        // Another collection, or an edited description, starts folded.
        if (shownID_ && (*shownID_ != record->id || shownDescription_ != record->description)) showFull_ = false;
        shownID_ = record->id;
        shownDescription_ = record->description;
        record_ = *record;
        loadCover();
        // Taken from the decoded image, so a stored cover that cannot be read or decoded counts as
        // no cover.
        inputs.hasCoverImage = !coverImage_.isNull();
        inputs.showFullDescription = showFull_;
        const QFontMetrics metrics(description_->font());
        const int width = textWidth();
        // Measures the uncut text against the whole text width, with nothing taken off for the
        // toggle. A missing description counts as fitting.
        inputs.fitsOnOneLine = !record->description || metrics.horizontalAdvance(qs(*record->description)) <= width;
        look_ = collectionHeader(*record, inputs);
        apply(*look_, width);
    }

    // Reckoned from the parts because the label has no useful width before its first layout. The 8
    // is the fixed space added before the actions button in the constructor, so the two must
    // change together. The result is at least 40, also for a header that is still very narrow.
    int textWidth() const {
        // The label's width: the header less its padding, the cover, the
        // flexible space and the actions button.
        const int used = 2 * M::horizontalPadding + M::cover + 2 * M::spacing + 8 + actions_->sizeHint().width();
        return std::max(40, width() - used);
    }

    // Puts the look on the widgets. The toggle gets its text before the description is cut,
    // because its size hint depends on that text.
    void apply(const CollectionHeaderLook& look, int width) {
        cover_->show(look.cover, coverImage_);
        title_->setFullText(qs(look.title));
        metadata_->setVisible(look.metadata.has_value());
        metadata_->setText(look.metadata ? qs(*look.metadata) : QString());
        // The add button and the description label take turns: exactly one of them is visible.
        const bool adding = look.line == DescriptionLine::add;
        addDescription_->setVisible(adding);
        description_->setVisible(!adding);
        toggle_->setVisible(look.toggle.has_value());
        toggle_->setText(look.toggle ? qs(*look.toggle) : QString());
        toggle_->setAccessibleName(look.toggleAccessibility ? qs(*look.toggleAccessibility) : QString());
        description_->setWordWrap(look.line == DescriptionLine::unfolded);
        QString shown = qs(look.description);
        if (look.line == DescriptionLine::folded) {
            // The 6 is the spacing of the description line. With a width of 300 and a toggle of 34
            // the room is 260; if the laid-out label has only 250, that wins. At least 10 is
            // passed on for cutting.
            int room = width - toggle_->sizeHint().width() - 6;
            // The label, once laid out, knows its room better than the reckoning.
            if (description_->width() > 0) room = std::min(room, description_->contentsRect().width());
            shown = QFontMetrics(description_->font()).elidedText(shown, Qt::ElideRight, std::max(10, room));
        }
        description_->setText(adding ? QString() : shown);
        // A folded line cut short still tells the whole text on hover.
        description_->setToolTip(!adding && shown != qs(look.description) ? qs(look.description) : QString());
        failure_->setVisible(look.failure.has_value());
        failure_->setText(look.failure ? qs(*look.failure) : QString());
        setMinimumHeight(look.minHeight);
        setAccessibleName(qs(look.accessibility));
    }

    // The stored cover, read once per cover stamp.
    void loadCover() {
        // A new cover changes the stamp and another collection changes the id, so either one leads
        // to a fresh read. Passes in between reuse the decoded image.
        const auto key = std::make_pair(record_.id, record_.coverUpdated);
        if (coverKey_ == key) return;
        // Stored before the read, so a read that fails is not repeated at each pass but waits for
        // another id or stamp. The old image goes at once, so it cannot show for the wrong
        // collection.
        coverKey_ = key;
        coverImage_ = QImage();
        if (!record_.coverUpdated) return;
        LibraryStore* store = environment_.area<AppServices>().store.get();
        if (!store) return;
        std::optional<CollectionCover> cover;
        try {
            cover = store->collections().collectionCover(record_.id);
        } catch (const Error&) {
            return;  // the placeholder stays
        }
        // The record in hand and the stored cover may be from different moments. A cover with
        // another stamp is not shown under this key.
        if (!cover || cover->updated != *record_.coverUpdated) return;
        coverImage_ = CoverPicture::decoded(cover->image);
    }

    // Builds the menu anew at each opening from the current record and state, and returns null
    // while no collection is shown. popup() does not wait for a choice, so the menu is still open
    // on return.
    QMenu* openActionsMenu() {
        if (!look_) return nullptr;
        QMenu* menu = SampleMenuView::make(
                collectionHeaderMenu(record_, environment_.collections,
                                     area<CollectionsCoordinator>(environment_.model)),
                this);
        menu->setObjectName(QStringLiteral("collectionActionsMenu"));
        menu->popup(actions_->mapToGlobal(QPoint(0, actions_->height())));
        return menu;
    }

    // Gives access, not ownership: callers take the raw pointer and leave the unique_ptr filled.
    std::unique_ptr<CollectionHeaderView>& view() { return view_; }
    const std::optional<CollectionHeaderLook>& look() const { return look_; }
    // Public because CollectionHeaderView reads and flips it. A pass folds it again when the
    // collection or its description changed.
    bool showFull_ = false;

protected:
    // The fold and the cut depend on the width. The pass is queued because it changes visibility,
    // wrapping and minimum height, which would start another layout in the middle of this one.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        scheduleRender();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor bar = palette().color(QPalette::Window);
        painter.fillRect(rect(), bar.darker(103));
        painter.setPen(headerQuiet(palette(), 0.15f));
        // The lowest pixel row is height() - 1; a line at height() would fall outside the widget.
        painter.drawLine(0, height() - 1, width(), height() - 1);
    }

private:
    const AppEnvironment& environment_;
    MainQueue& queue_;
    std::unique_ptr<CollectionHeaderView> view_;
    // Its value is never read. Queued work holds weak pointers to it and stops once it has
    // expired.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Observation observation_;
    bool queued_ = false;
    std::optional<CollectionHeaderLook> look_;
    // Valid for use only while look_ is set.
    CollectionRecord record_;
    std::optional<std::int64_t> shownID_;
    std::optional<std::string> shownDescription_;
    // The outer optional is empty until the first load; the inner one is empty for a collection
    // without a cover. A coverless collection is thus remembered too.
    std::optional<std::pair<std::int64_t, std::optional<double>>> coverKey_;
    QImage coverImage_;
    CoverFaceWidget* cover_ = nullptr;
    HeaderTitleLabel* title_ = nullptr;
    QLabel* metadata_ = nullptr;
    QLabel* description_ = nullptr;
    QPushButton* toggle_ = nullptr;
    QPushButton* addDescription_ = nullptr;
    QLabel* failure_ = nullptr;
    QToolButton* actions_ = nullptr;
};

// The returned view is owned by the widget, and the widget by its parent. Without a parent the
// caller has to delete the widget, never the view.
CollectionHeaderView* CollectionHeaderView::make(const AppEnvironment& environment, MainQueue& queue,
                                                 QWidget* parent) {
    auto* header = new CollectionHeaderWidget(environment, queue, parent);
    return header->view().get();
}

// Null for a null pointer and for a widget of another type.
CollectionHeaderView* CollectionHeaderView::of(QWidget* widget) {
    auto* header = dynamic_cast<CollectionHeaderWidget*>(widget);
    return header ? header->view().get() : nullptr;
}

QWidget* CollectionHeaderView::widget() const { return widget_; }
// A reference to the widget's own state, which the next pass overwrites; copy it to keep it.
const std::optional<CollectionHeaderLook>& CollectionHeaderView::look() const { return widget_->look(); }
bool CollectionHeaderView::showsFullDescription() const { return widget_->showFull_; }

// Renders at once, so the new state is on show when this returns, and a pass already queued
// becomes a no-op.
void CollectionHeaderView::toggleDescription() {
    widget_->showFull_ = !widget_->showFull_;
    widget_->render();
}

QMenu* CollectionHeaderView::openActionsMenu() { return widget_->openActionsMenu(); }
void CollectionHeaderView::renderNow() { widget_->render(); }

namespace {
// Fits make() to the factory's signature by handing out the widget; the view can be found again
// with of().
QWidget* makeCollectionHeader(ViewKind, const AppEnvironment& environment, MainQueue& queue, QWidget* parent) {
    return CollectionHeaderView::make(environment, queue, parent)->widget();
}
}  // namespace

VELK_VIEW_KIND(ViewKinds::collectionHeader, makeCollectionHeader);

}  // namespace velk
