/*
 * Turns a tree of SampleMenuEntry values into Qt menus, recursing for submenus. Each QAction keeps
 * its own copy of the entry's callback and queues it on the application object when triggered, so
 * the entries need not outlive the call.
 */
#include "VelkStudio/Views/SampleMenuView.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace velk {

QString SampleMenuView::title(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void SampleMenuView::fill(QMenu& menu, const std::vector<SampleMenuEntry>& entries) {
    for (const SampleMenuEntry& entry : entries) {
        switch (entry.kind) {
        case SampleMenuEntry::Kind::divider: menu.addSeparator(); break;
        case SampleMenuEntry::Kind::submenu: fill(*menu.addMenu(title(entry.title)), entry.children); break;
        case SampleMenuEntry::Kind::action: {
            QAction* action = menu.addAction(title(entry.title));
            // Read by the menu's style and by tests: the action destroys what it acts on.
            if (entry.destructive) action->setProperty("destructive", true);
            if (!entry.enabled) {
                action->setEnabled(false);
                action->setToolTip(QString::fromStdString(entry.reason));
                action->setStatusTip(QString::fromStdString(entry.reason));
                // QMenu hides tooltips by default; without this the reason would never appear on
                // hover. It is set on the menu that directly holds the entry.
                menu.setToolTipsVisible(true);
            }
            QObject::connect(action, &QAction::triggered, action, [run = entry.run] {
                // The action may rebuild or delete the menu that holds it.
                if (run) QMetaObject::invokeMethod(QCoreApplication::instance(), run, Qt::QueuedConnection);
            });
            break;
        }
        }
    }
}

QMenu* SampleMenuView::make(const std::vector<SampleMenuEntry>& entries, QWidget* parent) {
    auto* menu = new QMenu(parent);
    // The pointer is good only until the menu closes. A chosen callback still runs, since it waits
    // on the application, not on the menu.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fill(*menu, entries);
    return menu;
}

}  // namespace velk
