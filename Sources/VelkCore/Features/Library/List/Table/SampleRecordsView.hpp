#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "VelkCore/Features/Library/List/Table/PositionIterator.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk {

// Records read in place, in order: a list's, or a run of a table's rows.
// Rankings that walk a whole library take one, so a caller holding the
// table does not copy every record into a list first. It refers to what it
// was made from and is valid only while that is unchanged.
class SampleRecordsView {
public:
    SampleRecordsView() = default;
    SampleRecordsView(const std::vector<SampleRecord>& records)  // NOLINT: a list reads as its own view
        : list_(records.data()), count_(static_cast<std::int64_t>(records.size())) {}
    // `count` table rows from `first` on.
    SampleRecordsView(SampleTable::Records::iterator first, std::int64_t count)
        : first_(first), count_(count), inTable_(true) {}

    std::int64_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const SampleRecord& operator[](std::int64_t at) const {
        return inTable_ ? first_[at] : list_[static_cast<std::size_t>(at)];
    }

    using iterator = PositionIterator<SampleRecordsView, SampleRecord>;
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, count_); }

private:
    const SampleRecord* list_ = nullptr;
    SampleTable::Records::iterator first_;
    std::int64_t count_ = 0;
    bool inTable_ = false;
};

}  // namespace velk
