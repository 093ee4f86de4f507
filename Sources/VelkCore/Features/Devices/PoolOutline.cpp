#include "VelkCore/Features/Devices/PoolOutline.hpp"

#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk::PoolOutline {

std::string key(const std::vector<std::string>& path) {
    std::string joined;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0) joined += '/';
        joined += path[i];
    }
    return UnicodeText::lowercased(joined);
}

}  // namespace velk::PoolOutline
