#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "VelkCore/Features/Library/Duplicates/DuplicateSearch.hpp"

namespace velk {

struct SampleRecord;

// What the duplicates sheet shows and which copies it hides, without
// widgets. Ids the library no longer holds are dropped before anything is
// shown, counted or ticked: the first id left in a group is its keeper, and
// a group left with one id is not shown, so a group never loses its keeper
// to a forgotten sample and has every shown copy hidden.
class DuplicatesSheetState {
public:
    using Lookup = std::function<const SampleRecord*(std::int64_t id)>;
    enum class Content { searching, groups, empty };

    // The sheet was shown: a found result is seeded at once; otherwise the
    // caller starts a search (the answer is true).
    bool shown(const DuplicateSearch& search, const Lookup& lookup);
    // The result changed after the sheet was shown.
    void resultChanged(const DuplicateSearch& search, const Lookup& lookup);
    // "Search Again": the next result is seeded afresh.
    void searchAgain() { seeded_ = false; }
    void setTicked(std::int64_t id, bool ticked);
    const std::set<std::int64_t>& toHide() const { return toHide_; }
    // "Hide N Copies": the ids to hide, once; the sheet then closes.
    std::vector<std::int64_t> takeToHide();

    // The groups as shown.
    static std::vector<DuplicateGroup> shownGroups(const DuplicateSearch& search, const Lookup& lookup);
    static Content content(const DuplicateSearch& search, const Lookup& lookup);
    // "Comparing files…", "No identical files found.", "1 group, 2 extra copies" or "".
    static std::string summary(const DuplicateSearch& search, const Lookup& lookup);
    // "Hide 2 Copies", "Hide 1 Copy", "Hide 0 Copies".
    static std::string hideTitle(std::size_t count);
    // "1.50s · 44 kHz · 2 MB · 3×"; the use count only when used; "–" for
    // the kHz of a sample rate that is not finite or out of range.
    static std::string detail(const SampleRecord& record);
    // The file's folder within its added folder, "/" at its top.
    static std::string folderLine(const SampleRecord& record);

    static constexpr const char* title = "Duplicates";
    static constexpr const char* searchAgainTitle = "Search Again";
    static constexpr const char* sectionTitle = "Identical files";
    static constexpr const char* keepTitle = "Keep";
    static constexpr const char* hideBoxTitle = "Hide";
    static constexpr const char* notFoundTitle = "Not found on disk";
    static constexpr const char* notFoundHelp = "Not found on disk. Put the file back or connect its drive, then Rescan.";
    static constexpr const char* lookingTitle = "Looking for copies…";
    static constexpr const char* emptyTitle = "No duplicates";
    static constexpr const char* cancelTitle = "Cancel";
    static constexpr int width = 640;
    static constexpr int height = 520;

private:
    void seed(const DuplicateSearch& search, const Lookup& lookup);
    std::set<std::int64_t> toHide_;
    bool seeded_ = false;
};

}  // namespace velk
