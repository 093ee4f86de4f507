#pragma once

// A library snapshot of pack-like samples, as the background build hands it
// over (no drives, trims or places), for the model's benchmarks.

#include <cstdint>
#include <utility>
#include <vector>

#include "LibraryBenchRecords.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryFilter.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryOrder.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryView.hpp"
#include "VelkCore/State/Library/LibrarySnapshot.hpp"

namespace velk::bench {

// Ids 1 ... rows.
inline LibrarySnapshot makeSnapshot(std::int64_t rows) {
    const auto& base = realisticRecords();
    std::vector<SampleRecord> records;
    records.reserve(static_cast<std::size_t>(rows));
    for (std::int64_t i = 0; i < rows; ++i) {
        SampleRecord record = base[static_cast<std::size_t>(i) % base.size()];
        record.id = i + 1;
        records.push_back(std::move(record));
    }
    LibrarySnapshot snapshot;
    snapshot.columns = LibraryColumns(records, rows, {}, 0);
    snapshot.table = SampleTable(std::move(records));
    snapshot.libraryRows = LibraryFilter::libraryRows(snapshot.columns);
    snapshot.locatedRows = BitSet(rows, false);
    snapshot.counts = LibraryCounts::build(snapshot.table, snapshot.columns);
    snapshot.order = LibraryOrder::make(snapshot.table, snapshot.columns, LibrarySortChoice{});
    return snapshot;
}

}  // namespace velk::bench
