#include "VelkCore/Support/Concurrency/CancelToken.hpp"

#include <cstdint>

#include <unistd.h>

namespace velk {

void CancelToken::wakeDescriptor(int descriptor) noexcept {
    const std::uint64_t one = 1;
    // A full counter already wakes its reader; nothing to report.
    [[maybe_unused]] const auto written = ::write(descriptor, &one, sizeof one);
}

}  // namespace velk
