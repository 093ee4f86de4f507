/*
 * Keeps the sidebar's arrangement and its open rows, and moves both to and from Preferences as
 * lists of strings. SidebarLayout repairs what it reads, so its order holds each section once, and
 * the move functions keep that by reinserting what they take out. SidebarState wraps a layout for
 * observers and saves it after a change, while SidebarNestingState only edits its sets and leaves
 * saving to its caller. Its folder functions work on FolderNode trees through the node ids, and
 * the stick keys name the rows of a connected drive.
 */
#include "VelkCore/Features/Library/List/Sidebar/SidebarLayout.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/Support/Text/Joined.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

// Indexed by the enum's value, so the texts must stand in declaration order. They are also what
// gets stored: a renamed text makes older stored entries unknown, and those are dropped on load.
constexpr std::array<std::string_view, 7> sectionTexts = {"filters", "collections", "categories", "moods",
                                                          "tags",    "usbDrives",   "folders"};

constexpr const char* orderKey = "sidebar.order";
constexpr const char* hiddenKey = "sidebar.hidden";
constexpr const char* collapsedKey = "sidebar.collapsed";
constexpr const char* openFoldersKey = "sidebar.openFolders";
constexpr const char* openCollectionsKey = "sidebar.openCollections";
constexpr const char* openSticksKey = "sidebar.openSticks";

// Unknown texts are skipped and repeated ones fall together in the set.
std::set<SidebarSection> sectionSet(const std::vector<std::string>& texts) {
    std::set<SidebarSection> sections;
    for (const auto& text : texts) {
        if (auto section = sidebarSectionFrom(text)) sections.insert(*section);
    }
    return sections;
}

// std::set of an enum iterates in declaration order, which is the stored order.
std::vector<std::string> texts(const std::set<SidebarSection>& sections) {
    std::vector<std::string> result;
    for (const SidebarSection section : sections) result.emplace_back(toString(section));
    return result;
}

// Returns whether the set changed: adding a present key or removing an absent one gives false.
template <class Key>
bool setMember(std::set<Key>& set, const Key& key, bool on) {
    return on ? set.insert(key).second : set.erase(key) > 0;
}

// erase reports 0 when the key was absent, and only then is it inserted, so one lookup decides the
// direction.
template <class Key>
bool toggleMember(std::set<Key>& set, const Key& key) {
    if (set.erase(key) == 0) set.insert(key);
    return true;
}

// A key that yields no list reads as an empty one, which gives the default layout or nothing open.
std::vector<std::string> storedStrings(const Preferences& preferences, std::string_view key) {
    return preferences.strings(key).value_or(std::vector<std::string>{});
}

// Pre-order search; `path` holds the ids from the top down to the current parent.
bool findPath(const std::string& id, const std::vector<FolderNode>& nodes, std::vector<std::string>& path) {
    for (const auto& node : nodes) {
        if (node.id == id) return true;
        if (node.children) {
            // The id is pushed only while its subtree is searched and popped when nothing was
            // found there. On success it stays, so looking for "12|Drums/Kicks/" leaves "12|" and
            // "12|Drums/" but not the folder itself.
            path.push_back(node.id);
            if (findPath(id, *node.children, path)) return true;
            path.pop_back();
        }
    }
    return false;
}

}  // namespace

// at() throws for a value outside the enum's range instead of reading past the table.
std::string_view toString(SidebarSection section) { return sectionTexts.at(static_cast<std::size_t>(section)); }

std::optional<SidebarSection> sidebarSectionFrom(std::string_view text) {
    for (const SidebarSection section : allSidebarSections) {
        if (toString(section) == text) return section;
    }
    return std::nullopt;
}

// Takes the stored order first, without unknown or repeated texts, then fills the gaps. From
// {folders, filters} it makes folders, filters, collections, categories, moods, tags, usbDrives:
// each missing section follows the one declared before it, and folders keeps its place at the
// front.
SidebarLayout::SidebarLayout(const std::vector<std::string>& storedOrder, const std::vector<std::string>& storedHidden,
                             const std::vector<std::string>& storedCollapsed)
    : hidden(sectionSet(storedHidden)), collapsed(sectionSet(storedCollapsed)) {
    for (const auto& text : storedOrder) {
        const auto section = sidebarSectionFrom(text);
        if (section && std::find(order.begin(), order.end(), *section) == order.end()) order.push_back(*section);
    }
    // Each missing section goes right after its predecessor in declaration
    // order, which is present by the time it is reached.
    for (std::size_t i = 0; i < std::size(allSidebarSections); ++i) {
        const SidebarSection section = allSidebarSections[i];
        if (std::find(order.begin(), order.end(), section) != order.end()) continue;
        auto at = order.begin();
        // With i = 0 there is no predecessor, so a missing first section goes to the front.
        if (i > 0) at = std::next(std::find(order.begin(), order.end(), allSidebarSections[i - 1]));
        order.insert(at, section);
    }
}

