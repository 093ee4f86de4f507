/*
 * Builds the wording of the list's special rows and of the disclosure control from plain values.
 * ListLines supplies matching inputs: its timestampDisclosure and joinedExpanded results fit
 * Disclosure::of, and its part and timestamp lines fit joinedPart and timestamp.
 */
#include "VelkStudio/Composition/Library/LibraryRowWords.hpp"

#include <algorithm>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkStudio/Composition/Format.hpp"

namespace velk::LibraryRowWords {

namespace {

std::string showAll(int total) {
    return "Show all " + std::to_string(total) + " timestamps";
}

}  // namespace

std::optional<Disclosure> Disclosure::of(const std::optional<TimestampDisclosure>& timestamps,
                                         std::optional<bool> joinedExpanded) {
    if (timestamps) {
        Disclosure d;
        d.isTimestamps = true;
        d.isExpanded = timestamps->isExpanded;
        d.label = d.isExpanded ? "Show fewer timestamps" : showAll(timestamps->total);
        d.toolTip = d.label;
        // With 5 moments and a limit of 1, a collapsed row hides 4 while its label still says all
        // 5. The clamp keeps a limit above the total from giving a negative count.
        d.hidden = d.isExpanded ? 0 : std::max(0, timestamps->total - timestamps->limit);
        d.extraLabel = showAll(timestamps->total);
        return d;
    }
    // The optional says whether there is a control at all, and the bool inside says whether it is
    // open.
    if (joinedExpanded) {
        Disclosure d;
        d.isExpanded = *joinedExpanded;
        d.label = d.isExpanded ? "Collapse joined sample" : "Expand joined sample";
        d.toolTip = d.isExpanded ? "Hide source samples" : "Show source samples";
        d.extraLabel = showAll(0);
        return d;
    }
    return std::nullopt;
}

FolderWords folder(const DevicePoolFolder& folder, bool expanded) {
    return {folder.name, std::to_string(folder.totalSampleCount()), expanded ? "Open" : "Closed"};
}

PartWords joinedPart(const JoinedPart& part, const SampleRecord* sample) {
    // The library record's name wins over the one kept with the part, so a rename shows here. A
    // null sample is the normal case for a source outside the library.
    return {sample ? sample->name : part.name, sample != nullptr};
}

TimestampWords timestamp(const TimestampLine& line) {
    // The time is formatted once, so the visible and the spoken text cannot differ.
    const std::string time = Format::timestamp(line.span.start);
    const std::string sound = SoundCategories::displayName(line.sound);
    return {"at " + time, "Play " + sound + " from " + time, sound};
}

}  // namespace velk::LibraryRowWords
