/*
 * Turns library samples into one folder tree per root, with sample and missing counts that take in
 * everything below a folder, and cuts such a tree down to chosen rows. Both build functions fill
 * mutable Builder trees: a sample adds to its root and to each folder on its path, and freeze then
 * copies the result into sorted FolderNode values. The column-based build and narrowed first count
 * rows per root and folder in one pass, so the tree work after that goes by folder and not by row.
 * narrowed recounts an existing tree from the leaves up, so it can drop folders but never adds
 * one.
 */
#include "VelkCore/Features/Library/List/Sidebar/FolderNode.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>

#include "VelkCore/Features/Library/List/Filtering/LibraryColumns.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Model/Records/RecordHash.hpp"
#include "VelkCore/Support/Text/LocalizedCompare.hpp"

namespace velk {

std::size_t FolderNode::hashValue() const {
    // Takes in the same fields as the defaulted operator==, so equal nodes hash alike.
    return hashFields(id, name, path, rootID, count, missingCount, isUnavailable, children);
}

namespace {

using RootIDs = FolderNode::RootIDs;

// A folder while its tree is counted; frozen into a FolderNode at the end.
struct Builder {
    std::string name;
    std::string path;
    std::int64_t rootID = 0;
    std::int64_t count = 0;
    std::int64_t missingCount = 0;
    // Keyed by folder name; std::less<> lets find take a string_view without making a string. Each
    // child is held by pointer and stays at one address, which the pointers handed out by chain
    // rely on.
    std::map<std::string, std::unique_ptr<Builder>, std::less<>> children;

    void add(std::int64_t rows, std::int64_t missing) {
        count += rows;
        missingCount += missing;
    }
};

// Strips trailing slashes first, as the text after the last one would otherwise be empty:
// "/Audio/Drums//" gives "Drums". A path without a slash is returned whole, and the size check
// keeps a lone "/" from being stripped to nothing.
std::string lastFolderName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The root id in front keeps equal paths under two roots apart. The path is empty for the root
// itself, so root 12 gets "12|".
std::string nodeID(std::int64_t rootID, std::string_view path) {
    std::string id = std::to_string(rootID);
    id += '|';
    id += path;
    return id;
}

// The builders from the root down to `folder`, made where missing; empty
// pieces (a doubled or leading "/") make no component.
std::vector<Builder*> chain(Builder& root, std::string_view folder) {
    std::vector<Builder*> out;
    Builder* current = &root;
    std::string pathSoFar;
    while (!folder.empty()) {
        const auto slash = folder.find('/');
        const auto piece = folder.substr(0, slash);
        // find returns npos on the last piece; emptying the view then ends the loop, and substr(0,
        // npos) above has already taken the whole piece.
        folder = slash == std::string_view::npos ? std::string_view{} : folder.substr(slash + 1);
        if (piece.empty()) continue;
        // Paths grow with a trailing slash: "Drums/Kicks" gives builders with the paths "Drums/"
        // and "Drums/Kicks/". The root is not part of the returned chain, so callers add to it
        // themselves.
        pathSoFar += piece;
        pathSoFar += '/';
        auto found = current->children.find(piece);
        if (found == current->children.end()) {
            auto child = std::make_unique<Builder>(Builder{std::string(piece), pathSoFar, root.rootID, 0, 0, {}});
            found = current->children.emplace(std::string(piece), std::move(child)).first;
        }
        current = found->second.get();
        out.push_back(current);
    }
    return out;
}

bool sortsBefore(const FolderNode& a, const FolderNode& b) { return localizedStandardCompare(a.name, b.name) < 0; }

// Copies a builder and its subtree into nodes, children first. A folder is unavailable when its
// root is, or when all its samples are missing (4 of 4); the test for at least one sample keeps an
// empty folder from matching as 0 of 0.
FolderNode freeze(const Builder& builder, const RootIDs& unavailable) {
    FolderNode node{nodeID(builder.rootID, builder.path), builder.name, builder.path, builder.rootID, builder.count,
                    builder.missingCount,
                    (builder.count >= 1 && builder.count == builder.missingCount) ||
                        unavailable.contains(builder.rootID),
                    std::nullopt};
    // A folder without sub-folders leaves children absent rather than empty, and other code tests
    // the optional to see whether there is anything below.
    if (!builder.children.empty()) {
        std::vector<FolderNode> children;
        children.reserve(builder.children.size());
        for (const auto& [name, child] : builder.children) children.push_back(freeze(*child, unavailable));
        // The map yields names in byte order and the sort is stable, so names that compare equal
        // in the localized order still come out in a fixed sequence.
        std::stable_sort(children.begin(), children.end(), sortsBefore);
        node.children = std::move(children);
    }
    return node;
}

Builder rootBuilder(const RootRecord& root) { return Builder{lastFolderName(root.path), "", root.id, 0, 0, {}}; }

// Rows and missing rows per (slot, folder) cell, counted in one pass.
struct CellCounts {
    // Declared before the vectors because members are initialized in declaration order and their
    // sizes use it. At least 1, even with no folders.
    std::size_t width = 1;
    std::vector<std::int64_t> rows, missing;

