#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Library/List/Sidebar/FolderNode.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

class Preferences;

// The sections of the library sidebar, in their default order.
enum class SidebarSection : std::uint8_t { filters, collections, categories, moods, tags, usbDrives, folders };
inline constexpr SidebarSection allSidebarSections[] = {
    SidebarSection::filters, SidebarSection::collections, SidebarSection::categories, SidebarSection::moods,
    SidebarSection::tags,    SidebarSection::usbDrives,   SidebarSection::folders,
};
std::string_view toString(SidebarSection section);
std::optional<SidebarSection> sidebarSectionFrom(std::string_view text);

// How the user arranged the sections: their order, which are hidden, and
// which show only their header.
struct SidebarLayout {
    std::vector<SidebarSection> order;
    std::set<SidebarSection> hidden;
    std::set<SidebarSection> collapsed;

    // Stored texts: unknown ones are dropped, and `order` always ends up
    // holding every section once (new sections slot in after their predecessor).
    SidebarLayout(const std::vector<std::string>& order = {}, const std::vector<std::string>& hidden = {},
                  const std::vector<std::string>& collapsed = {});

    static SidebarLayout load(const Preferences& preferences);
    void save(Preferences& preferences) const;

    bool isDefault() const;
    bool isHidden(SidebarSection section) const { return hidden.contains(section); }
    bool isCollapsed(SidebarSection section) const { return collapsed.contains(section); }
    void setHidden(SidebarSection section, bool on);
    void setCollapsed(SidebarSection section, bool on);

    // The sections to draw, in order: available and not hidden.
    std::vector<SidebarSection> shown(const std::set<SidebarSection>& available) const;
    bool canMove(std::int64_t from, std::int64_t by) const;
    // A list reorder: the sections at `offsets` go before position `destination`.
    void move(const std::set<std::int64_t>& offsets, std::int64_t destination);
    // One step among the shown sections; the ones in between keep their places.
    void move(SidebarSection section, std::int64_t by, const std::vector<SidebarSection>& among);
    // The default order with nothing hidden; collapsed sections stay collapsed.
    void reset();

    bool operator==(const SidebarLayout&) const = default;
};

// The layout the sidebar draws, saved whenever it changes. Main thread only.
class SidebarState {
public:
    explicit SidebarState(Preferences& preferences);

    const SidebarLayout& layout() const { return layout_.get(); }
    // An equal layout changes nothing and saves nothing.
    void setLayout(SidebarLayout layout);
    // A change in place: observers are always told; saved only when it changed.
    template <class F>
    void modifyLayout(F&& change) {
        const SidebarLayout before = layout_.untracked();
        layout_.modify(std::forward<F>(change));
        if (!(layout_.untracked() == before)) layout_.untracked().save(preferences_);
    }

    const ObservedBase& observable() const { return layout_; }

private:
    Preferences& preferences_;
    Observed<SidebarLayout> layout_;
};

struct SidebarFolderRow {
    FolderNode node;
    std::int64_t depth = 0;
    const std::string& id() const { return node.id; }
    bool operator==(const SidebarFolderRow&) const = default;
};

// Which nested rows of the sidebar are open.
struct SidebarNestingState {
    std::set<std::string> openFolders;
    std::set<std::int64_t> openCollections;
    std::set<std::string> openSticks;

    static SidebarNestingState load(const Preferences& preferences);
    void save(Preferences& preferences) const;

    // The set* calls return whether anything changed; toggles always change.
    bool isFolderOpen(const std::string& id) const { return openFolders.contains(id); }
    bool setFolder(const std::string& id, bool open);
    bool toggleFolder(const std::string& id);

    bool isCollectionOpen(std::int64_t id) const { return openCollections.contains(id); }
    bool setCollection(std::int64_t id, bool open);
    bool toggleCollection(std::int64_t id);
    // Opens all of them; true when any was closed.
    bool openCollectionsWith(const std::vector<std::int64_t>& ids);

    bool isStickRowOpen(const std::string& key) const { return openSticks.contains(key); }
    bool setStickRow(const std::string& key, bool open);
    bool toggleStickRow(const std::string& key);

    // The tree as indented rows; closed folders hide everything below them.
    std::vector<SidebarFolderRow> folderRows(const std::vector<FolderNode>& nodes, std::int64_t depth) const;
    // Opens the root and every folder above `id`; true when one was closed.
    bool revealFolder(const std::string& id, const std::vector<FolderNode>& tree);

    bool operator==(const SidebarNestingState&) const = default;
};

// Keys of the open-row state of a connected drive's rows.
namespace SidebarStickKey {
std::string drive(std::string_view driveID);
std::string set(std::string_view driveID, const std::optional<std::string>& setName);
std::string pool(std::string_view driveID, const std::vector<std::string>& folders,
                 const std::optional<std::string>& setName);
}  // namespace SidebarStickKey

}  // namespace velk
