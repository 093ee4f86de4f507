/*
 * Shows the folder relocation flow as a titled sheet whose page is thrown away and rebuilt on each
 * render. A render reads the relocation state under observation, turns it into a LocateScreen
 * value and hands that to draw, which maps it to labels, links and buttons. A click passes its
 * action to the model, and a state change comes back through the observation as another render.
 * The Qt widgets belong to their parent widgets, while the Impl holds plain pointers to them.
 */
#include "VelkStudio/Views/LocateFolderSheet.hpp"
#include "VelkStudio/Views/QtText.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Presentations/RootPresenter.hpp"
#include "VelkStudio/Views/RootSheetViews.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"

namespace velk {

namespace {


// The sheet's content width, inside its 20 pt padding.
constexpr int contentWidth = LocateFolderSheet::width - 2 * 20;

// A label as tall as its text wrapped at `width`: a wrapped label's own
// size hint guesses another width and leaves gaps between the lines.
QLabel* wrapped(const std::string& text, QWidget* parent, int width = contentWidth) {
    auto* label = new QLabel(qs(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Measured last, because word wrap and text format both change the height. The default width
    // is 560 - 40 = 520.
    label->setFixedHeight(label->heightForWidth(width));
    return label;
}

// The box the missing folders are listed in: a quarter-strength fill at
// half opacity, corner radius 8.
class FolderBox final : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Text);
        // The product is an alpha of 0.05, a faint tint of whatever text colour the palette has.
        fill.setAlphaF(0.05 * 0.5 * 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect(), 8, 8);
    }
};

}  // namespace

struct LocateFolderSheet::Impl {
    // Held by reference like the queue, so both have to outlive the sheet.
    const AppEnvironment& environment;
    MainQueue& queue;
    QWidget* root = nullptr;
    QWidget* page = nullptr;
    QVBoxLayout* column = nullptr;
    Observation observation;

    Impl(const SheetContext& context) : environment(context.environment), queue(context.queue) {}

    QPushButton* button(const LocateControl& control, bool isDefault, QWidget* parent) {
        auto* made = new QPushButton(qs(control.title), parent);
        // Return reaches only the screen's default action.
        made->setAutoDefault(false);
        made->setDefault(isDefault);
        AppModel* model = &environment.model;
        const LocateAction action = control.action;
        // Captures the action by value and the model by pointer, because the control belongs to a
        // screen that is gone once render returns.
        QObject::connect(made, &QPushButton::clicked, made, [model, action] { perform(action, *model); });
        return made;
    }

    // Passes false for the default, so Return does not reach a link.
    QPushButton* link(const LocateControl& control, QWidget* parent) {
        QPushButton* made = button(control, false, parent);
        made->setFlat(true);
        made->setCursor(Qt::PointingHandCursor);
        made->setAccessibleName(qs(control.title));
        made->setStyleSheet(QStringLiteral("QPushButton { text-align: left; color: palette(link); border: none; "
                                           "padding: 0px; }"));
        made->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return made;
    }

    void render() {
        FolderRelocationState state;
        // The state is copied out inside the tracked closure and drawn after it, which keeps the
        // widget work out of the tracking. Each run tracks anew.
        observation = Observation::track([&] { state = environment.area<FoldersCoordinator>().relocation(); },
                                         [this] { render(); }, queue);
        draw(LocateScreen::of(state));
    }

    void draw(const LocateScreen& screen) {
        if (page) {
            column->removeWidget(page);
            // Deleted at once together with its labels and buttons, so no pointer to them may be
            // kept across a draw.
            delete page;
        }
        page = new QWidget(root);
        page->setObjectName(qs(std::string(toString(screen.page))));
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(screen.page == LocateScreen::Page::done ? 8 : 12);

        if (screen.page == LocateScreen::Page::picking && !screen.links.empty()) {
            auto* box = new FolderBox(page);
            auto* inner = new QVBoxLayout(box);
            inner->setContentsMargins(10, 10, 10, 10);
            inner->setSpacing(8);
            // The box's margins of 10 on both sides leave 520 - 20 = 500 for the text.
            for (const auto& text : screen.texts) inner->addWidget(wrapped(text, box, contentWidth - 20));
            for (const auto& control : screen.links) inner->addWidget(link(control, box));
            layout->addWidget(box);
        } else {
            for (const auto& text : screen.texts) layout->addWidget(wrapped(text, page));
            if (!screen.links.empty()) {
                auto* links = new QVBoxLayout();
                links->setSpacing(4);
                for (const auto& control : screen.links) links->addWidget(link(control, page));
                layout->addLayout(links);
            }
        }
        if (screen.progress) {
            auto* row = new QHBoxLayout();
            row->setSpacing(10);
            auto* spinner = new QProgressBar(page);
            spinner->setRange(0, 0);
            spinner->setTextVisible(false);
            spinner->setFixedSize(16, 16);
            row->addWidget(spinner);
            // The spinner's 16 and the row's spacing of 10 come off the width: 520 - 26 = 494.
            row->addWidget(wrapped(*screen.progress, page, contentWidth - 26), 1);
            layout->addLayout(row);
        }
        if (screen.leading || screen.trailing) {
            // Added to this page's spacing of 8, it gives the button row the gap of 12 that the
            // other pages have.
            if (screen.page == LocateScreen::Page::done) layout->addSpacing(4);
            auto* row = new QHBoxLayout();
            // With no onReturn action, neither button becomes the default.
            const auto isDefault = [&](const LocateControl& control) {
                return screen.onReturn && *screen.onReturn == control.action;
            };
            if (screen.leading) row->addWidget(button(*screen.leading, isDefault(*screen.leading), page));
            row->addStretch(1);
            if (screen.trailing) row->addWidget(button(*screen.trailing, isDefault(*screen.trailing), page));
            layout->addLayout(row);
        }
        column->addWidget(page);
        // A layout leaves hidden widgets out of its size, and a new child starts hidden, so the
        // page is shown before the root is fitted to it.
        page->show();
        root->adjustSize();
    }
};

LocateFolderSheet::LocateFolderSheet(const SheetContext& context, QWidget* parent)
    : impl_(std::make_unique<Impl>(context)) {
    Impl& impl = *impl_;
    impl.root = new QWidget(parent);
    impl.root->setObjectName(QStringLiteral("locateFolderSheet"));
    impl.root->setFixedWidth(width);
    impl.column = new QVBoxLayout(impl.root);
    impl.column->setContentsMargins(20, 20, 20, 20);
    impl.column->setSpacing(16);
    impl.column->addWidget(makeSheetTitle(std::string(LocateFolderTexts::title), impl.root));
    // Comes last, since draw needs the root and the column, and the page has to land below the
    // title.
    impl.render();
}

LocateFolderSheet::~LocateFolderSheet() = default;

QWidget* LocateFolderSheet::widget() const { return impl_->root; }

void LocateFolderSheet::renderNow() { impl_->render(); }

namespace {

// Keeps the sheet's view as long as its widget lives.
class LocateFolderHolder final : public QObject {
public:
    // The sheet is built first, because its widget has to exist before it can be the holder's
    // parent. From then on, deleting the widget deletes the holder and the sheet with it.
    LocateFolderHolder(const SheetContext& context, QWidget* parent) : sheet(context, parent) {
        setParent(sheet.widget());
    }
    LocateFolderSheet sheet;
};

}  // namespace

QWidget* makeLocateFolderSheet(const SheetContext& context, QWidget* parent) {
    return (new LocateFolderHolder(context, parent))->sheet.widget();
}

}  // namespace velk
