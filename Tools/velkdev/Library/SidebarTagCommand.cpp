/*
 * Reads sidebar selection tags, shows what each was understood as, and writes each back as a tag,
 * so the two can be compared. A parsed selection is taken apart by its kind, and one on a USB
 * drive is further split by area. A tag that can't be read still gets an answer, with nulls in
 * place of the selection.
 */
#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "JsonValues.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarSelection.hpp"
#include "VelkCore/Support/DataStructures/Overloaded.hpp"

namespace {

using velk::Overloaded;
using velk::UsbSelection;

// Names the area and adds the fields that belong to it. There is no catch-all, so an area type
// added to the variant stops this from compiling until it has a case here. The set and bank areas
// pass their set through orNull, while a set's pool folder writes its set as it is.
velkdev::Json areaJson(const UsbSelection::Area& area) {
    return std::visit(Overloaded{
                          [](const UsbSelection::Set& set) {
                              return velkdev::Json{{"area", "set"}, {"set", velkdev::json::orNull(set.name)}};
                          },
                          [](const UsbSelection::Bank& bank) {
                              return velkdev::Json{
                                  {"area", "bank"}, {"set", velkdev::json::orNull(bank.set)}, {"bank", bank.number}};
                          },
                          [](const UsbSelection::Pool&) { return velkdev::Json{{"area", "pool"}}; },
                          [](const UsbSelection::PoolFolder& folder) {
                              return velkdev::Json{{"area", "poolFolder"}, {"path", folder.path}};
                          },
                          [](const UsbSelection::SetPoolFolder& folder) {
                              return velkdev::Json{
                                  {"area", "setPoolFolder"}, {"set", folder.set}, {"path", folder.path}};
                          },
                      },
                      area);
}

velkdev::Json selectionJson(const velk::SidebarSelection& selection) {
    using Sel = velk::SidebarSelection;
    // Each kind of selection has its own case and its own key for what identifies it: a filter, an
    // id or a name. As in areaJson, a new kind must be added here before the code compiles.
    return std::visit(
        Overloaded{
            [](const Sel::Smart& smart) {
                return velkdev::Json{{"kind", "smart"}, {"filter", std::string(velk::toString(smart.filter))}};
            },
            [](const Sel::Folder& folder) { return velkdev::Json{{"kind", "folder"}, {"id", folder.id}}; },
            [](const Sel::Collection& collection) {
                return velkdev::Json{{"kind", "collection"}, {"id", collection.id}};
            },
            [](const Sel::Tag& tag) { return velkdev::Json{{"kind", "tag"}, {"name", tag.name}}; },
            [](const Sel::Category& category) { return velkdev::Json{{"kind", "category"}, {"name", category.name}}; },
            [](const Sel::Mood& mood) { return velkdev::Json{{"kind", "mood"}, {"name", mood.name}}; },
            [](const UsbSelection& usb) {
                auto json = velkdev::Json{{"kind", "usb"}, {"drive", usb.drive}};
                // Merges the area's keys into the same object instead of nesting them. Bank 3 of a
                // set gives kind, drive, area "bank", set and bank 3 side by side. update()
                // overwrites keys that are already there, so an area must not use "kind" or
                // "drive".
                json.update(areaJson(usb.area));
                return json;
            },
        },
        selection.value);
}

VELKDEV_COMMAND("sidebar-tag", "TAG...", "read sidebar selection tags and write them again",
                [](const velkdev::Args& args) {
                    return velkdev::forEachInput(args, [](const std::string& tag) {
                        const auto selection = velk::SidebarSelection::fromDebugTag(tag);
                        // The answer has the same four keys as for a good tag, so a reader of the
                        // output finds nulls and not missing keys.
                        if (!selection) {
                            return velkdev::Json{
                                {"tag", tag}, {"selection", nullptr}, {"section", nullptr}, {"tagAgain", nullptr}};
                        }
                        // "tagAgain" is written from the parsed selection and not copied from the
                        // input, so a difference from "tag" shows what reading and writing
                        // changed.
                        return velkdev::Json{{"tag", tag},
                                             {"selection", selectionJson(*selection)},
                                             {"section", std::string(velk::toString(selection->section()))},
                                             {"tagAgain", selection->debugTag()}};
                    });
                });

}  // namespace
