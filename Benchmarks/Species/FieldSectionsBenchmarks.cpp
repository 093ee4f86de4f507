// The next field recording shown in the inspector: the sections kept from
// the recording before reload its place, species and sounds from the store
// and read the library's place, against the same six queries run raw on a
// connection of their own with statements prepared once.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <memory>
#include <string>

#include "BenchSupport.hpp"
#include "ModelBenchLibrary.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Inspector/FieldSections.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibraryPlaces.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace {

constexpr std::int64_t sectionLibraryRows = 10'000;
constexpr double recordingSeconds = 900;
constexpr int tagsPerRecording = 12;

// runRaw relies on the shape of these queries: each takes either one parameter, the sample id, or
// none, as the last one does.
const std::array<const char*, 6> rawSQL = {
    "SELECT latitude, longitude FROM samples WHERE id = ?",
    "SELECT duration FROM samples WHERE id = ?",
    "SELECT n.sound, g.start, g.end FROM segment_sounds n JOIN sample_segments g ON g.sample_id = n.sample_id AND "
    "g.idx = n.idx WHERE n.sample_id = ? ORDER BY n.sound, g.start",
    "SELECT sound, start, end FROM dismissed_sound_spans WHERE sample_id = ? ORDER BY sound, start",
    "SELECT id, sample_id, sound, start, end FROM sound_tags\nWHERE sample_id = ? ORDER BY start, id",
    "SELECT value FROM meta WHERE key = 'bird_default_location'",
};

// Every column of every row read, as the store's mapping does.
void runRaw(const std::array<sqlite3_stmt*, 6>& statements, std::int64_t id) {
    for (sqlite3_stmt* statement : statements) {
        // Binds the id where the query has a parameter, and skips the one on meta, which has none.
        // SQLite numbers parameters from 1 but columns from 0.
        if (sqlite3_bind_parameter_count(statement) == 1) sqlite3_bind_int64(statement, 1, id);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                // Text is read as text and everything else as a double. SQLite converts integers
                // to double and gives 0.0 for NULL, so those need no case of their own.
                if (sqlite3_column_type(statement, column) == SQLITE_TEXT)
                    benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
                else
                    benchmark::DoNotOptimize(sqlite3_column_double(statement, column));
            }
        }
        // A statement must be reset before it can be bound again, so without this the next call
        // could not set another id.
        sqlite3_reset(statement);
    }
}

void BM_NextFieldRecordingShown(benchmark::State& state) {
    const auto folder = velk::bench::makeSampleLibrary("field-sections", sectionLibraryRows, recordingSeconds);
    velk::ManualMainQueue queue;
    const auto model = velk::bench::openModel(queue, folder);
    velk::LibraryStore& store = *velk::area<velk::AppServices>(*model).store;
    // Two neighbouring recordings from a third of the way in: 10,000 / 3 gives ids 3,333 and
    // 3,334.
    const std::array<std::int64_t, 2> ids = {sectionLibraryRows / 3, sectionLibraryRows / 3 + 1};
    for (const std::int64_t id : ids)
        for (int i = 0; i < tagsPerRecording; ++i)
            store.soundTags().addSoundTag(id, i % 2 ? "Birds" : "Wind", i * 30.0, i * 30.0 + 8);
    store.places().setDefaultLocation(velk::GeoPoint::make(48.8566, 2.3522));
    // Copies taken before timing, so finding the record in the library is not part of the figure.
    const std::array<velk::SampleRecord, 2> records = {
        *velk::area<velk::LibraryDataCoordinator>(*model).sampleByID()[ids[0]],
        *velk::area<velk::LibraryDataCoordinator>(*model).sampleByID()[ids[1]]};

    velk::FieldSections sections;
    std::size_t turn = 0;
    const double shownSeconds = velk::bench::bestIterationSeconds(state, [&] {
        // Alternates between the two, so each refresh gets a different recording from the one the
        // sections were last filled for. With a single record it would not measure a change of
        // recording.
        const velk::SampleRecord& record = records[turn++ % 2];
        benchmark::DoNotOptimize(sections.refresh(*model, record));
        benchmark::DoNotOptimize(sections.placeValues(*model));
    });

    sqlite3* db = nullptr;
    // Opened after the tags and the location have been added through the store. Read-only access
    // is enough, since runRaw only selects.
    sqlite3_open_v2(store.path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::array<sqlite3_stmt*, 6> statements{};
    for (std::size_t i = 0; i < rawSQL.size(); ++i) sqlite3_prepare_v2(db, rawSQL[i], -1, &statements[i], nullptr);
    // turn carries on from the loop above and the ids keep alternating, so the raw queries switch
    // between the same two recordings.
    const double rawSeconds = velk::bench::bestSeconds([&] { runRaw(statements, ids[turn++ % 2]); }, 1000);
    // Statements have to be finalized before the connection is closed, because sqlite3_close
    // refuses with SQLITE_BUSY while one is still open.
    for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
    sqlite3_close(db);

    state.counters["shown_us"] = shownSeconds * 1e6;
    state.counters["raw_sql_us"] = rawSeconds * 1e6;
    state.counters["ratio_to_raw"] = shownSeconds / rawSeconds;
}
BENCHMARK(BM_NextFieldRecordingShown)->Unit(benchmark::kMicrosecond)->Iterations(1000)->UseRealTime();

}  // namespace
