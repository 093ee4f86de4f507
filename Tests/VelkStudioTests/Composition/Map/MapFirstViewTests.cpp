// A large generated library as the user first sees its map: the analyzer's
// own projection, grouping and layout of 10,000 embeddings, framed by the
// view at the map's size in the default window, with nothing zoomed.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/Map/MapViewCore.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"

namespace velk {
namespace {

// The products have to keep giving the 10,000 sounds asserted below: 12 × 830 = 9,960 in kinds,
// plus 40 far recordings. Changing one number needs another changed to match.
constexpr std::int64_t kinds = 12, perKind = 830, farRecordings = 40, dim = 64;
constexpr float mapWidth = 940, mapHeight = 590;

// Takes its values by copy because nth_element reorders them. An even count gives the upper of the
// two middle values, so {4, 1, 3, 2} gives 3. It needs at least one value, since the middle
// iterator is dereferenced.
float median(std::vector<float> values) {
    const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

// Twelve kinds of sound, each a cloud around a direction of its own, and a
// few long recordings that resemble nothing else (10,000 in all).
struct GeneratedLibrary {
    std::vector<std::int64_t> ids;
    // Row after row, dim floats each, in the order of ids: the sound at index i starts at i * dim.
    std::vector<float> vectors;
    std::vector<std::int64_t> kind;  // -1 for the far recordings

    GeneratedLibrary() {
        // A fixed seed draws the same library on every run. The distribution's algorithm is left
        // to the standard library, so another one may draw other numbers.
        std::mt19937 random(11);
        std::normal_distribution<float> normal(0, 1);
        // Scales a vector to length 1. The sum of squares stays as it is while the components are
        // divided, so each one is divided by the same root.
        const auto unit = [&](std::vector<float> v) {
            float norm = 0;
            for (const float x : v) norm += x * x;
            for (float& x : v) x /= std::sqrt(norm);
            return v;
        };
        std::vector<std::vector<float>> centres;
        for (std::int64_t k = 0; k < kinds; ++k) {
            std::vector<float> c(dim);
            for (float& x : c) x = normal(random);
            centres.push_back(unit(c));
        }
        for (std::int64_t i = 0; i < kinds * perKind + farRecordings; ++i) {
            // The kinds take turns, so the order of the rows does not group them: index 13 is kind
            // 1, index 9,959 is kind 11, and from 9,960 on the kind is -1.
            const std::int64_t k = i < kinds * perKind ? i % kinds : -1;
            std::vector<float> v(dim);
            // Noise of 0.06 in each of 64 components has a length of about 0.06 × 8 = 0.48 beside
            // a centre of length 1, so a sound still points mostly along its kind's direction.
            for (std::int64_t d = 0; d < dim; ++d)
                v[static_cast<std::size_t>(d)] = k >= 0 ? centres[static_cast<std::size_t>(k)][static_cast<std::size_t>(d)] + 0.06f * normal(random)
                                                        : normal(random);
            v = unit(v);
            ids.push_back(i + 1);
            kind.push_back(k);
            vectors.insert(vectors.end(), v.begin(), v.end());
        }
    }
};

TEST(MapFirstViewTest, TenThousandSoundsShowTheirKindsApartWithoutZooming) {
    const GeneratedLibrary library;
    const auto n = static_cast<std::int64_t>(library.ids.size());
    ASSERT_EQ(n, 10'000);
    const LibraryAnalyzer::ComputedMap map = LibraryAnalyzer::computeMap(
        dim,
        [&](const LibraryAnalyzer::PageBody& body) {
            // The whole library goes to the analyzer as a single page.
            body(library.ids, library.vectors, n);
        },
        LibraryAnalyzer::defaultClusterCount(n), LibraryOpeningCoordinator::analyzerSeed, nullptr);
    ASSERT_EQ(map.xy.size(), static_cast<std::size_t>(2 * n));

    ManualMainQueue queue;
    MapViewCore view(queue, nullptr, [] { return 0.0; });
    // The size comes before the data, so the first fit is already made for the map's real size.
    view.resize(mapWidth, mapHeight);
    view.setData(map.xy, map.groups.assignments, true);
    ASSERT_FLOAT_EQ(view.scale(), view.fitScale());
    // The view's transform written out again: offset from the camera's centre, times the scale,
    // from the middle of the view.
    const auto pixel = [&](std::int64_t i) {
        const auto r = static_cast<std::size_t>(i);
        return std::array<float, 2>{(map.xy[2 * r] - view.center()[0]) * view.scale() + mapWidth / 2,
                                    (map.xy[2 * r + 1] - view.center()[1]) * view.scale() + mapHeight / 2};
    };

    // Each kind's middle and the distance within which half its dots lie.
    std::vector<std::array<float, 2>> middles;
    std::vector<float> radii;
    std::int64_t inView = 0;
    // Starting at 0 leaves the far recordings, kind -1, out of every measurement.
    for (std::int64_t k = 0; k < kinds; ++k) {
        std::vector<float> xs, ys;
        for (std::int64_t i = 0; i < n; ++i) {
            if (library.kind[static_cast<std::size_t>(i)] != k) continue;
            const auto p = pixel(i);
            xs.push_back(p[0]);
            ys.push_back(p[1]);
            inView += p[0] >= 0 && p[0] <= mapWidth && p[1] >= 0 && p[1] <= mapHeight;
        }
        // A median for each axis, so a few strays do not drag the middle away from the cloud.
        middles.push_back({median(xs), median(ys)});
        std::vector<float> distances;
        for (std::size_t j = 0; j < xs.size(); ++j)
            distances.push_back(std::hypot(xs[j] - middles.back()[0], ys[j] - middles.back()[1]));
        radii.push_back(median(distances));
    }
    // Integer arithmetic makes this 9,860 of 9,960, so 100 dots may lie outside.
    EXPECT_GE(inView, kinds * perKind * 99 / 100) << "the kinds' dots are in the first view";

    float left = mapWidth, right = 0, bottom = mapHeight, top = 0;
    for (std::int64_t k = 0; k < kinds; ++k) {
        const auto& m = middles[static_cast<std::size_t>(k)];
        left = std::min(left, m[0]);
        right = std::max(right, m[0]);
        bottom = std::min(bottom, m[1]);
        top = std::max(top, m[1]);
        float nearest = std::numeric_limits<float>::max();
        for (std::int64_t other = 0; other < kinds; ++other)
            if (other != k)
                nearest = std::min(nearest, std::hypot(m[0] - middles[static_cast<std::size_t>(other)][0],
                                                       m[1] - middles[static_cast<std::size_t>(other)][1]));
        // With a radius of 5 pixels the nearest other middle has to be more than 20 pixels away.
        EXPECT_GT(nearest, 2 * radii[static_cast<std::size_t>(k)] + 10) << "kind " << k << " stands apart from the next";
        EXPECT_GT(radii[static_cast<std::size_t>(k)], 1.0f) << "kind " << k << " is a cloud of dots, not one";
    }
    // Half the shorter side is 295 pixels, to be spanned in at least one direction.
    EXPECT_GT(std::max(right - left, top - bottom), 0.5f * std::min(mapWidth, mapHeight))
        << "the kinds spread over the view, not a blob in its middle";
}

}  // namespace
}  // namespace velk
