// Writing a sample pack of 1,000 WAVs of 1 MB in the original format, against
// a copy_file_range loop over the same files into a folder of its own; and a
// training export of 100,000 embeddings of 512 values, against one SQLite scan
// of the same blobs plus fwrite of as many bytes as the export's files hold.
// Each figure is the fastest of its iterations, as is its reference, so
// another program's burst on the shared machine blurs neither.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "AllocationCounter.hpp"
#include "BenchSupport.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Library/Collections/SamplePackExporter.hpp"
#include "VelkCore/Features/Library/Export/TrainingExport.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"

namespace {

using namespace velk;
namespace fs = std::filesystem;

// Prepares large inputs once, in function-local statics, and then measures an export and a plain
// equivalent in each of five passes. Every pass clears its output, so the next one writes to fresh
// paths and the disk does not fill up with old results. Minimums start at 1e9 seconds, which any
// real measurement undercuts. The fastest export and the fastest reference may come from different
// passes, and the ratio is taken between those two.
constexpr int packFiles = 1'000;
// At 4 bytes a frame this makes 1,048,576 bytes of audio per file, so the sources take about 1,000
// MiB of the run folder.
constexpr std::uint32_t packFileFrames = 262'144;  // 1 MiB of 16-bit stereo at 44.1 kHz
constexpr std::int64_t trainingRows = 100'000;
constexpr std::size_t trainingWidth = 512;

// The 1,000 source WAVs, made once per run.
const std::vector<SamplePackSample>& packBenchSources() {
    // Initialised on the first call and kept until the program ends, so the returned reference
    // stays valid for every caller.
    static const std::vector<SamplePackSample> samples = [] {
        const fs::path folder = bench::runFolder() / "pack-sources";
        fs::create_directories(folder);
        std::string frames(std::size_t(packFileFrames) * 4, '\0');
        // The fixed seed gives the same bytes on every run. One buffer is filled once and written
        // to all the files, which therefore differ in name but not in audio.
        std::mt19937 random(9);
        for (auto& byte : frames) byte = char(random());
        std::vector<SamplePackSample> made;
        for (int i = 0; i < packFiles; ++i) {
            const std::string name = "hit " + std::to_string(i);
            // The stream closes at the end of each loop step, so a file is completely written
            // before any benchmark opens it.
            std::ofstream out(folder / (name + ".wav"), std::ios::binary);
            bench::writeWavHeader(out, 44100, 2, packFileFrames);
            out.write(frames.data(), std::streamsize(frames.size()));
            SampleRecord record{};
            record.id = i + 1;
            record.rootPath = folder.native();
            record.relPath = name + ".wav";
            record.name = name;
            record.ext = "wav";
            // 262,144 frames at 44,100 a second are about 5.94 seconds, in agreement with the
            // header written above.
            record.duration = double(packFileFrames) / 44100;
            made.push_back({record});
        }
        return made;
    }();
    return samples;
}

// Copies one file inside the kernel, without passing its bytes through a buffer of this program.
// The target must not exist yet, because O_EXCL makes the open fail and the function throw.
void copyWithFileRange(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (in < 0 || out < 0) throw std::runtime_error("cannot open " + from.string());
    // Null offsets make each call go on from where the last one left both files. A call may copy
    // less than the 1 GiB asked for, hence the loop; 0 means the end of the source.
    while (::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0) > 0) {
    }
    ::close(in);
    ::close(out);
}

