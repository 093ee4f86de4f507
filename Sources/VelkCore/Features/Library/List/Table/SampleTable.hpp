#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "VelkCore/Features/Library/List/Table/PositionIterator.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/DataStructures/CopyOnWrite.hpp"
#include "VelkCore/Support/DataStructures/IDSet.hpp"

namespace velk {

// Every sample row of a snapshot in a fixed row order, found by id in constant
// time. Copies share their records: the rows sit in fixed-size chunks behind
// shared pointers, and a write copies only the chunk it lands in, and only
// while another copy still shares it. Rows are never inserted or removed; a
// changed set of samples comes with a new table.
class SampleTable {
public:
    // Records per chunk: small enough that an edit of a shared table copies
    // little, large enough that copying a table copies few pointers.
    static constexpr std::int64_t chunkSize = 512;

    // The records in row order, read in place.
    class Records {
    public:
        explicit Records(const SampleTable& table) : table_(&table) {}
        std::int64_t size() const { return table_->count(); }
        bool empty() const { return size() == 0; }
        const SampleRecord& operator[](std::int64_t row) const { return table_->at(row); }

        class iterator {
        public:
            using iterator_category = std::random_access_iterator_tag;
            using value_type = SampleRecord;
            using difference_type = std::ptrdiff_t;
            using pointer = const SampleRecord*;
            using reference = const SampleRecord&;
            iterator() = default;
            iterator(const SampleTable* table, std::int64_t row) : table_(table), row_(row) {}
            reference operator*() const { return table_->at(row_); }
            pointer operator->() const { return &table_->at(row_); }
            reference operator[](difference_type n) const { return table_->at(row_ + n); }
            iterator& operator++() { ++row_; return *this; }
            iterator operator++(int) { auto old = *this; ++row_; return old; }
            iterator& operator--() { --row_; return *this; }
            iterator operator--(int) { auto old = *this; --row_; return old; }
            iterator& operator+=(difference_type n) { row_ += n; return *this; }
            iterator& operator-=(difference_type n) { row_ -= n; return *this; }
            friend iterator operator+(iterator it, difference_type n) { return it += n; }
            friend iterator operator+(difference_type n, iterator it) { return it += n; }
            friend iterator operator-(iterator it, difference_type n) { return it -= n; }
            friend difference_type operator-(const iterator& a, const iterator& b) { return a.row_ - b.row_; }
            bool operator==(const iterator& other) const { return row_ == other.row_; }
            auto operator<=>(const iterator& other) const { return row_ <=> other.row_; }

        private:
            const SampleTable* table_ = nullptr;
            std::int64_t row_ = 0;
        };
        iterator begin() const { return iterator(table_, 0); }
        iterator end() const { return iterator(table_, size()); }

    private:
        const SampleTable* table_;
    };

    SampleTable() : SampleTable(std::vector<SampleRecord>{}) {}
    explicit SampleTable(std::vector<SampleRecord> records);

    std::int64_t count() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    // The largest sample id; 0 for an empty table.
    std::int64_t maxID() const { return maxID_; }
    const IDRowMap& rows() const { return *rows_; }

    // The record at a row; null for a negative row or one not below count.
    const SampleRecord* recordAt(std::int64_t row) const;
    std::optional<std::int64_t> rowForID(std::int64_t id) const { return (*rows_)[id]; }

    // The record of an id; null when the id is not in the table.
    const SampleRecord* operator[](std::int64_t id) const;
    // Replaces the record of `id` with `record`. Nothing changes (and false
    // comes back) when the id is not in the table, when there is no record, or
    // when the record carries another id: storing it would leave the id map
    // sending one id to another sample and the other id nowhere.
    bool set(std::int64_t id, const std::optional<SampleRecord>& record);
    // Reads the record of `id`, lets `change` edit a copy and writes it back
    // under the rule of `set`. False when the id is not in the table.
    bool modify(std::int64_t id, const std::function<void(SampleRecord&)>& change);

    Records records() const { return Records(*this); }
    template <class F>
    decltype(auto) withRecords(F&& body) const {
        return std::forward<F>(body)(records());
    }

    // The records a drop of files refers to, in the order of the dropped
    // paths, each sample once: the record stored at a dropped path (the lower
    // row when two share it), else the latest dragged record of the same file
    // name. Without paths, the record of the last dragged id alone.
    std::vector<SampleRecord> samplesAtDroppedFiles(const std::vector<std::filesystem::path>& files,
                                                    const std::vector<std::int64_t>& dragged) const;

private:
    using Chunk = std::vector<SampleRecord>;

    const SampleRecord& at(std::int64_t row) const {
        return (*chunks_[static_cast<std::size_t>(row / chunkSize)])[static_cast<std::size_t>(row % chunkSize)];
    }
    SampleRecord& mutableAt(std::int64_t row);

    std::vector<CopyOnWrite<Chunk>> chunks_;
    std::shared_ptr<const IDRowMap> rows_;
    std::int64_t count_ = 0;
    std::int64_t maxID_ = 0;
};

// Table rows in list order, read as a random-access list of records.
struct SampleRowList {
    std::vector<std::int32_t> rows;
    SampleTable table;

    SampleRowList() = default;
    SampleRowList(std::vector<std::int32_t> rows, SampleTable table) : rows(std::move(rows)), table(std::move(table)) {}

    std::int64_t startIndex() const { return 0; }
    std::int64_t endIndex() const { return static_cast<std::int64_t>(rows.size()); }
    std::int64_t size() const { return endIndex(); }
    const SampleRecord& operator[](std::int64_t position) const {
        return *table.recordAt(rows[static_cast<std::size_t>(position)]);
    }
    std::int64_t rowAt(std::int64_t position) const { return rows[static_cast<std::size_t>(position)]; }

    // The records in list order.
    using iterator = PositionIterator<SampleRowList, SampleRecord>;
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, size()); }
};

namespace SampleAvailability {
// The one rule for a sample whose file is not found: marked missing, or on a
// root whose folder is gone.
bool isNotFound(const SampleRecord& record, const std::unordered_set<std::int64_t>& unavailableRootIDs);
}  // namespace SampleAvailability

namespace SampleCount {
// The status bar's count line: "1,234 samples", or "12 of 1,234 samples"
// when fewer are shown. `locale` is an ICU locale name; empty means the default.
std::string summary(std::int64_t shown, std::int64_t total, std::string_view locale = {});
}  // namespace SampleCount

}  // namespace velk
