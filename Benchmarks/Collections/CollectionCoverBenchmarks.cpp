// Making a collection cover beside the picture library alone on the same
// file: a 4000 × 3000 baseline JPEG against libjpeg-turbo decoding it whole
// (the tests' plain decoder),
// and a 12,000 × 12,000 non-interlaced PNG against libpng reading its rows,
// with the memory the cover's road takes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <png.h>

#include "AllocationCounter.hpp"
#include "BenchSupport.hpp"
#include "TestSupport/PictureFiles.hpp"
#include "VelkCore/Features/Library/Collections/CollectionCover.hpp"

namespace {

// Encoded on the first call and kept, so a caller that fetches the bytes before timing leaves the
// encoding out of its figure.
const velk::test::Bytes& photoJpeg() {
    static const velk::test::Bytes bytes = velk::test::jpegBytes(velk::test::gradientPicture(4000, 3000));
    return bytes;
}

const velk::test::Bytes& hugePng() {
    static const velk::test::Bytes bytes = velk::test::pngRowsBytes(12000, 12000, [](std::int64_t y,
                                                                                     std::uint8_t* row) {
        for (std::int64_t x = 0; x < 12000; ++x) {
            // Red ramps along the row and green down the picture: x = 6000 gives 127, and the last
            // pixel, 11999, gives 254.
            row[3 * x] = static_cast<std::uint8_t>(x * 255 / 12000);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 255 / 12000);
            // The sum reaches 324 + 226 = 550 in the far corner, so the mask wraps it into a byte,
            // 38 there.
            row[3 * x + 2] = static_cast<std::uint8_t>((x / 37 + y / 53) & 0xFF);
        }
    });
    return bytes;
}

// A read position in bytes it does not own; they must outlive the decoding.
struct PngMemory {
    const velk::test::Bytes* bytes;
    std::size_t at;
};

// libpng calls this for its input: each call copies the next `count` bytes and moves `at` past
// them, so the following call carries on from there.
void pngBenchRead(png_structp png, png_bytep out, std::size_t count) {
    auto* source = static_cast<PngMemory*>(png_get_io_ptr(png));
    std::memcpy(out, source->bytes->data() + source->at, count);
    source->at += count;
}

// libpng alone: every row as stored, one row buffer.
std::size_t pngRows(const velk::test::Bytes& bytes) {
    PngMemory source{&bytes, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &source, pngBenchRead);
    png_read_info(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // The row size is known only once png_read_info has read the header.
    std::vector<std::uint8_t> row(png_get_rowbytes(png, info));
    // One pass over the rows is enough because the picture is not interlaced.
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row.data(), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return row.size();
}

// The time is the best iteration's, while the memory counters are overwritten by each iteration
// and so come from the last one.
void reportCover(benchmark::State& state, const velk::test::Bytes& bytes, double referenceSeconds) {
    std::uint64_t allocated = 0;
    long peakGrowthKiB = 0;
    const double seconds = velk::bench::bestIterationSeconds(state, [&] {
        // The reset must come before the first reading: a higher peak left by earlier work, such
        // as the reference decoding, would otherwise hide the cover's own growth.
        velk::bench::resetPeakMemory();
        const long before = velk::bench::statusKiB("VmHWM:");
        // Sums what operator new was asked for, freed or not, so it can exceed the peak. A C
        // library's direct malloc calls are missing from it and show only in the resident growth.
        const auto allocatedBefore = velk::bench::allocatedBytesOnThisThread();
        benchmark::DoNotOptimize(velk::CollectionCover::make(std::span<const std::uint8_t>(bytes), 0));
        allocated = velk::bench::allocatedBytesOnThisThread() - allocatedBefore;
        peakGrowthKiB = velk::bench::statusKiB("VmHWM:") - before;
    });
    state.counters["cover_ms"] = seconds * 1e3;
    state.counters["library_ms"] = referenceSeconds * 1e3;
    state.counters["ratio"] = seconds / referenceSeconds;
    state.counters["allocated_MiB"] = static_cast<double>(allocated) / (1 << 20);
    state.counters["peak_rss_growth_MiB"] = static_cast<double>(peakGrowthKiB) / 1024;
    state.counters["file_MiB"] = static_cast<double>(bytes.size()) / (1 << 20);
}

void BM_CoverFromJpeg4000x3000(benchmark::State& state) {
    const auto& bytes = photoJpeg();
    // The reference runs before the cover is made, and the fastest of its five runs is the divisor
    // of `ratio`.
    const double reference = velk::bench::bestSeconds([&] { benchmark::DoNotOptimize(velk::test::decodedJpeg(bytes)); }, 5);
    reportCover(state, bytes, reference);
}
BENCHMARK(BM_CoverFromJpeg4000x3000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CoverFromPng12000(benchmark::State& state) {
    const auto& bytes = hugePng();
    const double reference = velk::bench::bestSeconds([&] { benchmark::DoNotOptimize(pngRows(bytes)); }, 3);
    reportCover(state, bytes, reference);
}
BENCHMARK(BM_CoverFromPng12000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