void BM_SamplePackExport1000(benchmark::State& state) {
    const auto& sources = packBenchSources();
    const fs::path destination = bench::runFolder() / "packs";
    double packSeconds = 1e9, copySeconds = 1e9;
    for (auto _ : state) {
        // Clears the last pass's pack together with the copies folder inside it. Without this the
        // reference would stop at its first file, which O_EXCL refuses to create twice. Clearing
        // and planning both stay outside the measured time.
        fs::remove_all(destination);
        fs::create_directories(destination);
        const auto plan = SamplePackPlan::make("Hits", std::nullopt, std::nullopt, sources, {},
                                               {PackFormat::original()}, "{name}", destination);
        const double seconds = bench::secondsOf([&] {
            const auto report = SamplePackExporter::exportPack(plan, destination, {}, {});
            benchmark::DoNotOptimize(report.fileCount);
        });
        packSeconds = std::min(packSeconds, seconds);
        // Created only after the export has finished, so the exporter starts with an empty
        // destination.
        const fs::path copies = destination / "copies";
        fs::create_directories(copies);
        copySeconds = std::min(copySeconds, bench::secondsOf([&] {
            for (const auto& sample : sources)
                copyWithFileRange(sample.sample.url(), copies / (sample.sample.name + ".wav"));
        }));
        state.SetIterationTime(seconds);
    }
    state.counters["pack_ms"] = packSeconds * 1000;
    state.counters["copyFileRange_ms"] = copySeconds * 1000;
    state.counters["ratio"] = packSeconds / copySeconds;
    // Frees the space of the last pass before other benchmarks run; the sources stay in the run
    // folder.
    fs::remove_all(destination);
}
// A fixed count keeps the framework from repeating a pass that writes this much data until some
// minimum time is reached.
BENCHMARK(BM_SamplePackExport1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// 100,000 ok, categorised samples with 512-value embeddings, made once per run.
LibraryStore& trainingBenchLibrary() {
    static const std::unique_ptr<LibraryStore> store = [] {
        auto made = std::make_unique<LibraryStore>(bench::runFolder() / "training.sqlite");
        auto& db = made->writeConnection();
        // The rows below name root 1 as a literal, so this row goes in first.
        db.run("INSERT INTO roots(id, path) VALUES(1, '/library/Samples')");
        std::mt19937 random(7);
        std::normal_distribution<float> normal(0.0f, 0.1f);
        std::vector<float> vector(trainingWidth);
        // Taken from the embedder and not written out here, so the rows carry whatever tag the
        // embedder currently reports.
        const std::string version = ClapEmbedder::versionTag();
        // One transaction around all the rows spares SQLite a commit per insert, which would make
        // the setup far slower.
        db.transaction([&] {
            // Only the question marks are numbered for binding: 1 is the id, 2 the relative path,
            // 3 the name, 4 the model version, 5 the embedding and 6 the category. A new
            // placeholder in the middle shifts every index after it.
            db.withPrepared("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, status, model_version, "
                            "embedding, duration, regular_sample, category, category_conf, fingerprint) "
                            "VALUES(?, 1, ?, ?, 'wav', 1, 0, 'ok', ?, ?, 2.0, 1, ?, 0.75, 'a1b2c3d4e5f60718')",
                            [&](PreparedStatement& statement) {
                                for (std::int64_t id = 1; id <= trainingRows; ++id) {
                                    // The buffer is reused but refilled for every row, so the
                                    // embeddings differ from each other while the fixed seed keeps
                                    // them the same between runs.
                                    for (auto& value : vector) value = normal(random);
                                    const std::string name = "Kick " + std::to_string(id);
                                    statement.bindInt(1, id);
                                    statement.bindText(2, "Drums/Kicks/" + name + ".wav");
                                    statement.bindText(3, name);
                                    statement.bindText(4, version);
                                    statement.bindBlob(5, VectorCodec::encodeFloat16(vector));
                                    // Every third id becomes a Snare, whatever its name says:
                                    // 33,333 Snares against 66,667 Kicks.
                                    statement.bindText(6, id % 3 ? "Kick" : "Snare");
                                    statement.stepAndReset();
                                }
                            });
        });
        return made;
    }();
    return *store;
}

void BM_TrainingExport100000(benchmark::State& state) {
    LibraryStore& store = trainingBenchLibrary();
    const fs::path into = bench::runFolder() / "training";
    fs::create_directories(into);
    double exportSeconds = 1e9, referenceSeconds = 1e9;
    std::uint64_t exportBytes = 0;
    // Moves on by 60 after each export, so no two passes hand the same date to the writer.
    double date = 1741076100;
    for (auto _ : state) {
        const std::uint64_t before = bench::allocatedBytesOnThisThread();
        TrainingExport::Summary summary;
        const double seconds = bench::secondsOf([&] { summary = TrainingExport::write(store, into, false, date); });
        exportSeconds = std::min(exportSeconds, seconds);
        // Overwritten in each pass and not minimised, so the counter reports the last export. It
        // covers this thread's allocations only.
        exportBytes = bench::allocatedBytesOnThisThread() - before;
        date += 60;
        // The sizes must be read before the folder is removed at the end of the pass. They set how
        // many bytes the reference writes, and the buffer for them is filled before its clock
        // starts.
        const auto written = fs::file_size(summary.folder / "embeddings.npy") + fs::file_size(summary.folder / "labels.csv");

        // The reference: the same blobs read, the same number of bytes written.
        const std::string bytes(std::size_t(written), 'x');
        referenceSeconds = std::min(referenceSeconds, bench::secondsOf([&] {
            std::size_t read = 0;
            store.writeConnection().forEach("SELECT embedding FROM samples ORDER BY id", [&](Row& row) {
                // Summing the sizes and keeping the sum below gives the scan a result that the
                // compiler cannot discard.
                row.withBlobBytes(0, [&](std::span<const std::uint8_t> blob) { read += blob.size(); });
            });
            benchmark::DoNotOptimize(read);
            std::FILE* out = std::fopen((into / "reference.bin").c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            // Closing belongs to the measured part, because it hands over what stdio still holds
            // in its buffer.
            std::fclose(out);
        }));
        fs::remove_all(summary.folder);
        fs::remove(into / "reference.bin");
        state.SetIterationTime(seconds);
    }
    state.counters["export_ms"] = exportSeconds * 1000;
    state.counters["scanAndWrite_ms"] = referenceSeconds * 1000;
    state.counters["ratio"] = exportSeconds / referenceSeconds;
    state.counters["allocated_MiB"] = double(exportBytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_TrainingExport100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
