/*
 * Names the sidebar section a selection belongs to and turns selections into text tags and back.
 * debugTag puts a short prefix before the value, except for folders, whose id is the tag itself;
 * fromDebugTag tries the prefixes in turn and takes the folder form last. USB selections nest
 * further fields, parted by control characters, and have their own writer and reader, usbTag and
 * usbFromTag, which must agree on field order and on how set names are encoded. Text that fits no
 * form gives nullopt.
 */
#include "VelkCore/Features/Library/List/Sidebar/SidebarSelection.hpp"

#include <vector>

#include "VelkCore/Support/Text/Joined.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/DataStructures/Overloaded.hpp"

namespace velk {

namespace {

constexpr char unitSeparator = '\x1F';
constexpr char recordSeparator = '\x1E';
// Stands for a set whose name is empty, so that it stays apart from no set.
constexpr std::string_view emptyName = "\x1D";

// Keeps three cases apart in one string: no set becomes empty text, a set with an empty name
// becomes the marker, and other names stand as they are. decodedName reverses this, so the two
// must change together.
std::string encodedName(const std::optional<std::string>& name) {
    if (!name) return {};
    if (name->empty()) return std::string(emptyName);
    return *name;
}

std::optional<std::string> decodedName(std::string_view text) {
    if (text == emptyName) return std::string();
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

// Splits at slashes and drops empty pieces: "a//b/" gives "a" and "b", and empty text gives no
// names.
std::vector<std::string> pathNames(std::string_view text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        if (end > start) names.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// At most `cuts` splits, empty pieces kept.
std::vector<std::string_view> split(std::string_view text, char separator, std::size_t cuts) {
    // The pieces are views into `text`, so they must not outlive it. The last piece takes all that
    // remains, further separators included: one cut of "a|b|c" at '|' gives "a" and "b|c".
    std::vector<std::string_view> pieces;
    while (pieces.size() < cuts) {
        const std::size_t at = text.find(separator);
        if (at == std::string_view::npos) break;
        pieces.push_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    pieces.push_back(text);
    return pieces;
}

// Writes four fields: "usb", the kind of area, its details and the drive. Bank 3 of set "Live" on
// drive "E1" becomes usb, bank, 3 and Live, E1, with a record separator between 3 and Live and
// unit separators between the rest. The drive comes last so that the reader, which cuts three
// times, gets it whole.
std::string usbTag(const UsbSelection& usb) {
    // std::visit needs the same result type from each lambda, hence the spelled-out pairs.
    const auto [kind, text] = std::visit(
        Overloaded{
            [](const UsbSelection::Set& set) { return std::pair<std::string, std::string>("set", encodedName(set.name)); },
            [](const UsbSelection::Bank& bank) {
                return std::pair<std::string, std::string>(
                    "bank", NumberText::integer(bank.number) + recordSeparator + encodedName(bank.set));
            },
            [](const UsbSelection::Pool&) { return std::pair<std::string, std::string>("pool", ""); },
            [](const UsbSelection::PoolFolder& folder) {
                return std::pair<std::string, std::string>("poolfolder", joined(folder.path, "/"));
            },
            [](const UsbSelection::SetPoolFolder& folder) {
                return std::pair<std::string, std::string>(
                    "setpoolfolder", encodedName(folder.set) + recordSeparator + joined(folder.path, "/"));
            },
        },
        usb.area);
    // Starts from a std::string because a literal plus a char would be pointer arithmetic.
    return std::string("usb") + unitSeparator + kind + unitSeparator + text + unitSeparator + usb.drive;
}

std::optional<UsbSelection::Area> usbArea(std::string_view kind, std::string_view text) {
    if (kind == "pool") return UsbSelection::Pool{};
    if (kind == "poolfolder") {
        auto names = pathNames(text);
        if (names.empty()) return std::nullopt;
        return UsbSelection::PoolFolder{std::move(names)};
    }
    if (kind == "setpoolfolder") {
        const auto pieces = split(text, recordSeparator, 1);
        // An empty set name was written as the marker, so an empty first piece is not a valid set
        // and the tag is refused.
        if (pieces.size() != 2 || pieces[0].empty() || pieces[1].empty()) return std::nullopt;
        return UsbSelection::SetPoolFolder{decodedName(pieces[0]).value_or(""), pathNames(pieces[1])};
    }
    if (kind == "set") return UsbSelection::Set{decodedName(text)};
    if (kind == "bank") {
        const auto pieces = split(text, recordSeparator, 1);
        if (pieces.size() != 2) return std::nullopt;
        // The number must parse, while the set may be absent: an empty second piece decodes to a
        // bank without a set.
        const auto number = NumberText::parseInt(pieces[0]);
        if (!number) return std::nullopt;
        return UsbSelection::Bank{decodedName(pieces[1]), *number};
    }
    return std::nullopt;
}

std::optional<UsbSelection> usbFromTag(std::string_view tag) {
    const auto pieces = split(tag, unitSeparator, 3);
    // Fewer than three separators leave fewer than four pieces, and the tag is refused.
    if (pieces.size() != 4 || pieces[0] != "usb") return std::nullopt;
    auto area = usbArea(pieces[1], pieces[2]);
    if (!area) return std::nullopt;
    return UsbSelection{std::string(pieces[3]), std::move(*area)};
}

// Checks for the form of FolderNode ids, an integer before the first bar: "12|Drums/" passes,
// "|Drums/" and "Drums|1" do not. What follows the bar is not examined, nor whether such a folder
// exists.
bool isFolderID(std::string_view text) {
    const std::size_t bar = text.find('|');
    return bar != std::string_view::npos && bar > 0 && NumberText::parseInt(text.substr(0, bar)).has_value();
}

}  // namespace

SidebarSection SidebarSelection::section() const {
    // There is no catch-all lambda, so a new kind of selection has to be given its section here
    // before this compiles.
    return std::visit(Overloaded{
                          [](const Smart&) { return SidebarSection::filters; },
                          [](const Folder&) { return SidebarSection::folders; },
                          [](const Collection&) { return SidebarSection::collections; },
                          [](const Tag&) { return SidebarSection::tags; },
                          [](const Category&) { return SidebarSection::categories; },
                          [](const Mood&) { return SidebarSection::moods; },
                          [](const UsbSelection&) { return SidebarSection::usbDrives; },
                      },
                      value);
}

std::string SidebarSelection::debugTag() const {
    return std::visit(Overloaded{
                          [](const Smart& smart) { return "smart." + std::string(toString(smart.filter)); },
                          [](const Folder& folder) { return folder.id; },
                          [](const Collection& collection) { return "col." + NumberText::integer(collection.id); },
                          [](const Tag& tag) { return "tag." + tag.name; },
                          [](const Category& category) { return "cat." + category.name; },
                          [](const Mood& mood) { return "mood." + mood.name; },
                          [](const UsbSelection& usb) { return usbTag(usb); },
                      },
                      value);
}

std::optional<SidebarSelection> SidebarSelection::fromDebugTag(std::string_view tag) {
    // Returns what follows the prefix as a view into `tag`; the selections below copy it into
    // strings of their own.
    const auto rest = [&](std::string_view prefix) -> std::optional<std::string_view> {
        if (!tag.starts_with(prefix)) return std::nullopt;
        return tag.substr(prefix.size());
    };
    // Once a prefix matches, a bad remainder ends in nullopt and is not tried as another form.
    if (auto raw = rest("smart.")) {
        if (auto filter = smartFilterFrom(*raw)) return SidebarSelection{Smart{*filter}};
        return std::nullopt;
    }
    if (auto digits = rest("col.")) {
        if (auto id = NumberText::parseInt(*digits)) return SidebarSelection{Collection{*id}};
        return std::nullopt;
    }
    // Names are taken as they come, even when empty.
    if (auto name = rest("cat.")) return SidebarSelection{Category{std::string(*name)}};
    if (auto name = rest("mood.")) return SidebarSelection{Mood{std::string(*name)}};
    if (auto name = rest("tag.")) return SidebarSelection{Tag{std::string(*name)}};
    if (tag.starts_with(std::string("usb") + unitSeparator)) {
        if (auto usb = usbFromTag(tag)) return SidebarSelection{std::move(*usb)};
        return std::nullopt;
    }
    // Comes last because a folder tag has no prefix. Its id starts with a number, so the checks
    // above cannot claim it.
    if (isFolderID(tag)) return SidebarSelection{Folder{std::string(tag)}};
    return std::nullopt;
}

}  // namespace velk
