#include "VelkCore/Support/Text/InternetDate.hpp"

#include <cmath>
#include <ctime>

namespace velk {

std::string internetDateTime(double secondsSince1970) {
    const auto seconds = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace velk