    CellCounts(std::size_t slots, std::size_t folders)
        : width(std::max<std::size_t>(folders, 1)), rows(slots * width, 0), missing(slots * width, 0) {}

    // The cells lie slot by slot: with 3 folders, folder 1 of slot 2 is cell 2 * 3 + 1 = 7. A row
    // counts only in the folder that directly holds it; sums over sub-folders are made later.
    // Under an unavailable root every row counts as missing.
    void add(std::size_t slot, bool slotUnavailable, std::int64_t row, const LibraryColumns& columns) {
        const auto cell = slot * width + static_cast<std::size_t>(columns.folderIndex(row));
        ++rows[cell];
        if (slotUnavailable || columns.isMissing(row)) ++missing[cell];
    }
};

// Root id to slot, with whether the slot's root is unavailable.
struct Slots {
    std::unordered_map<std::int64_t, std::size_t> byRootID;
    std::vector<bool> unavailable;

    // Gives nullopt for a root that has no slot, which callers use to skip the row.
    std::optional<std::size_t> find(std::int64_t rootID) const {
        const auto found = byRootID.find(rootID);
        if (found == byRootID.end()) return std::nullopt;
        return found->second;
    }
};

// What the recursion in narrow reads but never changes; it holds references, so the columns,
// counts and id set must outlive it.
struct Narrowing {
    const LibraryColumns& columns;
    const CellCounts& cells;
    const std::unordered_set<std::string>& keeping;