SidebarLayout SidebarLayout::load(const Preferences& preferences) {
    return SidebarLayout(storedStrings(preferences, orderKey), storedStrings(preferences, hiddenKey),
                         storedStrings(preferences, collapsedKey));
}

void SidebarLayout::save(Preferences& preferences) const {
    std::vector<std::string> orderTexts;
    for (const SidebarSection section : order) orderTexts.emplace_back(toString(section));
    preferences.set(orderKey, std::move(orderTexts));
    preferences.set(hiddenKey, texts(hidden));
    preferences.set(collapsedKey, texts(collapsed));
}

// Collapsed sections do not count here, just as reset leaves them alone. The four-iterator form of
// std::equal also compares the lengths.
bool SidebarLayout::isDefault() const {
    return hidden.empty() && std::equal(order.begin(), order.end(), std::begin(allSidebarSections),
                                        std::end(allSidebarSections));
}

void SidebarLayout::setHidden(SidebarSection section, bool on) { setMember(hidden, section, on); }
void SidebarLayout::setCollapsed(SidebarSection section, bool on) { setMember(collapsed, section, on); }

std::vector<SidebarSection> SidebarLayout::shown(const std::set<SidebarSection>& available) const {
    std::vector<SidebarSection> result;
    for (const SidebarSection section : order) {
        if (available.contains(section) && !hidden.contains(section)) result.push_back(section);
    }
    return result;
}

// Positions refer to the full order, hidden sections included: with 7 sections, moving 6 by 1
// gives 7 and is refused.
bool SidebarLayout::canMove(std::int64_t from, std::int64_t by) const {
    const std::int64_t to = from + by;
    return to >= 0 && to < static_cast<std::int64_t>(order.size());
}

// `destination` is a position in the list before anything is taken out. Moving offsets {0, 2} of a
// b c d e f g to 4 takes a and c, leaves b d e f g and inserts at 4 - 2 = 2, giving b d a c e f g.
// Offsets outside the list are ignored.
void SidebarLayout::move(const std::set<std::int64_t>& offsets, std::int64_t destination) {
    const auto count = static_cast<std::int64_t>(order.size());
    std::vector<std::int64_t> valid;
    for (const std::int64_t offset : offsets) {
        if (offset >= 0 && offset < count) valid.push_back(offset);
    }
    std::vector<SidebarSection> taken;
    std::int64_t before = 0;
    for (const std::int64_t offset : valid) {
        taken.push_back(order[static_cast<std::size_t>(offset)]);
        // Each section taken from ahead of the destination shifts it one place to the left.
        if (offset < destination) ++before;
    }
    // Erasing from the back keeps the smaller offsets pointing at the right elements.
    for (auto it = valid.rbegin(); it != valid.rend(); ++it) order.erase(order.begin() + *it);
    const std::int64_t at = std::clamp<std::int64_t>(destination - before, 0, static_cast<std::int64_t>(order.size()));
    order.insert(order.begin() + at, taken.begin(), taken.end());
}

// Finds the neighbour in `among`, then takes over that neighbour's position in the full order.
// With filters, collections, categories, moods and collections not among the shown, moving filters
// by 1 gives collections, categories, filters, moods. Nothing happens at either end or when the
// section is not in `among`.
void SidebarLayout::move(SidebarSection section, std::int64_t by, const std::vector<SidebarSection>& among) {
    const auto i = std::find(among.begin(), among.end(), section);
    if (i == among.end()) return;
    const std::int64_t target = (i - among.begin()) + by;
    if (target < 0 || target >= static_cast<std::int64_t>(among.size())) return;
    const auto j = std::find(order.begin(), order.end(), section);
    const auto k = std::find(order.begin(), order.end(), among[static_cast<std::size_t>(target)]);
    if (j == order.end() || k == order.end()) return;
    // Turned into indexes first, since erase invalidates the iterators. `to` is used unadjusted
    // after the erase, which puts the section behind its neighbour when moving down and in front
    // of it when moving up.
    const auto from = j - order.begin();
    const auto to = k - order.begin();
    order.erase(order.begin() + from);
    order.insert(order.begin() + to, section);
}

void SidebarLayout::reset() {
    order.assign(std::begin(allSidebarSections), std::end(allSidebarSections));
    hidden.clear();
}

