#pragma once

#include <functional>
#include <optional>

#include "VelkCore/Features/Updates/ReleaseChannel.hpp"
#include "VelkCore/Features/Updates/ReleaseUpdate.hpp"
#include "VelkCore/Model/Product/ReleaseVersion.hpp"

namespace velk {

class CancelToken;

// Asks the signed release feed for the newest release the channel admits
// that is newer than `installed`; none when there is none. Runs off the
// main queue and throws as ReleaseChecker::latest does.
using ReleaseLookup =
    std::function<std::optional<ReleaseUpdate>(const ReleaseVersion& installed, ReleaseChannel channel,
                                               const CancelToken* cancel)>;

}  // namespace velk
