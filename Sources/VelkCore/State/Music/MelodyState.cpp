/*
 * Closing the panel or switching the track edits session fields outside the document, so the
 * session isn't copied, and then empties the piano-roll selection.
 */
#include "VelkCore/State/Music/MelodyState.hpp"

namespace velk {

void MelodyState::close() {
    session_.modifyOutsideDocument([](MelodySession& s) { s.isOpen = false; });
    updateSelectedNotes([](std::set<std::string>& notes) { notes.clear(); });
}

void MelodyState::showTrack(std::optional<std::string> track) {
    session_.modifyOutsideDocument([&](MelodySession& s) { s.selectedTrack = std::move(track); });
    updateSelectedNotes([](std::set<std::string>& notes) { notes.clear(); });
}

}  // namespace velk
