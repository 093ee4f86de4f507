/*
 * Reports the sidebar's sections and rows as drawn, and types the --press keys into the window.
 * Keys are sent as Qt press and release events to whichever widget has the focus, and the model
 * settles after each one, so a key acts on the result of the one before. The report renders the
 * sidebar before reading it. Both paths reach the sidebar through one helper that throws when the
 * window has none.
 */
#include "WindowSidebarReport.hpp"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

#include <algorithm>
#include <stdexcept>

#include "WindowStates.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Views/MainWindowView.hpp"
#include "VelkStudio/Views/Library/SidebarView.hpp"
#include "Options.hpp"
#include "WindowReports.hpp"

namespace velkdev {

namespace {

velk::SidebarView& sidebarOfWindowSidebarReport(velk::StudioApp& app) {
    velk::SidebarView* sidebar = velk::SidebarView::of(app.mainView().view(velk::ViewKinds::sidebar));
    if (!sidebar) throw std::runtime_error("The window has no sidebar.");
    return *sidebar;
}

// What the key types: letters in lower case unless Shift is held, digits, a space.
QString typedText(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // A key held with Ctrl, Alt or Meta is a command and carries no text, so a text field does not
    // insert a letter for it.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return {};
    if (key == Qt::Key_Space) return QStringLiteral(" ");
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Counts from the letter A, as Qt's letter keys are consecutive: Key_C is 2 past Key_A and
        // gives 'c', or 'C' with Shift.
        const QChar letter(static_cast<char16_t>('a' + (key - Qt::Key_A)));
        return modifiers & Qt::ShiftModifier ? QString(letter.toUpper()) : QString(letter);
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return QString(QChar(static_cast<char16_t>('0' + (key - Qt::Key_0))));
    if (key == Qt::Key_Escape) return QStringLiteral("\x1b");
    return {};
}

// A drive row's place in the outline, its badge and its menu.
void addDriveRowFacts(velk::SidebarView& sidebar, int index, Json& shown) {
    // The index must be the row's place in the sidebar's full row list, not within its section;
    // at() throws if it is out of range.
    const velk::SidebarRow& row = sidebar.rows().at(static_cast<std::size_t>(index));
    shown["depth"] = row.depth;
    shown["open"] = row.isOpen;
    shown["badge"] = row.badge ? Json(*row.badge) : Json(nullptr);
    Json menu = Json::array();
    for (const velk::DeviceMenuItem& item : sidebar.driveMenu(index))
        if (item.action != velk::DeviceMenuItem::Action::divider)
            menu.push_back(Json{{"title", item.title}, {"enabled", item.enabled}});
    shown["menu"] = std::move(menu);
}

}  // namespace

Json sidebarReport(velk::StudioApp& app) {
    velk::SidebarView& sidebar = sidebarOfWindowSidebarReport(app);
    // Rendered first so that shown() and the row indexes used below describe the same, current
    // state.
    sidebar.renderNow();
    Json sections = Json::array();
    for (const auto& section : sidebar.shown()) {
        Json rows = Json::array();
        for (const auto& row : section.rows) {
            Json shown{{"title", row.title},
                       {"count", row.count ? Json(*row.count) : Json(nullptr)},
                       {"selected", row.selected}};
            // Only drive rows have the outline, badge and menu fields; rows of other sections
            // leave these keys out instead of writing null.
            if (section.section == velk::SidebarSection::usbDrives) addDriveRowFacts(sidebar, row.index, shown);
            rows.push_back(std::move(shown));
        }
        sections.push_back(Json{{"section", std::string(velk::toString(section.section))}, {"rows", rows}});
    }
    return sections;
}

void pressKeys(velk::StudioApp& app, const std::vector<std::string>& keys) {
    if (keys.empty()) return;
    // Looked up before the keys are read, so a window without a sidebar throws even if each text
    // turns out to be a control's name.
    velk::SidebarView& sidebar = sidebarOfWindowSidebarReport(app);
    for (const std::string& text : keys) {
        // A control's name ("add-effect") is pressed by that control's report.
        if (text.find('-') != std::string::npos &&
            std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; }))
            continue;
        const QKeySequence sequence = QKeySequence::fromString(QString::fromStdString(text));
        // An unreadable text gives either no key or Key_unknown, so both are tested; the empty
        // test comes first because sequence[0] needs an entry.
        if (sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown)
            throw std::runtime_error("--press takes a key such as Down, Ctrl+F or Space, not " + text + ".");
        // Only the first combination of a sequence is sent: "Ctrl+K, Ctrl+C" presses Ctrl+K alone.
        const QKeyCombination combination = sequence[0];
        if (!QApplication::focusWidget()) sidebar.list()->setFocus(Qt::OtherFocusReason);
        // Asked for again because setFocus may not take effect, for example in a window that is
        // not active; the main window then gets the key.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : app.mainWindow();
        const QString typed = typedText(combination.key(), combination.keyboardModifiers());
        QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers(), typed);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers(), typed);
        // The press may have moved the focus, as a search shortcut does, so the release goes to
        // the widget focused now, and to the first target only when nothing is.
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : target, &release);
        settleQuiet(app.model());
    }
    settleQuiet(app.model());
}

}  // namespace velkdev

namespace {

VELKDEV_WINDOW_REPORT({.name = "sidebar",
                       .summary = "sidebar: the shown sections in order with their rows ({title, count, selected}; drive rows also "
                                  "depth, open, badge and menu [{title, enabled}]), "
                                  "a collapsed one with none; each --press KEY is typed first (\"Down\", \"Ctrl+F\")",
                       .usage = "--press KEY...",
                       .values = {"--press"},
                       .order = 40,
                       .actOrder = 30,
                       .act = [](velkdev::WindowLook& look) { velkdev::pressKeys(look.app, look.options.values("--press")); },
                       .add = [](velkdev::WindowLook& look,
                                 velkdev::Json& out) { out["sidebar"] = velkdev::sidebarReport(look.app); }});

}  // namespace