    // Returns the node recounted from the cells, or nullopt when it drops out. Children go first,
    // because a parent's totals and its survival depend on them. Being pinned passes down from a
    // kept node to all its descendants, not up; an ancestor stays because it has a survivor.
    std::optional<FolderNode> narrow(const FolderNode& node, std::size_t slot, bool slotUnavailable,
                                     bool parentPinned) const {
        const bool pinned = parentPinned || keeping.contains(node.id);
        std::vector<FolderNode> survivors;
        if (node.children) {
            for (const auto& child : *node.children) {
                if (auto kept = narrow(child, slot, slotUnavailable, pinned)) survivors.push_back(std::move(*kept));
            }
        }
        std::int64_t count = 0, missing = 0;
        const auto& index = columns.folderIndexByPath();
        // A root's path is empty, but rows lying directly in the root are indexed under "/". A
        // path missing from the index has no direct rows and starts at zero.
        if (auto found = index.find(node.path.empty() ? std::string_view("/") : std::string_view(node.path));
            found != index.end()) {
            const auto cell = slot * cells.width + static_cast<std::size_t>(found->second);
            count = cells.rows[cell];
            missing = cells.missing[cell];
        }
        // Cells hold direct rows only, so 2 rows in "Drums/" and 3 in "Drums/Kicks/" make 5 for
        // "Drums/". Dropped children had no rows, so leaving them out loses nothing.
        for (const auto& child : survivors) {
            count += child.count;
            missing += child.missingCount;
        }
        if (count <= 0) {
            missing = 0;
            if (survivors.empty() && !pinned) return std::nullopt;
        }
        FolderNode out{node.id, node.name, node.path, node.rootID, count, missing, false, std::nullopt};
        // With rows left, the flag follows from the new counts; a folder kept without rows has
        // nothing to judge by and carries over the flag it had.
        out.isUnavailable = slotUnavailable || (count > 0 ? count == missing : node.isUnavailable);
        if (!survivors.empty()) out.children = std::move(survivors);
        return out;
    }
};

}  // namespace

// Works in two steps: count the rows per root and folder, then add each cell that has rows to a
// builder tree. Nodes come out in the order of `roots`, and a root without samples still gets one.
std::vector<FolderNode> FolderNode::build(const std::vector<RootRecord>& roots, const LibraryColumns& columns,
                                          const RootIDs& unavailableRootIDs) {
    if (roots.empty()) return {};
    Slots slots;
    slots.unavailable.resize(roots.size());
    for (std::size_t i = 0; i < roots.size(); ++i) {
        slots.byRootID[roots[i].id] = i;
        slots.unavailable[i] = unavailableRootIDs.contains(roots[i].id);
    }
    const auto& folders = columns.folders();
    CellCounts cells(roots.size(), folders.size());
    const auto libraryCount = columns.libraryCount();
    // With a single root, one comparison per row replaces the hash lookup.
    if (roots.size() == 1) {
        const auto only = roots.front().id;
        for (std::int64_t r = 0; r < libraryCount; ++r) {
            if (columns.rootIDAt(r) == only) cells.add(0, slots.unavailable[0], r, columns);
        }
    } else {
        for (std::int64_t r = 0; r < libraryCount; ++r) {
            if (auto slot = slots.find(columns.rootIDAt(r))) cells.add(*slot, slots.unavailable[*slot], r, columns);
        }
    }

    std::vector<FolderNode> out;
    out.reserve(roots.size());
    for (std::size_t i = 0; i < roots.size(); ++i) {
        Builder root = rootBuilder(roots[i]);
        // A root id given twice counts under its later entry only.
        const auto slot = slots.byRootID.at(roots[i].id);
        for (std::size_t j = 0; j < folders.size(); ++j) {
            const auto cell = slot * cells.width + j;
            const auto c = cells.rows[cell];
            // The folder list is shared by all roots, so a folder with no library rows under this
            // root is skipped and gets no node here.
            if (c <= 0) continue;
            const auto m = cells.missing[cell];
            root.add(c, m);
            std::string_view folder = folders[j];
            // "/" becomes empty, so chain returns nothing and those rows count for the root alone.
            if (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
            for (auto* builder : chain(root, folder)) builder->add(c, m);
        }
        out.push_back(freeze(root, unavailableRootIDs));
    }
    return out;
}

// Goes record by record and needs no columns. Records whose root is not in `roots` are skipped,
// and a `libraryCount` larger than the list is cut to its size.
std::vector<FolderNode> FolderNode::build(const std::vector<RootRecord>& roots,
                                          const std::vector<SampleRecord>& samples,
                                          std::optional<std::int64_t> libraryCount,
                                          const RootIDs& unavailableRootIDs) {
    std::unordered_map<std::int64_t, Builder> builders;
    for (const auto& root : roots) builders.insert_or_assign(root.id, rootBuilder(root));
    // Remembers the builders for each root and folder, so a folder's path is split once however
    // many samples it holds.
    std::unordered_map<std::int64_t, std::unordered_map<std::string, std::vector<Builder*>>> chains;
    const auto limit = std::min<std::int64_t>(libraryCount.value_or(static_cast<std::int64_t>(samples.size())),
                                              static_cast<std::int64_t>(samples.size()));
    for (std::int64_t i = 0; i < limit; ++i) {
        const auto& record = samples[static_cast<std::size_t>(i)];
        const auto found = builders.find(record.rootID);
        if (found == builders.end()) continue;
        const std::int64_t missing = SampleAvailability::isNotFound(record, unavailableRootIDs) ? 1 : 0;
        found->second.add(1, missing);
        std::string folder = record.folder();
        if (folder.empty()) continue;
        auto& byFolder = chains[record.rootID];
        auto known = byFolder.find(folder);
        if (known == byFolder.end()) {
            // The chain is made before `folder` is moved into the map as its key.
            auto walked = chain(found->second, folder);
            known = byFolder.emplace(std::move(folder), std::move(walked)).first;
        }
        for (auto* builder : known->second) builder->add(1, missing);
    }
    std::vector<FolderNode> out;
    out.reserve(roots.size());
    for (const auto& root : roots) out.push_back(freeze(builders.at(root.id), unavailableRootIDs));
    return out;
}

// Counts only the given rows, then narrows each root with its own slot. Roots follow the same rule
// as folders: one with no rows left is dropped unless `keeping` names it or something below it.
std::vector<FolderNode> FolderNode::narrowed(const std::vector<FolderNode>& tree,
                                             const std::vector<std::int32_t>& rows, const SampleTable&,
                                             const LibraryColumns& columns, const RootIDs& unavailableRootIDs,
                                             const std::unordered_set<std::string>& keeping) {
    if (tree.empty()) return {};
    Slots slots;
    for (const auto& node : tree) {
        // emplace does nothing for a root id already seen, so slot numbers run without gaps and
        // match the positions in `unavailable`.
        if (slots.byRootID.emplace(node.rootID, slots.unavailable.size()).second) {
            slots.unavailable.push_back(unavailableRootIDs.contains(node.rootID));
        }
    }
    CellCounts cells(slots.unavailable.size(), columns.folders().size());
    for (const auto row : rows) {
        if (auto slot = slots.find(columns.rootIDAt(row))) cells.add(*slot, slots.unavailable[*slot], row, columns);
    }
    const Narrowing narrowing{columns, cells, keeping};
    std::vector<FolderNode> out;
    for (const auto& node : tree) {
        const auto slot = *slots.find(node.rootID);
        if (auto kept = narrowing.narrow(node, slot, slots.unavailable[slot], false)) out.push_back(std::move(*kept));
    }
    return out;
}

// The pointer leads into `nodes` and is valid only while that tree is neither changed nor
// destroyed.
const FolderNode* FolderNode::find(std::string_view id, const std::vector<FolderNode>& nodes) {
    for (const auto& node : nodes) {
        if (node.id == id) return &node;
        if (node.children) {
            if (const auto* found = find(id, *node.children)) return found;
        }
    }
    return nullptr;
}

}  // namespace velk
