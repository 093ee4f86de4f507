#pragma once

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Numbers of the export files written in place without a general formatter:
// a readme or a training export writes one or two a line, and the general
// routes (to_chars with a precision, a string each) were a large part of a
// line's cost.
namespace velk::ShortFixedText {

__extension__ using UnsignedWide = unsigned __int128;

// The decimal digits of `value`; at most 20 bytes.
[[gnu::always_inline]] inline char* writeDigits(char* at, std::uint64_t value) {
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    if (value < 10) {
        *at = char('0' + value);
        return at + 1;
    }
    if (value < 100) {
        std::memcpy(at, pairs + 2 * value, 2);
        return at + 2;
    }
    if (value < 1000) {
        *at = char('0' + value / 100);
        std::memcpy(at + 1, pairs + 2 * (value % 100), 2);
        return at + 3;
    }
    if (value < 10000) {
        std::memcpy(at, pairs + 2 * (value / 100), 2);
        std::memcpy(at + 2, pairs + 2 * (value % 100), 2);
        return at + 4;
    }
    return std::to_chars(at, at + 20, value).ptr;
}

// "%.<decimals>f" of a non-negative value below 2^44, as the C library
// writes it: the digits of the exact binary value rounded half to even. The
// value is m × 2^e exactly, so m × 10^decimals shifted by -e, with its
// remainder, gives the exact last digit with integer steps only. Returns the
// end, at most 20 bytes on, or nullptr for any other value (negative, -0,
// NaN, infinite, large), which the caller writes the general way.
template <int decimals>
[[gnu::always_inline]] inline char* write(char* out, double value) {
    static_assert(decimals >= 0 && decimals <= 4);
    if (!(value >= 0) || std::signbit(value) || !(value < 0x1p44)) return nullptr;
    // Below 2^57 for one decimal; up to 2^67 for four, hence 128 bits there.
    using Wide = std::conditional_t<(decimals <= 1), std::uint64_t, UnsignedWide>;
    constexpr std::uint64_t scale = decimals == 0 ? 1 : decimals == 1 ? 10 : decimals == 2 ? 100
                                                     : decimals == 3 ? 1000 : 10000;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const int biased = int(bits >> 52);
    std::uint64_t units = 0;
    if (biased != 0) {  // zero and subnormals round to 0
        const std::uint64_t mantissa = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
        const Wide scaled = Wide(mantissa) * scale;
        const int shift = 1075 - biased;  // value = mantissa × 2^-shift
        if (shift <= 0) {
            units = std::uint64_t(scaled << -shift);  // whole, and below 2^58
        } else if (shift < int(sizeof(Wide) * 8)) {
            const Wide kept = scaled >> shift;
            const Wide rest = scaled & ((Wide(1) << shift) - 1);
            const Wide half = Wide(1) << (shift - 1);
            units = std::uint64_t(kept);
            if (rest > half || (rest == half && units % 2 == 1)) ++units;
        }
        // A longer shift leaves less than half a unit: 0.
    }
    char* end = writeDigits(out, units / scale);
    if constexpr (decimals > 0) {
        *end++ = '.';
        std::uint64_t fraction = units % scale;
        for (int i = decimals - 1; i >= 0; --i) {
            end[i] = char('0' + fraction % 10);
            fraction /= 10;
        }
        end += decimals;
    }
    return end;
}

}  // namespace velk::ShortFixedText
