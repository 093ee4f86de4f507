/*
 * Reads the sample list as a screen reader would, through Qt's accessibility interfaces and not
 * through the model. The walk goes three levels down, from the list to rows, cells and the leaves
 * inside a cell, and builds JSON on the way. The report at the end ties it to the window command:
 * its --accessibility value is the row count, and without one the result is null.
 */
#include "WindowAccessibilityReport.hpp"

#include <nlohmann/json.hpp>

#include <QAccessible>
#include <QWidget>

#include <stdexcept>

#include "VelkStudio/Composition/Library/LibraryColumn.hpp"
#include "Options.hpp"
#include "WindowReports.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Views/Library/LibraryTable.hpp"

namespace velkdev {

namespace {

// Gives null for an empty text, so that an element which says nothing stands out from one with
// words.
nlohmann::ordered_json optionalTextWindowAccessibilityReport(const QAccessibleInterface* element, QAccessible::Text which) {
    const QString text = element->text(which);
    if (text.isEmpty()) return nullptr;
    return text.toStdString();
}

// Names the few roles the report tells apart; anything else becomes "other".
std::string roleName(QAccessible::Role role) {
    switch (role) {
        case QAccessible::Button: return "button";
        case QAccessible::Graphic: return "image";
        case QAccessible::StaticText: return "text";
        case QAccessible::Cell: return "cell";
        default: return "other";
    }
}

std::string columnID(QAccessibleInterface* cell) {
    const auto& all = velk::LibraryColumn::all();
    const QAccessibleTableCellInterface* place = cell->tableCellInterface();
    // A cell without a table interface gets all.size(), one past the last column, and a negative
    // index turns into a huge number in the cast. Both fail the range test below and give an empty
    // id.
    const auto index = place ? static_cast<std::size_t>(place->columnIndex()) : all.size();
    return index < all.size() ? std::string(all[index].id()) : std::string();
}

}  // namespace

nlohmann::ordered_json accessibilityReport(QWidget* table, const std::optional<std::string>& count) {
    if (!count) return nullptr;
    int rows = 0;
    // stoi throws invalid_argument for text without a number and out_of_range for one too large.
    // Both are logic_errors, so one handler turns them into a message that quotes the input.
    try {
        rows = std::stoi(*count);
    } catch (const std::logic_error&) {
        throw std::runtime_error("--accessibility takes a number of rows, not " + *count + ".");
    }
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(table);
    // No accessible interface gives an empty array, which differs from the null returned without a
    // count.
    if (!list) return out;
    // Asking for more rows than the list has gives all of them; zero or a negative number gives
    // none.
    for (int index = 0; index < std::min(rows, list->childCount()); ++index) {
        QAccessibleInterface* row = list->child(index);
        nlohmann::ordered_json cells = nlohmann::ordered_json::array();
        // The test of row is part of the condition, so a row without an interface is still listed,
        // with no cells.
        for (int c = 0; row && c < row->childCount(); ++c) {
            QAccessibleInterface* cell = row->child(c);
            nlohmann::ordered_json leaves = nlohmann::ordered_json::array();
            for (int l = 0; l < cell->childCount(); ++l) {
                QAccessibleInterface* leaf = cell->child(l);
                leaves.push_back({{"role", roleName(leaf->role())},
                                  {"label", optionalTextWindowAccessibilityReport(leaf, QAccessible::Name)},
                                  {"enabled", !leaf->state().disabled}});
            }
            cells.push_back({{"column", columnID(cell)},
                             {"value", optionalTextWindowAccessibilityReport(cell, QAccessible::Value)},
                             {"label", optionalTextWindowAccessibilityReport(cell, QAccessible::Name)},
                             {"leaves", leaves}});
        }
        out.push_back({{"row", index}, {"cells", cells}});
    }
    return out;
}

}  // namespace velkdev

namespace {

// Listing the option under values is what lets the window command accept --accessibility with a
// value after it.
VELKDEV_WINDOW_REPORT({.name = "accessibility",
                       .summary = "accessibility: what a screen reader is told of the list's first N rows ([{row, "
                                  "cells: [{column, value, label, leaves: [{role, label, enabled}]}]}]), null without N",
                       .usage = "--accessibility N",
                       .values = {"--accessibility"},
                       .order = 80,
                       .add = [](velkdev::WindowLook& look, velkdev::Json& out) {
                           out["accessibility"] =
                                   velkdev::accessibilityReport(look.app.table().widget(), look.options.value("--accessibility"));
                       }});

}  // namespace
