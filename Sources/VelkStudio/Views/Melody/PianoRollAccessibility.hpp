#pragma once

#include <string>

class QAccessibleInterface;

namespace velk {

class PianoRoll;

// The roll for screen readers: one container named after its note count,
// with the action "Add Note", and one button per note of the current track,
// visited by start then pitch. Only view sources include this header.
void installPianoRollAccessibility();
// The element of one note, made when a reader first asks for it.
QAccessibleInterface* makePianoRollNoteElement(PianoRoll* roll, std::string id);

inline constexpr const char* pianoRollAddNote = "Add Note";
inline constexpr const char* pianoRollRemoveNote = "Remove Note";

}  // namespace velk
