#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk {

class LibraryColumns;
class SampleTable;

// One row of the sidebar's folder tree: an added folder (a root) or a folder
// below it, with how many library samples it and everything below it hold.
struct FolderNode {
    std::string id;    // "12|" for a root, "12|Drums/Kicks/" for a folder
    std::string name;  // last component of the root's path, or the folder's own
    std::string path;  // empty for a root; "Drums/", then "Drums/Kicks/"
    std::int64_t rootID = 0;
    std::int64_t count = 0;
    std::int64_t missingCount = 0;
    bool isUnavailable = false;
    // Sub-folders in Finder order; absent when there are none.
    std::optional<std::vector<FolderNode>> children{};

    bool operator==(const FolderNode&) const = default;
    std::size_t hashValue() const;
    bool isEmpty() const { return count < 1; }

    using RootIDs = std::unordered_set<std::int64_t>;

    // One node per root, in the order of `roots`; only library rows count.
    static std::vector<FolderNode> build(const std::vector<RootRecord>& roots, const LibraryColumns& columns,
                                         const RootIDs& unavailableRootIDs);
    // The same tree from records: the first `libraryCount` of them, or all.
    static std::vector<FolderNode> build(const std::vector<RootRecord>& roots, const std::vector<SampleRecord>& samples,
                                         std::optional<std::int64_t> libraryCount, const RootIDs& unavailableRootIDs);
    // The tree cut down to the listed rows; nodes in `keeping` and everything
    // below them survive even without rows. The table is not consulted.
    static std::vector<FolderNode> narrowed(const std::vector<FolderNode>& tree, const std::vector<std::int32_t>& rows,
                                            const SampleTable& table, const LibraryColumns& columns,
                                            const RootIDs& unavailableRootIDs,
                                            const std::unordered_set<std::string>& keeping);
    // Depth-first, pre-order: the first node with that id.
    static const FolderNode* find(std::string_view id, const std::vector<FolderNode>& nodes);
};

}  // namespace velk
