#pragma once

#include <cstdint>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"

namespace velk {

// The library's own records: the first rows of `sampleByID`, before those of
// connected drives.
class LibraryRecords {
public:
    using iterator = SampleTable::Records::iterator;
    LibraryRecords(const SampleTable& table, std::int64_t count) : table_(&table), count_(count) {}
    std::int64_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const SampleRecord& operator[](std::int64_t row) const { return *table_->recordAt(row); }
    iterator begin() const { return iterator(table_, 0); }
    iterator end() const { return iterator(table_, count_); }

private:
    const SampleTable* table_;
    std::int64_t count_;
};

}  // namespace velk
