/*
 * Keeps one process-wide map from view kinds to the functions that make them. Registrar objects in
 * the views' sources fill it through add during static initialisation, and make looks kinds up in
 * it later. A kind nobody registered gets a blank placeholder frame instead of an error.
 */
#include "VelkStudio/Views/ViewFactory.hpp"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>
#include <map>
#include <stdexcept>
#include <string>

#include "VelkStudio/Views/QtText.hpp"

namespace velk {

namespace {

struct Registered {
    ViewFactory::Maker make = nullptr;
    bool placeholder = false;
};

// Built on first use, so a Registrar in any source file can add to it whatever order the files'
// statics are initialised in.
std::map<ViewKind, Registered>& registered() {
    static std::map<ViewKind, Registered> views;
    return views;
}

}  // namespace

void ViewFactory::add(ViewKind kind, Maker make, bool placeholder) {
    // Kinds compare by name, so two views sharing a name collide. Thrown from a static Registrar,
    // this ends the program before main.
    if (!registered().emplace(kind, Registered{make, placeholder}).second)
        throw std::logic_error("view kind registered twice: " + std::string(kind.name));
}

QWidget* ViewFactory::make(ViewKind kind, const AppEnvironment& environment, MainQueue& queue, QWidget* parent) {
    const auto found = registered().find(kind);
    if (found == registered().end()) return placeholder(kind, "", parent);
    return found->second.make(kind, environment, queue, parent);
}

bool ViewFactory::isPlaceholder(ViewKind kind) {
    const auto found = registered().find(kind);
    // An unregistered kind counts too, matching what make shows for it.
    return found == registered().end() || found->second.placeholder;
}

std::vector<ViewKind> ViewFactory::kinds() {
    std::vector<ViewKind> all;
    for (const auto& [kind, view] : registered()) all.push_back(kind);
    return all;
}

QWidget* ViewFactory::placeholder(ViewKind kind, std::string_view caption, QWidget* parent) {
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

QWidget* ViewFactory::closedDrawer(ViewKind kind, QWidget* parent) {
    auto* drawer = new QWidget(parent);
    drawer->setObjectName(qs(toString(kind)));
    drawer->setFixedHeight(0);
    drawer->hide();
    return drawer;
}

}  // namespace velk
