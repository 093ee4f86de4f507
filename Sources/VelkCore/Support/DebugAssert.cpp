// The release road of VELK_VERIFY_OR_DEBUG_ASSERT: one line in the errors log.

#include "VelkCore/Support/DebugAssert.hpp"

#include <string>

#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

bool verifyFailed(const char* condition, const char* file, int line) {
    Log::errors().error(std::string("invariant broken: ") + condition + " at " + file + ":" + std::to_string(line));
    return true;
}

}  // namespace velk
