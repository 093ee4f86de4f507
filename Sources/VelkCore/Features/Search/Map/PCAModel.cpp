/*
 * Fits a principal component model to rows that arrive in chunks, and projects vectors onto it.
 * Fitting makes one pass for the mean and a second for the covariance, then keeps the strongest
 * eigenvectors as the rows of the component matrix. Projecting subtracts that same mean,
 * multiplies by the components and scales each result to unit length. A model that was loaded
 * rather than fitted should pass the consistency check first, because projecting trusts its sizes.
 */
#include "VelkCore/Features/Search/Map/PCAModel.hpp"

#include <cblas.h>
#include <lapacke.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "VelkCore/Features/Search/Map/MatrixProducts.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"

namespace velk {

namespace {

// Works in place, so both callers hand it a copy of their input.
void centre(float* rows, std::int64_t count, const std::vector<float>& mean) {
    const auto dim = static_cast<std::int64_t>(mean.size());
    for (std::int64_t r = 0; r < count; ++r) {
        float* row = rows + r * dim;
        for (std::int64_t j = 0; j < dim; ++j) row[j] -= mean[static_cast<std::size_t>(j)];
    }
}

}  // namespace

// Calls forEachChunk twice, and both passes must yield the same rows, since the second is centred
// on the mean of the first.
PCAModel PCAModel::fit(std::int64_t dim, std::int64_t maxComponents, const ChunkSource& forEachChunk) {
    MatrixProducts::holdBlasToOneThread();
    const auto width = static_cast<std::size_t>(std::max<std::int64_t>(dim, 0));
    std::vector<float> sum(width, 0.0f);
    std::int64_t n = 0;
    std::vector<float> ones;
    forEachChunk([&](const float* values, std::int64_t rows) {
        if (rows <= 0 || dim <= 0) return;
        if (static_cast<std::int64_t>(ones.size()) < rows) ones.assign(static_cast<std::size_t>(rows), 1.0f);
        // Multiplying the transposed chunk by a vector of ones sums its columns, and the beta of 1
        // adds to earlier chunks. Rows (1, 2) and (3, 4) give (4, 6), so the mean is (2, 3).
        cblas_sgemv(CblasRowMajor, CblasTrans, static_cast<int>(rows), static_cast<int>(dim), 1.0f, values,
                    static_cast<int>(dim), ones.data(), 1, 1.0f, sum.data(), 1);
        n += rows;
    });
    // A width of zero or less also ends here, because the first pass then counts no rows.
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
        centred.assign(values, values + rows * dim);
        centre(centred.data(), rows, model.mean);
        // Adds this chunk's share of the covariance, filling only the upper triangle, which is all
        // the solver below reads.
        cblas_ssyrk(CblasRowMajor, CblasUpper, CblasTrans, static_cast<int>(dim), static_cast<int>(rows), 1.0f,
                    centred.data(), static_cast<int>(dim), 1.0f, covariance.data(), static_cast<int>(dim));
    });
    for (auto& v : covariance) v *= reciprocal;

    // Centring n rows leaves at most n - 1 independent directions. Ten rows of width 512 with a
    // limit of 128 give k = 9.
    model.k = std::max<std::int64_t>(1, std::min({n - 1, dim, maxComponents}));

    // Row-major upper triangle = column-major lower triangle.
    std::vector<float> eigenvalues(width);
    const auto order = static_cast<lapack_int>(dim);
    float optimal = 0;
    // A work size of -1 only asks LAPACK for the best workspace size, returned in optimal; the
    // second call does the work and overwrites covariance with the eigenvectors.
    lapack_int info = LAPACKE_ssyev_work(LAPACK_COL_MAJOR, 'V', 'L', order, covariance.data(), order,
                                         eigenvalues.data(), &optimal, -1);
    if (info == 0) {
        std::vector<float> work(static_cast<std::size_t>(std::max<lapack_int>(1, static_cast<lapack_int>(optimal))));
        info = LAPACKE_ssyev_work(LAPACK_COL_MAJOR, 'V', 'L', order, covariance.data(), order, eigenvalues.data(),
                                  work.data(), static_cast<lapack_int>(work.size()));
    }
    if (info != 0) throw DBError::sql("eigendecomposition failed (" + std::to_string(info) + ")");

    // Column j of the column-major result is eigenvector j, eigenvalues ascending.
    model.components.resize(static_cast<std::size_t>(model.k) * width);
    // Reads the columns from the last backwards so that the strongest component comes first: at
    // width 512, component 0 is column 511.
    for (std::int64_t i = 0; i < model.k; ++i) {
        const float* column = covariance.data() + (dim - 1 - i) * dim;
        std::copy(column, column + dim, model.components.begin() + i * dim);
    }
    return model;
}

std::vector<float> PCAModel::project(const float* vectors, std::int64_t count) const {
    // An empty result also keeps min_element below from being dereferenced on an empty range.
    if (count < 1) return {};
    std::vector<float> out(static_cast<std::size_t>(count * k));
    std::vector<float> norms(static_cast<std::size_t>(count));
    // Fixed blocks of rows, each centred in its own copy and multiplied by one
    // single-threaded sgemm: no full copy of the input, and no result depends
    // on the core count.
    const std::int64_t blocks = (count + MatrixProducts::rowBlock - 1) / MatrixProducts::rowBlock;
    // Each block writes only its own rows of out and norms, so the parallel run needs no lock.
    const auto projectBlock = [&](std::int64_t block) {
        const std::int64_t begin = block * MatrixProducts::rowBlock;
        const std::int64_t rows = std::min(MatrixProducts::rowBlock, count - begin);
        std::vector<float> centred(vectors + begin * dim, vectors + (begin + rows) * dim);
        centre(centred.data(), rows, mean);
        float* y = out.data() + begin * k;
        MatrixProducts::productSerialNT(centred.data(), rows, components.data(), k, dim, y);
        for (std::int64_t r = 0; r < rows; ++r) {
            float squares = 0;
            for (std::int64_t j = 0; j < k; ++j) squares += y[r * k + j] * y[r * k + j];
            norms[static_cast<std::size_t>(begin + r)] = std::sqrt(squares);
        }
    };
    if (blocks == 1) projectBlock(0);
    else tbb::parallel_for(std::int64_t{0}, blocks, projectBlock);

    // A row of almost no length stays unscaled, since dividing by its norm would blow up noise or
    // divide by zero. Other rows become unit vectors: (3, 4) turns into (0.6, 0.8).
    const float smallest = *std::min_element(norms.begin(), norms.end());
    for (std::int64_t r = 0; r < count; ++r) {
        const float norm = norms[static_cast<std::size_t>(r)];
        if (smallest > 1e-12f || norm > 1e-12f) {
            const float scale = 1.0f / norm;
            float* row = out.data() + r * k;
            for (std::int64_t j = 0; j < k; ++j) row[j] *= scale;
        }
    }
    return out;
}

bool PCAModel::isConsistent() const {
    return k >= 1 && k <= dim && static_cast<std::int64_t>(mean.size()) == dim &&
           static_cast<std::int64_t>(components.size()) == k * dim;
}

}  // namespace velk
