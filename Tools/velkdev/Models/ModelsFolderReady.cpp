/*
 * Runs the standard model store's recovery and turns a standard exception into a log entry, so the
 * calling command goes on either way.
 */
#include "ModelsFolderReady.hpp"

#include <exception>

#include "VelkCore/Features/Audio/ML/Packs/ModelStore.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velkdev {

void finishInterruptedModelInstall() {
    try {
        velk::ModelStore::standard().recoverInterruptedInstall();
    } catch (const std::exception& error) {
        velk::Log::goingPast(velk::Log::models(), "An interrupted model install could not be looked at", error);
    }
}

}  // namespace velkdev
