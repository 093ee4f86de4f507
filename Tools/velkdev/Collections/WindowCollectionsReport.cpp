// velkdev window's "collections" report: the sidebar's collection rows and
// the collection header as shown; --collection-menu ID opens a row's menu
// and adds its titles.
#include <nlohmann/json.hpp>

#include <QAction>
#include <QMenu>

#include <charconv>
#include <stdexcept>

#include "Options.hpp"
#include "WindowReports.hpp"
#include "WindowStates.hpp"
#include "VelkStudio/Coordination/Collections/CollectionMenus.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Views/Collections/CollectionHeaderView.hpp"
#include "VelkStudio/Views/MainWindowView.hpp"
#include "VelkStudio/Views/Library/SidebarView.hpp"

namespace {

using velkdev::Json;

// Reads the sidebar's collection rows and the collection header out of the running window and
// writes them as JSON. Both views are rendered first, so the report shows their current content
// and not an earlier drawing. When a row's menu is asked for, the act step opens it, stores its
// titles in the look's kept values and closes it; the add step later copies them into the output.
// A window without a sidebar is an error, while one without a visible header just reports null.
velk::SidebarView& sidebarForCollections(velk::StudioApp& app) {
    velk::SidebarView* sidebar = velk::SidebarView::of(app.mainView().view(velk::ViewKinds::sidebar));
    if (!sidebar) throw std::runtime_error("The window has no sidebar.");
    return *sidebar;
}

Json collectionReportText(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Json collectionRows(velk::StudioApp& app) {
    velk::SidebarView& sidebar = sidebarForCollections(app);
    sidebar.renderNow();
    Json rows = Json::array();
    for (const velk::SidebarRow& row : sidebar.rows()) {
        // The sidebar's list also holds rows that stand for no collection; only those with a
        // collection id are reported.
        if (!row.collectionID) continue;
        Json disclosure = nullptr;
        // Null means the row has no disclosure at all, "none" that it has one but no children.
        // Only a row with children is reported as open or closed.
        if (row.hasDisclosure) disclosure = !row.hasChildren ? "none" : row.isOpen ? "open" : "closed";
        rows.push_back(Json{{"id", *row.collectionID},
                            {"name", row.title},
                            {"count", row.count.value_or(0)},
                            {"depth", row.depth},
                            {"disclosure", disclosure},
                            {"icon", row.symbol}});
    }
    return rows;
}

Json collectionHeaderJson(velk::StudioApp& app) {
    QWidget* widget = app.mainView().view(velk::ViewKinds::collectionHeader);
    velk::CollectionHeaderView* header = velk::CollectionHeaderView::of(widget);
    // The header is tested first, so the widget is dereferenced only once a header view was found
    // for it. A hidden header counts as none.
    if (!header || !widget->isVisible()) return nullptr;
    header->renderNow();
    const auto& look = header->look();
    // After rendering, the header may still have nothing to show, which is reported as null like a
    // missing one.
    if (!look) return nullptr;
    return Json{{"title", look->title},
                {"metadata", collectionReportText(look->metadata)},
                {"description", look->description},
                {"toggle", collectionReportText(look->toggle)},
                {"failure", collectionReportText(look->failure)},
                {"minHeight", look->minHeight},
                {"accessibility", look->accessibility}};
}

// The menu's titles as shown ("&&" is Qt's escape of "&"), "-" for a
// divider, a submenu as {title, items}.
Json collectionMenuJson(const QMenu& menu) {
    Json items = Json::array();
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            items.push_back("-");
            continue;
        }
        // Turns the escaped form back into what the user reads: "Kits && Loops" becomes "Kits &
        // Loops".
        const std::string title = action->text().replace(QStringLiteral("&&"), QStringLiteral("&")).toStdString();
        if (QMenu* inner = action->menu()) {
            // Submenus are read by the same function, so nesting of any depth comes out as nested
            // items.
            items.push_back(Json{{"title", title}, {"items", collectionMenuJson(*inner)}});
        } else {
            items.push_back(title);
        }
    }
    return items;
}

void openCollectionMenu(velkdev::WindowLook& look) {
    const auto value = look.options.value("--collection-menu");
    if (!value) return;
    std::int64_t id = 0;
    const char* end = value->data() + value->size();
    // The whole value must be a number: for "12a" the parse stops at the a, short of the end, and
    // the value is refused. The empty value needs its own test, because there the parse stops at
    // once at a position that is already the end.
    if (value->empty() || std::from_chars(value->data(), end, id).ptr != end)
        throw std::runtime_error("--collection-menu takes a collection id, not " + *value + ".");
    velk::SidebarView& sidebar = sidebarForCollections(look.app);
    // The rows must be up to date before one is looked up by id, or a collection that was just
    // added would not be found.
    sidebar.renderNow();
    QMenu* menu = sidebar.openCollectionMenu(id);
    if (!menu) throw std::runtime_error("No collection row shows the id " + *value + ".");
    // The titles are copied out while the menu is open, so nothing refers to the menu once it is
    // closed.
    look.kept["collectionMenu"] = collectionMenuJson(*menu);
    menu->close();
}

VELKDEV_WINDOW_REPORT({.name = "collections",
                       .summary = "collections: {rows: [{id, name, count, depth, disclosure (open, closed, none or "
                                  "null), icon}], header: {title, metadata, description, toggle, failure, minHeight, "
                                  "accessibility} or null}, when the library has collections or when named; "
                                  "--collection-menu ID adds collectionMenu, the titles of that row's menu with their "
                                  "submenus",
                       .usage = "--collection-menu ID",
                       .values = {"--collection-menu"},
                       .order = 45,
                       .actOrder = 40,
                       .act = openCollectionMenu,
                       .add = [](velkdev::WindowLook& look, Json& out) {
                           Json rows = collectionRows(look.app);
                           // Only with collections, a menu asked for or when named, so the window's
                           // other outputs stay as they were.
                           const auto asked = look.options.value("--report");
                           // The name counts wherever it stands in the option's value, so it is
                           // also found in a list of several reports.
                           const bool named = asked && asked->find("collections") != std::string::npos;
                           // The report is dropped only if all three hold: no rows, not named and
                           // no menu kept. When named in a library without collections it still
                           // appears, with an empty list of rows.
                           if (rows.empty() && !named && !look.kept.contains("collectionMenu")) return;
                           out["collections"] = Json{{"rows", std::move(rows)}, {"header", collectionHeaderJson(look.app)}};
                           if (look.kept.contains("collectionMenu")) out["collectionMenu"] = look.kept["collectionMenu"];
                       }});

}  // namespace