// Keeps a reference to the preferences for later saves, so they must outlive this object.
SidebarState::SidebarState(Preferences& preferences)
    : preferences_(preferences), layout_(SidebarLayout::load(preferences)) {}

void SidebarState::setLayout(SidebarLayout layout) {
    // set tells whether the layout differed, and only then is it written.
    if (layout_.set(std::move(layout))) layout_.untracked().save(preferences_);
}

// Collection ids are stored as decimal texts; those that do not parse are left out.
SidebarNestingState SidebarNestingState::load(const Preferences& preferences) {
    SidebarNestingState state;
    for (auto& id : storedStrings(preferences, openFoldersKey)) state.openFolders.insert(std::move(id));
    for (auto& key : storedStrings(preferences, openSticksKey)) state.openSticks.insert(std::move(key));
    for (const auto& text : storedStrings(preferences, openCollectionsKey)) {
        if (auto id = NumberText::parseInt(text)) state.openCollections.insert(*id);
    }
    return state;
}

void SidebarNestingState::save(Preferences& preferences) const {
    // Sets iterate sorted (texts by code point, ids by value), so equal states write equal arrays.
    preferences.set(openFoldersKey, std::vector<std::string>(openFolders.begin(), openFolders.end()));
    std::vector<std::string> collections;
    for (const std::int64_t id : openCollections) collections.push_back(NumberText::integer(id));
    preferences.set(openCollectionsKey, std::move(collections));
    preferences.set(openSticksKey, std::vector<std::string>(openSticks.begin(), openSticks.end()));
}

bool SidebarNestingState::setFolder(const std::string& id, bool open) { return setMember(openFolders, id, open); }
bool SidebarNestingState::toggleFolder(const std::string& id) { return toggleMember(openFolders, id); }
bool SidebarNestingState::setCollection(std::int64_t id, bool open) { return setMember(openCollections, id, open); }
bool SidebarNestingState::toggleCollection(std::int64_t id) { return toggleMember(openCollections, id); }
bool SidebarNestingState::setStickRow(const std::string& key, bool open) { return setMember(openSticks, key, open); }
bool SidebarNestingState::toggleStickRow(const std::string& key) { return toggleMember(openSticks, key); }

bool SidebarNestingState::openCollectionsWith(const std::vector<std::int64_t>& ids) {
    bool grew = false;
    // The insert stands left of ||, so it runs for every id. The other way round, the first newly
    // opened id would stop the rest from being inserted.
    for (const std::int64_t id : ids) grew = openCollections.insert(id).second || grew;
    return grew;
}

// Emits a folder, then its open sub-folders one level deeper. An open folder below a closed one
// gives no row but stays in openFolders, so it shows as open again once its parent opens. Each row
// holds its own copy of the node.
std::vector<SidebarFolderRow> SidebarNestingState::folderRows(const std::vector<FolderNode>& nodes,
                                                              std::int64_t depth) const {
    std::vector<SidebarFolderRow> rows;
    for (const auto& node : nodes) {
        rows.push_back({node, depth});
        if (node.children && openFolders.contains(node.id)) {
            auto below = folderRows(*node.children, depth + 1);
            std::move(below.begin(), below.end(), std::back_inserter(rows));
        }
    }
    return rows;
}

// Opens only the ancestors, not the folder itself. False means either that the id is not in the
// tree or that the ancestors were all open already, so it cannot serve as a test for presence.
bool SidebarNestingState::revealFolder(const std::string& id, const std::vector<FolderNode>& tree) {
    std::vector<std::string> path;
    if (!findPath(id, tree, path)) return false;
    bool opened = false;
    for (auto& ancestor : path) opened = openFolders.insert(std::move(ancestor)).second || opened;
    return opened;
}

namespace SidebarStickKey {

std::string drive(std::string_view driveID) { return "drive|" + std::string(driveID); }

std::string set(std::string_view driveID, const std::optional<std::string>& setName) {
    return std::string(driveID) + "|" + setName.value_or("");
}

// Folders "Drums" and "Kicks" of set "Live" on drive "E1" give "E1|pool|Live|drums/kicks"; without
// a set the "Live|" part is left out. Only the folder path is lowercased, so spellings that differ
// in case share one open state.
std::string pool(std::string_view driveID, const std::vector<std::string>& folders,
                 const std::optional<std::string>& setName) {
    std::string key = std::string(driveID) + "|pool|";
    if (setName) key += *setName + "|";
    return key + UnicodeText::lowercased(joined(folders, "/"));
}

}  // namespace SidebarStickKey

}  // namespace velk
