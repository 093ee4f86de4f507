// What the sample list's lines say to assistive technology, and the
// selection it asks for.
#include <algorithm>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Composition/Library/LibraryColumn.hpp"
#include "VelkStudio/Composition/Library/LibraryRowWords.hpp"
#include "VelkStudio/Coordination/LibraryList/LibraryListCoordinator.hpp"

namespace velk {

namespace {

using Leaf = LibraryAXLine::Leaf;
using Column = LibraryAXLine::Column;

// An image speaks through its label and has no value. It carries no action, and its last field is
// true where the disclosure buttons pass !notFound.
Leaf image(std::string label) {
    return Leaf{LibraryAXRole::image, std::nullopt, std::move(label), {}, true};
}

// The reverse of an image: the words are the value and there is no label.
Leaf text(std::string value) {
    return Leaf{LibraryAXRole::staticText, std::move(value), std::nullopt, {}, true};
}

}  // namespace

// Tries the kinds of line in turn, and the plain sample must come last: sample(row) can also find
// a record for a joined part's line, which would then be described as a full sample row. A row out
// of range gives none.
std::optional<LibraryAXLine> LibraryListCoordinator::axLine(std::int64_t row, const LibraryAXColumns& columns) const {
    if (row < 0 || row >= lines_.rowCount()) return std::nullopt;
    LibraryAXLine line;
    if (const auto* folder = lines_.folder(row)) {
        const auto words = LibraryRowWords::folder(folder->folder, folder->expanded);
        // A folder line gives the same name, state and count in each visible column.
        for (const int index : columns.visible)
            line.columns.push_back(Column{index, words.name, {image(words.state), text(words.count)}, std::nullopt});
        return line;
    }
    if (const auto part = lines_.joinedPart(row)) {
        const auto words = LibraryRowWords::joinedPart(*part, lines_.sample(row));
        Column column{columns.nameColumn(), words.name, {image(LibraryRowWords::sourceSample)}, std::nullopt};
        if (!words.inLibrary) column.leaves.push_back(text(LibraryRowWords::notInLibrary));
        line.columns.push_back(std::move(column));
        return line;
    }
    if (const auto moment = lines_.timestamp(row)) {
        const auto words = LibraryRowWords::timestamp(*moment);
        // The only kind of line that fills the last field, with wording meant for speech.
        line.columns.push_back(Column{columns.nameColumn(), words.text, {image(words.sound)}, words.spoken});
        return line;
    }
    if (const SampleRecord* record = lines_.sample(row)) return axLineOfSample(*record, columns);
    return std::nullopt;
}

std::optional<LibraryAXLine> LibraryListCoordinator::axLineOfSample(const SampleRecord& record,
                                                                     const LibraryAXColumns& columns) const {
    const bool notFound = isNotFound(record);
    const auto disclosure =
        LibraryRowWords::Disclosure::of(lines_.timestampDisclosure(record), lines_.joinedExpanded(record));
    // Acts on the coordinator while it lives, on the record as described.
    std::function<void()> toggle;
    if (disclosure) {
        // The record is copied because the button may be pressed long after this call. Both tests
        // below are needed: the lock fails when the shared cell is gone, and the pointer in it is
        // null when a queued job still holds the cell after the coordinator's end.
        toggle = [weak = std::weak_ptr<LibraryListCoordinator*>(self_), isTimestamps = disclosure->isTimestamps,
                  sample = record] {
            const auto alive = weak.lock();
            if (!alive || !*alive) return;
            LibraryListCoordinator& list = **alive;
            // Calls toggleJoined directly, because toggle() prefers timestamps and would open
            // those if the sample had gained some. In the other direction toggle() falls back to
            // the joined parts, hence the check before it below.
            if (!isTimestamps) {
                list.toggleJoined(sample);
                return;
            }
            // The moments may have gone since the line was described.
            if (list.lines_.timestampDisclosure(sample)) list.toggle(sample);
        };
    }

    LibraryAXLine line;
    const auto& byID = LibraryColumn::byID();
    for (const int index : columns.visible) {
        // A column index without an id, or an id without a known column, is left out and the other
        // columns are still described.
        if (index < 0 || index >= static_cast<int>(columns.ids.size())) continue;
        const auto found = byID.find(columns.ids[static_cast<std::size_t>(index)]);
        if (found == byID.end()) continue;
        const LibraryColumn& shown = *found->second;
        if (shown.sort != LibrarySortChoice::Column::name) {
            line.columns.push_back(Column{index, shown.text(record), {}, std::nullopt});
            continue;
        }
        Column column{index, record.name, {}, std::nullopt};
        // A missing file takes precedence over the drum machine mark; at most one of the two is
        // spoken.
        if (notFound) {
            column.leaves.push_back(image("Not Found"));
        } else if (drumTrack(record.id)) {
            column.leaves.push_back(image("Loaded in the drum machine"));
        }
        if (disclosure) {
            column.leaves.push_back(Leaf{LibraryAXRole::button, std::nullopt, disclosure->label, toggle, !notFound});
            // With 2 hidden lines there are two buttons with one action between them; with 0 there
            // is just the first.
            if (disclosure->hidden >= 1)
                column.leaves.push_back(
                    Leaf{LibraryAXRole::button, std::nullopt, disclosure->extraLabel, toggle, !notFound});
        }
        line.columns.push_back(std::move(column));
    }
    return line;
}

std::vector<std::int64_t> LibraryListCoordinator::axSelectedRows() const {
    return table_ ? table_->selectedRows() : std::vector<std::int64_t>{};
}

// Sets the state asked for instead of flipping it. The selected rows must be in ascending order
// for the binary search: with 2, 5 and 9 selected, asking for 7 finds the place before 9 and gives
// 2, 5, 7, 9.
void LibraryListCoordinator::axSelect(std::int64_t row, bool selected) {
    if (!table_) return;
    std::vector<std::int64_t> rows = table_->selectedRows();
    const auto at = std::lower_bound(rows.begin(), rows.end(), row);
    const bool present = at != rows.end() && *at == row;
    // A row that is out of range or may not be selected counts as unwanted, so asking to select it
    // adds nothing, and removes it if it was selected.
    const bool wanted = selected && row >= 0 && row < lines_.rowCount() && shouldSelectRow(row);
    if (wanted == present) return;
    if (wanted) {
        rows.insert(at, row);
    } else {
        // Here the row is unwanted and differs from `present`, so it is present and `at` points to
        // it.
        rows.erase(at);
    }
    chooseRows(rows);
}

}  // namespace velk
