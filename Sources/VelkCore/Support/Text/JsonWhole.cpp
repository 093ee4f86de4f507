/*
 * Sorts a JSON value by its stored number kind and returns it only when int64 can hold it exactly.
 */
#include "VelkCore/Support/Text/JsonWhole.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace velk {

std::optional<std::int64_t> strictJsonWhole(const nlohmann::json& value) {
    // Tested first because is_number_integer is also true for unsigned values; a number above the
    // int64 maximum then falls through to the empty result instead of wrapping.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(unsignedValue);
    } else if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    } else if (value.is_number_float()) {
        // 2^63 itself is out of range.
        const double d = value.get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9'223'372'036'854'775'808.0 &&
            d < 9'223'372'036'854'775'808.0)
            return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

}  // namespace velk
