#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarLayout.hpp"
#include "VelkCore/Model/Records/UsbSelection.hpp"

namespace velk {

// The one selected sidebar row, and its tag: a text form that reads back
// to an equal selection.
struct SidebarSelection {
    struct Smart {
        SmartFilter filter{};
        bool operator==(const Smart&) const = default;
    };
    struct Folder {
        std::string id;  // a FolderNode id
        bool operator==(const Folder&) const = default;
    };
    struct Collection {
        std::int64_t id = 0;
        bool operator==(const Collection&) const = default;
    };
    struct Tag {
        std::string name;
        bool operator==(const Tag&) const = default;
    };
    struct Category {
        std::string name;
        bool operator==(const Category&) const = default;
    };
    struct Mood {
        std::string name;
        bool operator==(const Mood&) const = default;
    };
    using Value = std::variant<Smart, Folder, Collection, Tag, Category, Mood, UsbSelection>;

    Value value;

    SidebarSection section() const;
    std::string debugTag() const;
    // Nothing when the text is not a tag of any selection.
    static std::optional<SidebarSelection> fromDebugTag(std::string_view tag);

    bool operator==(const SidebarSelection&) const = default;
};

}  // namespace velk
