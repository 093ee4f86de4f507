// Reading every stored device setting (`deviceValues()`: the rows, their JSON
// and the normalised sets by sample and device) against the raw SQLite loop
// over the same rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchSupport.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryDeviceValues.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace {

constexpr std::int64_t deviceValueRows = 100'000;

// One row per sample for the Squid, a few settings each, made once.
velk::LibraryStore& deviceValuesLibrary() {
    static const auto folder = velk::bench::runFolder() / "device-values";
    static std::unique_ptr<velk::LibraryStore> store = [] {
        std::filesystem::create_directories(folder);
        auto made = std::make_unique<velk::LibraryStore>(folder / "library.sqlite");
        velk::SQLiteDB& db = made->writeConnection();
        db.transaction([&] {
            db.withPrepared("INSERT INTO sample_device_values(sample_id, device_id, settings) VALUES(?, ?, ?)",
                            [&](velk::PreparedStatement& statement) {
                                for (std::int64_t id = 1; id <= deviceValueRows; ++id) {
                                    std::string settings = "{\"values\":{\"level\":" + std::to_string(id % 99 + 1);
                                    if (id % 3 == 0) settings += ",\"reverse\":1";
                                    if (id % 2 == 0) settings += ",\"speed\":" + std::to_string(id % 60 + 20);
                                    settings += "}}";
                                    statement.bindInt(1, id);
                                    statement.bindText(2, "alm-squid-salmple");
                                    statement.bindText(3, settings);
                                    statement.stepAndReset();
                                }
                            });
        });
        return made;
    }();
    return *store;
}

// The reference: the same SELECT stepped straight from SQLite on a connection
// of its own, touching every column's bytes.
class RawDeviceValuesLoop {
public:
    explicit RawDeviceValuesLoop(const std::filesystem::path& path) {
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(db_, "SELECT sample_id, device_id, settings FROM sample_device_values", -1, &stmt_, nullptr);
    }
    ~RawDeviceValuesLoop() {
        sqlite3_finalize(stmt_);
        sqlite3_close_v2(db_);
    }
    RawDeviceValuesLoop(const RawDeviceValuesLoop&) = delete;
    RawDeviceValuesLoop& operator=(const RawDeviceValuesLoop&) = delete;

    void run() {
        std::int64_t sum = 0;
        while (sqlite3_step(stmt_) == SQLITE_ROW) {
            sum += sqlite3_column_int64(stmt_, 0);
            sum += sqlite3_column_text(stmt_, 1)[0] + sqlite3_column_bytes(stmt_, 1);
            sum += sqlite3_column_text(stmt_, 2)[0] + sqlite3_column_bytes(stmt_, 2);
        }
        sqlite3_reset(stmt_);
        benchmark::DoNotOptimize(sum);
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// Each iteration times the read and the reference back to back, so both see
// the same load; the best of each is reported.
void BM_DeviceValuesRead(benchmark::State& state) {
    velk::LibraryStore& store = deviceValuesLibrary();
    RawDeviceValuesLoop raw(store.path());
    std::size_t read = 0;
    double best = 1e9;
    double reference = 1e9;
    for (auto _ : state) {
        // The sets are freed outside the timing: that is the caller's, later.
        {
            velk::LibraryDeviceValues::Stored values;
            best = std::min(best, velk::bench::secondsOf([&] {
                values = store.deviceValues().deviceValues();
                read = values.size();
                benchmark::DoNotOptimize(read);
            }));
        }
        reference = std::min(reference, velk::bench::secondsOf([&] { raw.run(); }));
    }
    state.counters["rows"] = static_cast<double>(read);
    state.counters["device_values_ms"] = best * 1e3;
    state.counters["raw_select_ms"] = reference * 1e3;
    state.counters["ratio_to_raw"] = best / reference;
}
BENCHMARK(BM_DeviceValuesRead)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
