/*
 * Tells special runs apart by environment variables alone, read anew at each call.
 */
#include "VelkStudio/Coordination/Core/RunKind.hpp"

#include <cstdlib>
#include <cstring>

#include "VelkStudio/Composition/Editor/EffectsControls.hpp"

namespace velk {

bool isSnapshotRun() {
    if (std::getenv("TESSMERE_SNAPSHOT") != nullptr) return true;
    const char* fuzz = std::getenv("TESSMERE_FUZZ");
    return fuzz != nullptr && std::strcmp(fuzz, "1") == 0;
}

bool EffectsControls::isSnapshotOrPerfRun() {
    // Presence alone counts here, even an empty value; TESSMERE_FUZZ plays no part.
    return std::getenv("TESSMERE_SNAPSHOT") || std::getenv("TESSMERE_PERF") || std::getenv("TESSMERE_PERF_CHROME");
}

}  // namespace velk
