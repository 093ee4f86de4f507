#include "VelkCore/Features/Library/Map/PCAModel.hpp"
#include "VelkCore/Support/Math/Blas.hpp"

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "VelkCore/Features/Library/Map/MatrixProducts.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"

namespace velk {

namespace {

// out = rows - mean, row by row: the same differences as centring a copy.
void centredCopy(const float* rows, std::int64_t count, const std::vector<float>& mean, float* out) {
    const auto dim = static_cast<std::int64_t>(mean.size());
    const float* m = mean.data();
    for (std::int64_t r = 0; r < count; ++r) {
        const float* row = rows + r * dim;
        float* to = out + r * dim;
        for (std::int64_t j = 0; j < dim; ++j) to[j] = row[j] - m[j];
    }
}

}  // namespace

PCAModel PCAModel::fit(std::int64_t dim, std::int64_t maxComponents, const ChunkSource& forEachChunk) {
    MatrixProducts::holdBlasToOneThread();
    const auto width = static_cast<std::size_t>(std::max<std::int64_t>(dim, 0));
    std::vector<float> sum(width, 0.0f);
    std::int64_t n = 0;
    std::vector<float> ones;
    forEachChunk([&](const float* values, std::int64_t rows) {
        if (rows <= 0 || dim <= 0) return;
        if (static_cast<std::int64_t>(ones.size()) < rows) ones.assign(static_cast<std::size_t>(rows), 1.0f);
        Blas::calls().sgemv(CblasRowMajor, CblasTrans, static_cast<int>(rows), static_cast<int>(dim), 1.0f, values,
                    static_cast<int>(dim), ones.data(), 1, 1.0f, sum.data(), 1);
        n += rows;
    });
    if (n < 2) throw DBError::sql("PCA needs at least two samples");

    PCAModel model;
    model.dim = dim;
    model.mean = std::move(sum);
    const float reciprocal = 1.0f / static_cast<float>(n);
    for (auto& v : model.mean) v *= reciprocal;

    std::vector<float> covariance(width * width, 0.0f);
    std::vector<float> centred;
    forEachChunk([&](const float* values, std::int64_t rows) {
        if (rows <= 0) return;
        centred.resize(static_cast<std::size_t>(rows * dim));
        centredCopy(values, rows, model.mean, centred.data());
        Blas::calls().ssyrk(CblasRowMajor, CblasUpper, CblasTrans, static_cast<int>(dim), static_cast<int>(rows), 1.0f,
                    centred.data(), static_cast<int>(dim), 1.0f, covariance.data(), static_cast<int>(dim));
    });
    for (auto& v : covariance) v *= reciprocal;

    model.k = std::max<std::int64_t>(1, std::min({n - 1, dim, maxComponents}));

    // Row-major upper triangle = column-major lower triangle.
    std::vector<float> eigenvalues(width);
    const auto order = static_cast<lapack_int>(dim);
    float optimal = 0;
    lapack_int info = Blas::calls().ssyevWork(LAPACK_COL_MAJOR, 'V', 'L', order, covariance.data(), order,
                                         eigenvalues.data(), &optimal, -1);
    if (info == 0) {
        std::vector<float> work(static_cast<std::size_t>(std::max<lapack_int>(1, static_cast<lapack_int>(optimal))));
        info = Blas::calls().ssyevWork(LAPACK_COL_MAJOR, 'V', 'L', order, covariance.data(), order, eigenvalues.data(),
                                  work.data(), static_cast<lapack_int>(work.size()));
    }
    if (info != 0) throw DBError::sql("eigendecomposition failed (" + std::to_string(info) + ")");

    // Column j of the column-major result is eigenvector j, eigenvalues ascending.
    model.components.resize(static_cast<std::size_t>(model.k) * width);
    for (std::int64_t i = 0; i < model.k; ++i) {
        const float* column = covariance.data() + (dim - 1 - i) * dim;
        std::copy(column, column + dim, model.components.begin() + i * dim);
    }
    return model;
}

std::vector<float> PCAModel::project(const float* vectors, std::int64_t count) const {
    if (count < 1) return {};
    std::vector<float> out(static_cast<std::size_t>(count * k));
    projectInto(vectors, count, out.data());
    return out;
}

void PCAModel::projectInto(const float* vectors, std::int64_t count, float* out) const {
    if (count < 1) return;
    // Fixed blocks of rows, each centred into its thread's block buffer as it
    // is copied, multiplied by one single-threaded sgemm and normalised while
    // its rows are still in cache: no full copy of the input, no pass of its
    // own over the result, and no result depends on the core count. (A fresh
    // block of 512 KiB at 512 values was above the allocator's mapping
    // threshold: every block paid for mapping, faulting in and unmapping its
    // pages.)
    const std::int64_t blocks = (count + MatrixProducts::rowBlock - 1) / MatrixProducts::rowBlock;
    const auto blockValues = static_cast<std::size_t>(std::min(MatrixProducts::rowBlock, count) * dim);
    tbb::enumerable_thread_specific<std::vector<float>> buffers([blockValues] { return std::vector<float>(blockValues); });
    const auto projectBlock = [&](std::int64_t block) {
        const std::int64_t begin = block * MatrixProducts::rowBlock;
        const std::int64_t rows = std::min(MatrixProducts::rowBlock, count - begin);
        float* centred = buffers.local().data();
        centredCopy(vectors + begin * dim, rows, mean, centred);
        float* y = out + begin * k;
        MatrixProducts::productSerialNT(centred, rows, components.data(), k, dim, y);
        // A row is scaled to unit length unless its norm is 1e-12 or less;
        // only such rows can make the smallest norm that small, so this is
        // the whole rule, row by row.
        for (std::int64_t r = 0; r < rows; ++r) {
            float* row = y + r * k;
            float squares = 0;
            for (std::int64_t j = 0; j < k; ++j) squares += row[j] * row[j];
            const float norm = std::sqrt(squares);
            if (norm > 1e-12f) {
                const float scale = 1.0f / norm;
                for (std::int64_t j = 0; j < k; ++j) row[j] *= scale;
            }
        }
    };
    if (blocks == 1) projectBlock(0);
    else tbb::parallel_for(std::int64_t{0}, blocks, HandOff::spread(projectBlock));
}

bool PCAModel::isConsistent() const {
    return k >= 1 && k <= dim && static_cast<std::int64_t>(mean.size()) == dim &&
           static_cast<std::int64_t>(components.size()) == k * dim;
}

}  // namespace velk
