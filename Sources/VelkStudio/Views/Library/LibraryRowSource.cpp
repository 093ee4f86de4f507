/*
 * Wires the table's callbacks to the model: each looks up its coordinator again when called, so
 * the table reads the current list and search result. The callbacks keep a bare pointer, so the
 * model must outlive the source.
 */
#include "VelkStudio/Views/Library/LibraryRowSource.hpp"

#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Views/Library/LibraryRowView.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace velk {

LibraryTableSource libraryRowSource(AppModel& model) {
    AppModel* m = &model;
    LibraryTableSource source;
    source.count = [m] { return static_cast<std::int64_t>(area<LibraryDataCoordinator>(*m).visibleRows().size()); };
    source.record = [m](std::int64_t position) -> const SampleRecord& {
        auto& data = area<LibraryDataCoordinator>(*m);
        return data.recordAt(data.visibleRows()[static_cast<std::size_t>(position)]);
    };
    // `row.sample` must be set before this runs, as it is read without a check. `match` is written
    // only on a hit, so a reused row has to be cleared first or it keeps the previous sample's
    // match.
    source.configure = [m](std::int64_t, LibraryRowView& row) {
        const SampleRecord& record = *row.sample;
        row.notFound = record.status == SampleStatus::missing ||
                       area<LibraryDataCoordinator>(*m).unavailableRootIDs().contains(record.rootID);
        row.isDisabled = row.notFound;
        const auto& matches = area<SearchCoordinator>(*m).soundSegments();
        if (const auto found = matches.find(record.id); found != matches.end()) row.match = &found->second;
        row.updateSpinner(record.status == SampleStatus::pending);
    };
    source.grabbed = [m](std::int64_t id) { area<PlaybackCoordinator>(*m).registerGrab(id); };
    return source;
}

}  // namespace velk
