/*
 * Lays out a symbol, a sentence and two buttons in a centred column, and keeps the demo button in
 * step with the model. build() runs once and ends with the first render(); after that a tracked
 * change of isDemoBusy() runs render() again. The clicks only call coordinators.
 */
#include "VelkStudio/Views/Library/EmptyLibraryView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "VelkStudio/Composition/Window/MainWindowValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"
#include "VelkStudio/Coordination/Window/WindowCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"

namespace velk {

struct EmptyLibraryView::Impl {
    AppModel& model;
    MainQueue& queue;
    QWidget* root = nullptr;
    QLabel* symbol = nullptr;
    QLabel* sentence = nullptr;
    QPushButton* choose = nullptr;
    QPushButton* demo = nullptr;
    // Declared last, so it is destroyed first, while the members its callback uses still exist.
    Observation observation;

    Impl(AppModel& model, MainQueue& queue) : model(model), queue(queue) {}

    void build(QWidget* parent) {
        root = new QWidget(parent);
        root->setObjectName(QStringLiteral("emptyLibrary"));
        auto* column = new QVBoxLayout(root);
        column->setSpacing(14);
        column->addStretch(1);
        // Built as if not busy; render() then sets the one part it takes from the busy state, the
        // demo button's enabled flag.
        const EmptyLibraryContent content = emptyLibraryContent(false);
        symbol = new QLabel(root);
        symbol->setAlignment(Qt::AlignCenter);
        symbol->setPixmap(SymbolIcons::pixmap(content.symbol, root->palette().color(QPalette::PlaceholderText), 56));
        symbol->setAccessibleName(QString());
        column->addWidget(symbol);
        sentence = new QLabel(QString::fromStdString(content.sentence), root);
        sentence->setAlignment(Qt::AlignCenter);
        QFont title = sentence->font();
        // Relative to the label's own font, so 10 points become 15.5 and a larger base font grows
        // with it.
        title.setPointSizeF(title.pointSizeF() * 1.55);
        sentence->setFont(title);
        column->addWidget(sentence);
        auto* buttons = new QHBoxLayout();
        buttons->addStretch(1);
        choose = new QPushButton(QString::fromStdString(content.chooseTitle), root);
        choose->setDefault(true);
        choose->setMinimumHeight(30);
        demo = new QPushButton(QString::fromStdString(content.demoTitle), root);
        demo->setMinimumHeight(30);
        buttons->addWidget(choose);
        buttons->addWidget(demo);
        buttons->addStretch(1);
        column->addLayout(buttons);
        column->addStretch(1);
        QObject::connect(choose, &QPushButton::clicked, root,
                         [this] { area<FoldersCoordinator>(this->model).chooseFolder(); });
        QObject::connect(demo, &QPushButton::clicked, root,
                         [this] { area<FirstRunCoordinator>(this->model).chooseDemoFolder(); });
        render();
    }

    void render() {
        bool busy = false;
        // Only isDemoBusy() is read inside the tracked function, so the sentence and titles are
        // not watched. The callback calls render() again, which reads the flag anew and stores a
        // new observation in place of the last.
        observation = Observation::track([&] { busy = area<WindowCoordinator>(model).isDemoBusy(); },
                                         [this] { render(); }, queue);
        demo->setEnabled(emptyLibraryContent(busy).demoEnabled);
    }
};

EmptyLibraryView::EmptyLibraryView(AppModel& model, MainQueue& queue, QWidget* parent)
    : impl_(std::make_unique<Impl>(model, queue)) {
    impl_->build(parent);
}

EmptyLibraryView::~EmptyLibraryView() = default;

QWidget* EmptyLibraryView::widget() const { return impl_->root; }

}  // namespace velk
