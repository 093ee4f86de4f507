#include "VelkStudio/Views/ViewFactory.hpp"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Views/DriveBrowser.hpp"
#include "VelkStudio/Views/FilterBar.hpp"
#include "VelkStudio/Views/Inspector/InspectorView.hpp"
#include "VelkStudio/Views/SidebarView.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

std::string_view toString(ViewKind kind) {
    switch (kind) {
    case ViewKind::sidebar: return "sidebar";
    case ViewKind::filterBar: return "filterBar";
    case ViewKind::collectionHeader: return "collectionHeader";
    case ViewKind::inspector: return "inspector";
    case ViewKind::driveBrowser: return "driveBrowser";
    case ViewKind::map: return "map";
    case ViewKind::places: return "places";
    case ViewKind::effects: return "effects";
    case ViewKind::melody: return "melody";
    case ViewKind::drums: return "drums";
    case ViewKind::sampleEditor: return "sampleEditor";
    case ViewKind::tourCard: return "tourCard";
    }
    return "view";
}

namespace {

// A named stand-in with a quiet caption, so a window with unbuilt views
// still shows where each goes.
QWidget* placeholder(ViewKind kind, std::string_view caption, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(qs(toString(kind)));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 8, 12, 8);
    auto* label = new QLabel(qs(caption), frame);
    label->setAlignment(Qt::AlignCenter);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    layout->addWidget(label);
    return frame;
}

QWidget* closedDrawer(ViewKind kind, QWidget* parent) {
    auto* drawer = new QWidget(parent);
    drawer->setObjectName(qs(toString(kind)));
    drawer->setFixedHeight(0);
    drawer->hide();
    return drawer;
}

}  // namespace

QWidget* ViewFactory::make(ViewKind kind, const AppEnvironment& environment, MainQueue& queue, QWidget* parent) {
    switch (kind) {
    case ViewKind::sidebar: return SidebarView::make(environment, queue, parent)->widget();
    case ViewKind::filterBar: return FilterBar::make(environment.model, queue, parent)->widget();
    case ViewKind::collectionHeader: return placeholder(kind, "Collection", parent);
    case ViewKind::inspector: return InspectorView::make(environment.model, queue, parent)->widget();
    case ViewKind::driveBrowser: return DriveBrowser::make(environment, queue, parent);
    case ViewKind::map: return placeholder(kind, "Sound Map", parent);
    case ViewKind::places: return placeholder(kind, "Places", parent);
    case ViewKind::tourCard: return closedDrawer(kind, parent);
    case ViewKind::effects:
    case ViewKind::melody:
    case ViewKind::drums:
    case ViewKind::sampleEditor: return closedDrawer(kind, parent);
    }
    return placeholder(kind, "", parent);
}

bool ViewFactory::isPlaceholder(ViewKind kind) {
    return kind != ViewKind::filterBar && kind != ViewKind::sidebar && kind != ViewKind::driveBrowser &&
           kind != ViewKind::inspector;
}

}  // namespace velk
