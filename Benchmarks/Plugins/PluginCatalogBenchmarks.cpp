// The catalogue scan of 200 fake bundles through the stand-in host, 4 reads
// at a time, against the same 200 reads one after the other; and discovery
// over a tree of 20,000 entries against a plain nftw walk of the same tree.
#include <benchmark/benchmark.h>

#include <ftw.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "BenchSupport.hpp"
#include "TestSupport/FakePluginBridge.hpp"
#include "VelkCore/Features/Music/Effects/Catalog/PluginCatalogScan.hpp"
#include "VelkCore/Features/Music/Effects/Catalog/VST3Discovery.hpp"
#include "VelkCore/Features/Music/Effects/VST3PluginReading.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3Process.hpp"

namespace {

namespace fs = std::filesystem;

// All bundles carry the same class ID and differ only in their path, so the number in the folder
// name is what keeps them apart.
std::vector<fs::path> fakeScanBundles(const fs::path& folder, int count) {
    std::vector<fs::path> bundles;
    for (int i = 0; i < count; ++i) {
        const fs::path bundle = folder / ("Effect " + std::to_string(i) + ".vst3");
        velk::test::FakePluginBridge::writeBundle(
                bundle, R"({"classes": [{"id": "0123456789ABCDEF0123456789ABCDEF", "name": "Effect",
                            "subCategories": "Fx|Delay"}]})");
        // The trailing slash is part of the path's value: "a.vst3/" and "a.vst3" compare unequal.
        // The lookup of bundles.back() below uses this same spelling.
        bundles.push_back(bundle.native() + "/");
    }
    return bundles;
}

void BM_PluginCatalogScan200(benchmark::State& state) {
    const velk::bench::TempFolder folder;
    const std::vector<fs::path> bundles = fakeScanBundles(folder.path(), 200);
    ::setenv("VELK_TEST_HOST_MODE", "bridge", 1);
    // Set before either scan and cleared after both, since the choice of host lasts beyond a
    // single scan.
    velk::VST3Process::useHostExecutable(fs::path(VELK_TEST_HOST));
    // Each run builds a new scan object and passes an empty second argument, so both widths start
    // from the same point.
    const auto scanWith = [&](std::int64_t width) {
        const velk::PluginCatalogScan scan(width, [](const fs::path& bundle) {
            return velk::VST3PluginReading::plugins(bundle);
        });
        const velk::PluginCatalog catalog = scan.run(bundles, {});
        // A scan that skipped bundles would look fast, so the count and the classes of the last
        // bundle are checked on each run.
        if (catalog.bundles(false, std::nullopt).size() != bundles.size() || !catalog.classes(bundles.back()))
            throw std::runtime_error("The scan did not read every bundle.");
    };
    const double batched = velk::bench::bestIterationSeconds(state, [&] { scanWith(4); });
    const double serial = velk::bench::bestSeconds([&] { scanWith(1); }, 2);
    velk::VST3Process::useHostExecutable(std::nullopt);
    ::unsetenv("VELK_TEST_HOST_MODE");
    state.counters["batched_s"] = batched;
    state.counters["serial_s"] = serial;
    // Below 1 means the batched scan is faster. Four reads that did not slow each other at all
    // would bring it near 0.25.
    state.counters["ratio"] = batched / serial;
}
BENCHMARK(BM_PluginCatalogScan200)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// 416 vendor folders of 10 presets, 2 sub-folders of 15 files and 5 bundles
// each, and 31 loose files: 20,000 entries with the root.
fs::path pluginDiscoveryTree(const fs::path& root) {
    // The temporary stream creates an empty file and closes it at the end of the statement. Per
    // vendor there are 1 + 10 + 2 + 30 + 5 = 48 entries; 416 * 48 + 31 + 1 for the root = 20,000.
    // A change to any loop must also change the check in the benchmark.
    for (int i = 0; i < 31; ++i) std::ofstream(root / ("Read me " + std::to_string(i) + ".txt"));
    for (int vendor = 0; vendor < 416; ++vendor) {
        const fs::path folder = root / ("Vendor " + std::to_string(vendor));
        fs::create_directories(folder);
        for (int i = 0; i < 10; ++i) std::ofstream(folder / ("Preset " + std::to_string(i) + ".txt"));
        for (int sub = 0; sub < 2; ++sub) {
            const fs::path inner = folder / ("Set " + std::to_string(sub));
            fs::create_directory(inner);
            for (int i = 0; i < 15; ++i) std::ofstream(inner / ("Sound " + std::to_string(i) + ".wav"));
        }
        // The bundles are empty directories, recognisable only by their name; 416 * 5 = 2,080 of
        // them are expected back.
        for (int i = 0; i < 5; ++i) fs::create_directory(folder / ("Effect " + std::to_string(i) + ".vst3"));
    }
    return root;
}

// Global because an nftw callback receives no user pointer through which a counter could be
// passed.
std::size_t pluginTreeNftwEntries = 0;

int countPluginTreeEntry(const char*, const struct stat*, int, FTW*) {
    ++pluginTreeNftwEntries;
    // Any value other than 0 would end the walk early.
    return 0;
}

void BM_PluginDiscovery20000(benchmark::State& state) {
    const velk::bench::TempFolder folder;
    const fs::path root = pluginDiscoveryTree(folder.path());
    std::size_t found = 0;
    const double discovery = velk::bench::bestIterationSeconds(state, [&] {
        found = velk::VST3Discovery::bundles({root}).size();
    });
    const double walk = velk::bench::bestSeconds(
            [&] {
                // Reset for each walk, otherwise the runs would add up and the check for 20,000
                // would fail. FTW_PHYS keeps nftw from following symbolic links, and 64 limits the
                // directories it holds open at once.
                pluginTreeNftwEntries = 0;
                ::nftw(root.c_str(), countPluginTreeEntry, 64, FTW_PHYS);
            },
            10);
    // Done after the timing, so it costs neither side anything; it confirms that both walks
    // covered the whole tree.
    if (found != 416 * 5 || pluginTreeNftwEntries != 20'000) throw std::runtime_error("The tree is not as built.");
    state.counters["discovery_ms"] = discovery * 1e3;
    state.counters["nftw_ms"] = walk * 1e3;
    state.counters["ratio"] = discovery / walk;
}
BENCHMARK(BM_PluginDiscovery20000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace
