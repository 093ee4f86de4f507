// The rows of sample_device_values: the settings of a sample for one device.

#include "VelkCore/Storage/Store/Areas/Collections/LibraryDeviceValues.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "VelkCore/Features/Devices/Settings/SampleParameterTable.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Support/Text/JsonWhole.hpp"

namespace velk {

namespace {

constexpr std::string_view selectDeviceValuesSQL = "SELECT sample_id, device_id, settings FROM sample_device_values";
constexpr std::string_view countDeviceValuesSQL = "SELECT COUNT(*) FROM sample_device_values";
constexpr std::string_view deleteDeviceValuesSQL =
    "DELETE FROM sample_device_values WHERE sample_id = ? AND device_id = ?";
constexpr std::string_view upsertDeviceValuesSQL =
    "INSERT INTO sample_device_values(sample_id, device_id, settings) VALUES(?, ?, ?)\n"
    "ON CONFLICT(sample_id, device_id) DO UPDATE SET settings = excluded.settings";

using RawValues = std::map<std::string, std::int64_t>;

constexpr std::size_t oneDeviceBuckets = 1;

// The table's ranges by id, for normalising while reading: as in
// SampleParameterValues::normalized, the last entry of an id wins.
class ValueRanges {
public:
    struct Range {
        std::string id;
        std::int64_t minimum = 0;
        std::int64_t maximum = 0;
    };

    explicit ValueRanges(const SampleParameterSpec& spec) {
        for (const SampleParameter& parameter : spec.parameters) {
            const Range range{parameter.id, parameter.minimum, parameter.maximum};
            auto found = std::find_if(ranges_.begin(), ranges_.end(), [&](const Range& r) { return r.id == range.id; });
            if (found == ranges_.end())
                ranges_.push_back(range);
            else
                *found = range;
        }
    }
    const Range* find(std::string_view id) const {
        // The length and first letter rule out nearly every other id
        // before the bytes are compared.
        if (id.empty()) return nullptr;
        for (const Range& range : ranges_)
            if (range.id.size() == id.size() && range.id.front() == id.front() && range.id == id) return &range;
        return nullptr;
    }

private:
    std::vector<Range> ranges_;  // fourteen for the Squid: a scan beats hashing
};

// The compact form this store writes, {"values":{"level":40}}, read and
// normalised without building a document (a DOM parse per row costs more
// than the rest of the snapshot's read). Anything else, white space or
// escapes included, gives false and goes to the full parser.
class CompactValuesReader {
public:
    explicit CompactValuesReader(std::string_view text) : text_(text) {}

