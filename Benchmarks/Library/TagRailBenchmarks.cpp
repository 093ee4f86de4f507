// The tag rail above a field recording's waveform with 5,000 of the user's
// tags over an hour, 1200 points wide: one paint of the rail (its slots laid
// out from the tags, the viewport and the width, then every icon and badge
// drawn) beside TagRailLayout::slots of the same tags alone, in the same run.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <memory>

#include "BenchSupport.hpp"
#include "ModelBenchLibrary.hpp"
#include "OffscreenApplication.hpp"
#include "VelkCore/Features/Music/Editor/EditorTags.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Views/Editor/TagTimelineRail.hpp"

namespace {

using namespace velk;

constexpr int railWidth = 1200;
constexpr int railTags = 5'000;
constexpr double railRecordingSeconds = 3'600;

std::filesystem::path railLibrary() {
    const auto folder = bench::makeSampleLibrary("tag-rail", 2, railRecordingSeconds);
    LibraryStore store(folder / "library.sqlite");
    auto& db = store.writeConnection();
    db.transaction([&] {
        db.run("DELETE FROM sound_tags");
        db.withPrepared("INSERT INTO sound_tags(sample_id, sound, start, end) VALUES(1, ?, ?, ?)",
                        [&](PreparedStatement& insert) {
                            for (int i = 0; i < railTags; ++i) {
                                const double start = railRecordingSeconds * i / railTags;
                                insert.bindText(1, i % 3 ? "Birds" : "Wind");
                                insert.bindDouble(2, start);
                                insert.bindDouble(3, start + 2);
                                insert.stepAndReset();
                            }
                        });
    });
    return folder;
}

struct LoadedRail {
    QApplication& app = bench::offscreenApplication();
    ManualMainQueue queue;
    std::shared_ptr<AppModel> model = bench::openModel(queue, railLibrary());
    std::unique_ptr<AppEnvironment> environment;
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    TagTimelineRail* rail = nullptr;
    QImage target{railWidth * 2, 80, QImage::Format_ARGB32_Premultiplied};

    LoadedRail() {
        area<FocusCoordinator>(*model).select(1, false, false, false);
        queue.runPending();
        environment = std::make_unique<AppEnvironment>(bench::environmentOf(*model));
        rail = &TagTimelineRail::make(*environment, queue, host.get());
        rail->widget()->resize(railWidth, 40);
        queue.runPending();
        target.setDevicePixelRatio(2);
        paint();  // the symbols are drawn once
    }
    // What a paint event draws, without Qt's delivery around it.
    void paint() {
        QPainter painter(&target);
        rail->paint(painter);
    }
};

// Kept to the end of the process: its widgets must not outlive Qt's own globals.
LoadedRail& loadedRail() {
    static LoadedRail* made = new LoadedRail;
    return *made;
}

void BM_TagRailPaint(benchmark::State& state) {
    LoadedRail& r = loadedRail();
    if (r.rail->tags().size() != railTags) state.SkipWithError("the rail did not load its tags");
    const double painted = bench::bestIterationSeconds(state, [&] { r.paint(); });
    const auto& tags = r.rail->tags();
    const double layout = bench::bestSeconds(
        [&] {
            benchmark::DoNotOptimize(
                TagRailLayout::slots(tags, {0, railRecordingSeconds}, 20.0 / railWidth));
        },
        50);
    state.counters["paint_ms"] = painted * 1000;
    state.counters["slots_ms"] = layout * 1000;
    state.counters["ratio"] = painted / layout;
    state.counters["slots"] = static_cast<double>(r.rail->slots().size());
    state.counters["places_ms"] = 1000 * bench::bestSeconds([&] { benchmark::DoNotOptimize(r.rail->places()); }, 50);
}
BENCHMARK(BM_TagRailPaint)->Iterations(100);

}  // namespace
