#pragma once

#include <cmath>
#include <cstdint>

namespace velk::test {

// The cosine of two vectors in double precision, 0 when either has no
// length: what a ranking by direction is checked against.
inline double cosineOf(const float* a, const float* b, std::int64_t n) {
    double ab = 0, aa = 0, bb = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

}  // namespace velk::test