    bool read(const ValueRanges& ranges, SampleParameterValues& into) {
        if (!take("{\"values\":{")) return false;
        if (!take('}')) {
            do {
                std::string_view key;
                std::int64_t value = 0;
                if (!take('"') || !readKey(key) || !take(':') || !readInteger(value)) return false;
                if (const auto* range = ranges.find(key))
                    into.values.insert_or_assign(into.values.end(), range->id,
                                                 std::min(std::max(value, range->minimum), range->maximum));
            } while (take(','));
            if (!take('}')) return false;
        }
        return take('}') && at_ == text_.size();
    }

private:
    bool take(char expected) {
        if (at_ == text_.size() || text_[at_] != expected) return false;
        ++at_;
        return true;
    }
    bool take(std::string_view expected) {
        if (text_.substr(at_, expected.size()) != expected) return false;
        at_ += expected.size();
        return true;
    }
    // Printable ASCII up to the closing quote.
    bool readKey(std::string_view& key) {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] != '"') {
            const char c = text_[at_];
            if (c < 0x20 || c > 0x7E || c == '\\') return false;
            ++at_;
        }
        if (at_ == text_.size()) return false;
        key = text_.substr(start, at_ - start);
        ++at_;
        return true;
    }
    // A JSON integer of at most 18 digits (no fraction, exponent or leading zero).
    bool readInteger(std::int64_t& value) {
        const std::size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        const std::size_t digits = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        const std::size_t count = at_ - digits;
        if (count == 0 || count > 18 || (count > 1 && text_[digits] == '0')) return false;
        if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E')) return false;
        return std::from_chars(text_.data() + start, text_.data() + at_, value).ec == std::errc();
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// Any other JSON object with a "values" object of whole numbers.
std::optional<RawValues> parsedValues(std::string_view text) {
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const auto values = json.find("values");
    if (values == json.end() || !values->is_object()) return std::nullopt;
    RawValues out;
    for (const auto& [id, value] : values->items()) {
        const auto whole = strictJsonWhole(value);
        if (!whole) return std::nullopt;
        out.insert_or_assign(id, *whole);
    }
    return out;
}

// The normalised set of a row's settings; nothing when they do not decode.
// The quick reader takes ASCII alone, so the column's bytes need no check
// first; the full parser gets them through the column reader's repair.
std::optional<SampleParameterValues> storedValues(const Row& row, std::string_view text, const ValueRanges& ranges,
                                                  const SampleParameterSpec& spec) {
    SampleParameterValues values;
    if (CompactValuesReader(text).read(ranges, values)) return values;
    const auto raw = parsedValues(row.text(2));
    if (!raw) return std::nullopt;
    return SampleParameterValues::normalized(*raw, spec);
}

// A text column without a copy; the view lives until the row steps on.
std::string_view columnView(const Row& row, int column) {
    const unsigned char* bytes = sqlite3_column_text(row.stmt, column);
    const int count = sqlite3_column_bytes(row.stmt, column);
    if (!bytes || count <= 0) return {};
    return {reinterpret_cast<const char*>(bytes), std::size_t(count)};
}

std::string settingsJSON(const SampleParameterValues& values) {
    nlohmann::json inner = nlohmann::json::object();
    for (const auto& [id, value] : values.values) inner[id] = value;
    return nlohmann::json{{"values", std::move(inner)}}.dump();
}

}  // namespace

LibraryDeviceValues::Stored LibraryDeviceValues::deviceValuesReportingError(SQLiteDB* in) {
    SQLiteDB& db = in ? *in : db_;
    const SampleParameterSpec& spec = SampleParameterSpec::squidSalmple();
    static const ValueRanges ranges(spec);
    Stored out;
    // Sized once: growing a map of 100,000 samples rehashes it many times.
    out.reserve(std::size_t(db.scalarInt(countDeviceValuesSQL).value_or(0)));
    const Stored::mapped_type oneDevice(oneDeviceBuckets);
    std::string device;  // most rows name the device the row before did
    db.forEach(selectDeviceValuesSQL, [&](Row& row) {
        auto values = storedValues(row, columnView(row, 2), ranges, spec);
        if (!values || values->isEmpty()) return;
        if (columnView(row, 1) != device) device = row.text(1);
        // A sample mostly has settings for one device: a copy of an empty
        // map of two buckets, where a map left to size itself takes thirteen
        // at its first insert (and works the count out for every sample).
        auto& devices = out.try_emplace(row.int_(0), oneDevice).first->second;
        devices.insert_or_assign(device, std::move(*values));
    });
    return out;
}

LibraryDeviceValues::Stored LibraryDeviceValues::deviceValues(SQLiteDB* in) {
    return readOrEmpty("device settings", [&] { return deviceValuesReportingError(in); });
}

void LibraryDeviceValues::writeDeviceValues(const SampleParameterValues& values, std::int64_t sampleID,
                                            std::string_view deviceID) {
    if (values.isEmpty()) return db_.run(deleteDeviceValuesSQL, {sampleID, deviceID});
    db_.run(upsertDeviceValuesSQL, {sampleID, deviceID, settingsJSON(values)});
}

void LibraryDeviceValues::setDeviceValues(const std::vector<std::pair<std::int64_t, SampleParameterValues>>& items,
                                          std::string_view deviceID) {
    db_.transaction([&] {
        std::vector<std::int64_t> ids;
        ids.reserve(items.size());
        for (const auto& item : items) ids.push_back(item.first);
        const SampleIDSet existing = samples_.existingSampleIDs(ids);
        for (const auto& [id, values] : items)
            if (existing.contains(id)) writeDeviceValues(values, id, deviceID);
    });
}

void LibraryDeviceValues::setDeviceValues(const SampleParameterValues& values, std::int64_t sampleID,
                                          std::string_view deviceID) {
    if (samples_.existingSampleIDs({sampleID}).contains(sampleID)) writeDeviceValues(values, sampleID, deviceID);
}

}  // namespace velk
