// Planning a sample pack of 10,000 samples in 5 sub-collections, against
// normalising and case folding the same 10,000 stems with ICU alone; and
// rendering the readme of 10,000 files, against appending the same lines to
// one string.
#include <benchmark/benchmark.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <chrono>
#include <string>
#include <vector>

#include "VelkCore/Features/Library/Collections/SamplePackManifest.hpp"
#include "VelkCore/Features/Library/Collections/SamplePackPlan.hpp"

namespace {

using namespace velk;

// Times each library call and its bare reference back to back in the same pass, with three
// readings of the steady clock, so that both meet much the same machine conditions. Only the
// library half is handed to the framework as the iteration's time; the reference shows up in the
// counters alone. Both benchmarks take their names from packBenchName, which makes the input
// identical on every run. Input is built before the loop and only read or copied inside it.
constexpr int packSamples = 10'000;
constexpr int packChildren = 5;

// Names that collide now and then in letter case, as a real library's do.
std::string packBenchName(int i) {
    // The word and the number both repeat after 3000 steps, because 3000 is a multiple of 8. So 1
    // and 3001 both give "snare 1", while 0 gives "Kick 0 Café" and 3000 gives "Kick 0", as only
    // the first is a multiple of 7.
    static const char* const words[] = {"Kick", "snare", "Hat", "clap", "Tom", "Ride", "Perc", "Fx"};
    std::string name = words[i % 8];
    name += " ";
    name += std::to_string(i % 3000);
    // The two escaped bytes are a precomposed e acute in UTF-8, so these names take normalising
    // and folding beyond plain ASCII.
    if (i % 7 == 0) name += " Caf\xC3\xA9";
    return name;
}

// Deals the samples out in turn, 2,000 to each child. Since 3000 is also a multiple of 5, two
// samples with the same name land in the same child: 1 and 3001 both go to "Folder 1".
std::vector<SamplePackSource> packBenchChildren() {
    std::vector<SamplePackSource> children(packChildren);
    for (int c = 0; c < packChildren; ++c) children[std::size_t(c)].name = "Folder " + std::to_string(c);
    for (int i = 0; i < packSamples; ++i) {
        SampleRecord sample{};
        sample.id = i + 1;
        sample.name = packBenchName(i);
        sample.ext = "wav";
        sample.relPath = "Drums/" + sample.name + ".wav";
        children[std::size_t(i % packChildren)].samples.push_back({sample});
    }
    return children;
}

void BM_SamplePackPlan10000(benchmark::State& state) {
    const auto children = packBenchChildren();
    // Nothing in this benchmark creates this folder; the plan merely receives its path.
    const std::filesystem::path destination = "/nonexistent-pack-destination";
    const icu::Normalizer2* nfc = nullptr;
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance, so it is fetched once before the loop and must not be
    // deleted.
    nfc = icu::Normalizer2::getNFCInstance(status);
    double planSeconds = 0, icuSeconds = 0;
    for (auto _ : state) {
        // The planner takes its samples by value and the coordination moves them
        // in: the copy made here is not part of the figure.
        auto given = children;
        const auto start = std::chrono::steady_clock::now();
        const auto plan =
            SamplePackPlan::make("Drums", std::nullopt, std::nullopt, {}, std::move(given), {}, "{name}", destination);
        // Keeps the compiler from dropping a plan that nobody reads. The plan is destroyed at the
        // end of the loop body, after the last clock reading, so freeing it counts in neither
        // figure.
        benchmark::DoNotOptimize(plan.items.data());
        const auto middle = std::chrono::steady_clock::now();
        std::size_t folded = 0;
        // Reads the untouched `children`, because `given` has been moved from by now. The
        // reference includes the conversion to UTF-16 and back and a new string for every name.
        for (const auto& child : children) {
            for (const auto& sample : child.samples) {
                UErrorCode error = U_ZERO_ERROR;
                const icu::UnicodeString text = icu::UnicodeString::fromUTF8(sample.sample.name);
                icu::UnicodeString key = nfc->normalize(text, error);
                key.foldCase(U_FOLD_CASE_DEFAULT);
                std::string bytes;
                key.toUTF8String(bytes);
                folded += bytes.size();
            }
        }
        benchmark::DoNotOptimize(folded);
        const auto end = std::chrono::steady_clock::now();
        planSeconds += std::chrono::duration<double>(middle - start).count();
        icuSeconds += std::chrono::duration<double>(end - middle).count();
        // With UseManualTime the framework counts only this value, and so repeats until planning
        // alone adds up to the minimum time.
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    const double runs = static_cast<double>(state.iterations());
    // Averages over the passes: 2 seconds over 50 iterations give 40 ms. The ratio below divides
    // the two sums directly, as the number of runs cancels out.
    state.counters["plan_ms"] = planSeconds / runs * 1000;
    state.counters["icuKeys_ms"] = icuSeconds / runs * 1000;
    state.counters["ratio"] = planSeconds / icuSeconds;
}
BENCHMARK(BM_SamplePackPlan10000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_SamplePackReadme10000(benchmark::State& state) {
    SamplePackManifest manifest;
    manifest.name = "Drums";
    manifest.sampleCount = packSamples;
    // The id has to be one that fromID knows, since the result is dereferenced at once.
    SamplePackManifest::FormatSection section{*PackFormat::fromID("wav-24-48000"), {}};
    for (int i = 0; i < packSamples; ++i) {
        SamplePackManifest::FileLine file;
        file.path = "Folder " + std::to_string(i % packChildren) + "/" + packBenchName(i) + ".wav";
        file.bitDepth = 24;
        file.sampleRate = 48000;
        file.channels = 1 + i % 2;
        // Lengths run from 0.25 to 4.15 seconds and repeat every 40 files; file 45 gets 0.75.
        file.seconds = 0.25 + i % 40 * 0.1;
        // The divisors 2, 3 and 5 share no factor, so every 30 files go through all eight
        // combinations of present and absent fields. File 0 has all three and file 1 has none.
        if (i % 2 == 0) file.category = "Kick";
        if (i % 3 == 0) file.bpm = 120;
        if (i % 5 == 0) file.tags = {"dry", "short"};
        section.files.push_back(std::move(file));
    }
    manifest.formats.push_back(std::move(section));
    std::vector<std::string> lines;
    // The lines are formatted before any clock starts, which leaves the reference with nothing but
    // appending. It has to read them through the manifest, because `section` was moved into it.
    for (const auto& file : manifest.formats[0].files) lines.push_back("  " + SamplePackManifest::fileLine(file));

    double renderSeconds = 0, appendSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::string text = manifest.render();
        benchmark::DoNotOptimize(text.data());
        const auto middle = std::chrono::steady_clock::now();
        // Starts empty in each pass and reserves nothing, so the reference includes the string's
        // own growth.
        std::string joined;
        for (const auto& line : lines) {
            joined += line;
            joined += '\n';
        }
        benchmark::DoNotOptimize(joined.data());
        const auto end = std::chrono::steady_clock::now();
        renderSeconds += std::chrono::duration<double>(middle - start).count();
        appendSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["render_ms"] = renderSeconds / runs * 1000;
    state.counters["append_ms"] = appendSeconds / runs * 1000;
    state.counters["ratio"] = renderSeconds / appendSeconds;
}
BENCHMARK(BM_SamplePackReadme10000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
