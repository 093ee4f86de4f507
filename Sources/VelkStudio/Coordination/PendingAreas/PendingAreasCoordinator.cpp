#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"

#include "VelkStudio/Coordination/PendingAreas/PendingAreasHost.hpp"

namespace velk {

bool PendingAreasCoordinator::flushSequencerDocument(const char* call, bool writes) {
    if (host_.isRestoringLibrary()) return true;
    host_.notePlaceholder(call);
    return writes;
}

bool PendingAreasCoordinator::flushDrumPattern() {
    return flushSequencerDocument("flushDrumPattern", sequencerWrites_.drums);
}

bool PendingAreasCoordinator::flushMelodyPattern() {
    return flushSequencerDocument("flushMelodyPattern", sequencerWrites_.melody);
}

void PendingAreasCoordinator::loadModelList(bool force) {
    host_.notePlaceholder(force ? "loadModelList force" : "loadModelList");
}

void PendingAreasCoordinator::showReleaseNotes() { host_.notePlaceholder("showReleaseNotes"); }

}  // namespace velk
