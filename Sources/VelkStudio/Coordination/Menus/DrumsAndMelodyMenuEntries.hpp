#pragma once

#include <cstddef>
#include <optional>

namespace velk {

// The drum machine, the melody panel and their loop, as the menus read them.
struct DrumsAndMelodyMenuFacts {
    bool loopHasContent = false, loopExportRunning = false;
    bool drumPatternFull = false;
    std::size_t melodyTracks = 0;
    bool loadedSounds = false;  // library sounds on drum or melody tracks
    bool melodyPanelOpen = false;
    std::optional<std::size_t> currentTrackNotes;  // none: no track
    std::size_t selectedNotes = 0;
};

}  // namespace velk
