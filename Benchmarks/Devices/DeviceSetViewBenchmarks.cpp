// The set view's first paint of a full Squid Salmple set (99 banks of 8) and
// of a Rample card (2,600 kits of 4), each beside a QListView of as many
// plain rows made, shown and grabbed in the same run; and which record lies
// in which slot for 10,000 records beside building an unordered_map of them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QPixmap>
#include <QStringListModel>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchSupport.hpp"
#include "ModelBenchLibrary.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/Devices/DeviceSetViewValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Views/Devices/DeviceSetView.hpp"

namespace {

// Makes the one QApplication that widgets need, unless the process already has one. It is never
// deleted here, so later benchmarks find it through instance() and reuse it.
void needApplication() {
    if (QCoreApplication::instance()) return;
    // Must be set before the constructor below, which is when Qt picks its platform. The last
    // argument replaces a value that is already in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these must
    // outlast this function.
    static int argc = 1;
    static char name[] = "VelkBenchmarks";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// The drive is only a value: no folder is made at this path, and what the card holds comes from
// pluggedSet.
velk::DeviceDrive benchDrive(const velk::DeviceProfile& profile) {
    return velk::DeviceDrive{velk::UsbDrive{"/bench/CARD", "CARD", "FAT32", {}, {}, false, "CARD"}, profile};
}

// A drive whose unnamed set holds `banks` banks, each with records in every
// other slot.
struct PluggedSet {
    // Both members describe the same slots: every slot marked as filled in contents has exactly
    // one record here.
    std::vector<velk::SampleRecord> records;
    velk::DeviceContents contents;
};

// Fills banks upwards from the layout's first bank number; the caller must not ask for more banks
// than the layout has numbers. With slots 1, 3, 5 and 7 of 8 filled, 99 Squid banks give 396
// records; with slots 1 and 3 of 4, 2,600 Rample kits give 5,200.
PluggedSet pluggedSet(const velk::DeviceDrive& drive, std::int64_t banks) {
    const velk::DeviceLayout layout(drive.device);
    const velk::DeviceBankLayout bankLayout = layout.bankLayout();
    PluggedSet plugged;
    velk::DeviceSet set;
    std::int64_t id = 0;
    for (std::int64_t n = bankLayout.bankNumbers.lowerBound; n < bankLayout.bankNumbers.lowerBound + banks; ++n) {
        velk::DeviceBank bank;
        bank.number = n;
        // Only bank numbers divisible by three get a name, so the view has both named and unnamed
        // banks to draw.
        bank.name = n % 3 == 0 ? "DRUMS" : "";
        bank.slotCount = layout.slotsPerBank();
        for (std::int64_t slot = 1; slot <= bank.slotCount; slot += 2) {
            bank.filled.insert(slot);
            velk::SampleRecord record{};
            // Ids run on across banks and start at 1, so no two records of a set share one.
            record.id = ++id;
            record.rootPath = drive.rootURL().string();
            // Slot folders hold the named file; file slots are the file.
            record.relPath = layout.bankFolder(n) + "/" +
                             (bankLayout.isFileSlots ? layout.slotFileName(slot)
                                                     : std::to_string(slot) + "/Sample " + std::to_string(id + 1) + ".wav");
            record.name = "Sample " + std::to_string(id);
            record.ext = "wav";
            record.duration = 0.8;
            plugged.records.push_back(std::move(record));
        }
        set.banks.push_back(std::move(bank));
    }
    plugged.contents.hasRoot = true;
    // The set is passed on without a name, which is why setViewFirstPaint asks for the place with
    // an empty set name.
    plugged.contents.sets.push_back(std::move(set));
    return plugged;
}

// The set view made on the drive's set, shown and grabbed once.
double setViewFirstPaint(benchmark::State& state, const velk::DeviceProfile& profile, std::int64_t banks,
                         const std::string& folder) {
    // Comes first because the widgets further down cannot be made without an application.
    needApplication();
    velk::ManualMainQueue queue;
    const auto model = velk::bench::makeModel(queue, velk::bench::runFolder() / folder);
    const velk::AppEnvironment environment = velk::bench::environmentOf(*model);
    const velk::DeviceDrive drive = benchDrive(profile);
    PluggedSet plugged = pluggedSet(drive, banks);
    // Drives, contents and samples are all in the state before a view exists, so the first paint
    // already has the full set to show and no later update is needed.
    environment.devices.setDrives({drive});
    environment.devices.setContents({{drive.id(), plugged.contents}});
    environment.devices.setSamples(plugged.records);
    // Works out the shown values alone, without a widget, so that this share can be read beside
    // the time of the whole view.
    const double shownSeconds = velk::bench::bestSeconds(
            [&] {
                const auto shown = velk::DeviceSetViewValues::shown(drive, &plugged.contents, std::nullopt, std::nullopt,
                                                                    plugged.records);
                benchmark::DoNotOptimize(shown.cards.size());
            },
            5);
    state.counters["shown_ms"] = shownSeconds * 1e3;
    return velk::bench::bestIterationSeconds(state, [&] {
        // The widget lives inside the timed function, so taking it down counts as well. The plain
        // list is measured the same way, with its view and model as locals.
        std::unique_ptr<QWidget> widget(velk::DeviceSetView::make(environment, queue, nullptr));
        // The same size as the plain list, so both paint the same area.
        widget->resize(1000, 800);
        velk::DeviceSetView::of(widget.get())
                ->showPlace(velk::UsbSelection{drive.id(), velk::UsbSelection::Set{std::nullopt}}, std::nullopt,
                            std::nullopt);
        widget->show();
        // grab renders the widget into a pixmap at once, so the paint falls within the measured
        // time without an event loop running.
        const QPixmap picture = widget->grab();
        benchmark::DoNotOptimize(picture.cacheKey());
    });
}

// A list of `rows` plain rows made, shown and grabbed.
double plainListFirstPaint(int rows) {
    // The texts are made before the timing, so the reference holds only the work of the model and
    // the view.
    needApplication();
    QStringList texts;
    texts.reserve(rows);
    for (int i = 0; i < rows; ++i) texts.push_back(QStringLiteral("Sample %1").arg(i));
    return velk::bench::bestSeconds(
            [&] {
                // Declared before the view, so the view is destroyed first and never points to a
                // model that is gone.
                QStringListModel list(texts);
                QListView view;
                view.setModel(&list);
                view.resize(1000, 800);
                view.show();
                const QPixmap picture = view.grab();
                benchmark::DoNotOptimize(picture.cacheKey());
            },
            10);
}

void BM_DeviceSetViewFirstPaint99Banks(benchmark::State& state) {
    const double viewSeconds = setViewFirstPaint(state, velk::DeviceProfile::squidSalmple(), 99, "set-view-99");
    // One row for every slot, filled or not: 99 x 8 = 792.
    const double listSeconds = plainListFirstPaint(99 * 8);
    state.counters["view_ms"] = viewSeconds * 1e3;
    state.counters["list_ms"] = listSeconds * 1e3;
    state.counters["ratio"] = viewSeconds / listSeconds;
}
BENCHMARK(BM_DeviceSetViewFirstPaint99Banks)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeviceSetViewFirstPaint2600Kits(benchmark::State& state) {
    const double viewSeconds = setViewFirstPaint(state, velk::DeviceProfile::rample(), 2600, "set-view-2600");
    // Again one row for every slot: 2,600 x 4 = 10,400.
    const double listSeconds = plainListFirstPaint(2600 * 4);
    state.counters["view_ms"] = viewSeconds * 1e3;
    state.counters["list_ms"] = listSeconds * 1e3;
    state.counters["ratio"] = viewSeconds / listSeconds;
}
BENCHMARK(BM_DeviceSetViewFirstPaint2600Kits)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// Compares sorting records into slots with the least that keeps them all, one map entry per
// record. The drive and the records are made once, outside both timings.
void BM_DeviceSetViewSlotMap10000(benchmark::State& state) {
    const velk::DeviceDrive drive = benchDrive(velk::DeviceProfile::squidSalmple());
    const velk::DeviceLayout layout(drive.device);
    std::vector<velk::SampleRecord> records = pluggedSet(drive, 99).records;
    // Beyond the slots: records of the same places, the first one kept.
    const std::size_t placed = records.size();
    // Goes round the first 396 records until there are 10,000, which adds 9,604 copies. The index
    // wraps at placed, taken before the loop, because records.size() grows with every turn.
    for (std::size_t i = 0; records.size() < 10'000; ++i) {
        velk::SampleRecord again = records[i % placed];
        // The copy keeps its path, so it claims a slot that is already taken, but it needs a new
        // id: the plain map below is keyed by id and would drop a duplicate. The first copy gets
        // 397.
        again.id = static_cast<std::int64_t>(records.size()) + 1;
        records.push_back(std::move(again));
    }
    std::size_t banks = 0;
    const double mapSeconds = velk::bench::bestIterationSeconds(state, [&] {
        const velk::SlotMap map = velk::DeviceSetViewValues::slotMap(records, nullptr, layout);
        banks = map.size();
        benchmark::DoNotOptimize(map.size());
    });
    const double plainSeconds = velk::bench::bestSeconds(
            [&] {
                // Holds full copies of the records, so the reference includes the cost of copying
                // each one.
                std::unordered_map<std::int64_t, velk::SampleRecord> byID;
                for (const velk::SampleRecord& record : records) byID.emplace(record.id, record);
                benchmark::DoNotOptimize(byID.size());
            },
            10);
    state.counters["banks"] = static_cast<double>(banks);
    state.counters["slot_map_ms"] = mapSeconds * 1e3;
    state.counters["plain_ms"] = plainSeconds * 1e3;
    state.counters["ratio"] = mapSeconds / plainSeconds;
}
BENCHMARK(BM_DeviceSetViewSlotMap10000)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
