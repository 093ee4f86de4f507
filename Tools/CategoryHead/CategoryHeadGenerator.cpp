// Writes a category head blob from a fixed seed: class rows are unit vectors,
// layer-norm gains sit near 1 and every section holds varied values, so the
// classifier's arithmetic has something real to work on. Its classes mean
// nothing; a trained file of the same layout replaces it.
//
// Usage: CategoryHeadGenerator OUT

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <vector>

#include "Vectors/csimd_half.h"

namespace {

constexpr int classes = 44;
constexpr int dim = 512;
constexpr int hidden = 256;
constexpr std::uint32_t seed = 0x7e55'0019;

// Uniform in [-1, 1) from the engine's raw bits: the standard fixes mt19937's
// output but not its distributions', and the blob must not depend on the library.
class Source {
public:
    float next() { return static_cast<float>(static_cast<double>(engine_()) / 2147483648.0 - 1.0); }

private:
    std::mt19937 engine_{seed};
};

void putHalves(std::vector<std::uint8_t>& out, const std::vector<float>& values) {
    std::vector<std::uint16_t> halves(values.size());
    csimd_f32_to_f16_portable(values.data(), halves.data(), static_cast<std::int64_t>(values.size()));
    for (std::uint16_t h : halves) {
        out.push_back(static_cast<std::uint8_t>(h & 0xff));
        out.push_back(static_cast<std::uint8_t>(h >> 8));
    }
}

void putFloats(std::vector<std::uint8_t>& out, const std::vector<float>& values) {
    for (float v : values) {
        std::uint32_t bits = 0;
        static_assert(sizeof bits == sizeof v);
        __builtin_memcpy(&bits, &v, sizeof bits);
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(bits >> (8 * b)));
    }
}

std::vector<float> uniform(Source& source, int count, float amplitude, float offset = 0) {
    std::vector<float> values(static_cast<std::size_t>(count));
    for (float& v : values) v = offset + amplitude * source.next();
    return values;
}

std::vector<float> unitRows(Source& source, int rows, int width) {
    std::vector<float> values = uniform(source, rows * width, 1);
    for (int r = 0; r < rows; ++r) {
        double sum = 0;
        for (int c = 0; c < width; ++c) sum += double(values[std::size_t(r * width + c)]) * values[std::size_t(r * width + c)];
        const float norm = static_cast<float>(std::sqrt(sum));
        for (int c = 0; c < width; ++c) values[std::size_t(r * width + c)] /= norm;
    }
    return values;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: CategoryHeadGenerator OUT\n");
        return 2;
    }
    Source source;
    std::vector<std::uint8_t> blob;
    putHalves(blob, unitRows(source, classes, dim));
    putFloats(blob, uniform(source, classes, 0.05f));
    // Scaled so a unit embedding gives hidden values of order 1.
    putHalves(blob, uniform(source, hidden * dim, 1.7f / std::sqrt(float(dim))));
    putFloats(blob, uniform(source, hidden, 0.1f));
    putFloats(blob, uniform(source, hidden, 0.1f, 1.0f));
    putFloats(blob, uniform(source, hidden, 0.1f));
    putHalves(blob, uniform(source, classes * hidden, 0.2f / std::sqrt(float(hidden))));

    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
