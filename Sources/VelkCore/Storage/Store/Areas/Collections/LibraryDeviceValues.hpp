#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VelkCore/Model/Records/SampleParameterValues.hpp"

namespace velk {

class LibrarySamples;
class SQLiteDB;

// The per-sample settings the user chose for each device, one row per sample
// and device holding {"values":{id: number}}. Only non-empty sets are stored:
// an empty set is a missing row. Values are stored as given (the caller
// reduces them to what differs from the defaults first).
class LibraryDeviceValues {
public:
    // Sample id to device id to that device's settings.
    using Stored = std::unordered_map<std::int64_t, std::unordered_map<std::string, SampleParameterValues>>;

    LibraryDeviceValues(SQLiteDB& db, LibrarySamples& samples) : db_(db), samples_(samples) {}
    LibraryDeviceValues(const LibraryDeviceValues&) = delete;
    LibraryDeviceValues& operator=(const LibraryDeviceValues&) = delete;

    // Every stored set, each normalised with the Squid Salmple's table (ids
    // it does not know dropped, values clamped to its ranges). Reads through
    // `in`, else the write connection. Never throws: a row that does not
    // decode is left out, and a failed query (logged) gives nothing.
    Stored deviceValues(SQLiteDB* in = nullptr);
    // The same, throwing the query's DBError (the snapshot fails as a whole
    // rather than lose the settings that the next edit would overwrite).
    Stored deviceValuesReportingError(SQLiteDB* in = nullptr);

    // The sets of many samples for one device, in one transaction: every
    // sample that still exists is written, or after an error nothing.
    // Throws DBError.
    void setDeviceValues(const std::vector<std::pair<std::int64_t, SampleParameterValues>>& items,
                         std::string_view deviceID);
    // One sample's set, without a transaction of its own; a removed sample is
    // skipped. Throws DBError.
    void setDeviceValues(const SampleParameterValues& values, std::int64_t sampleID, std::string_view deviceID);

private:
    void writeDeviceValues(const SampleParameterValues& values, std::int64_t sampleID, std::string_view deviceID);

    SQLiteDB& db_;
    LibrarySamples& samples_;
};

}  // namespace velk
