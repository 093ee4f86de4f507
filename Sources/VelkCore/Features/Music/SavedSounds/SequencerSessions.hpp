#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "VelkCore/Features/Music/SavedSounds/SequencerDocuments.hpp"
#include "VelkCore/Storage/Store/SavedSoundPruning.hpp"

namespace velk {

// Whether a sample still has a row in the library.
using InLibraryTest = std::function<bool(std::int64_t)>;
// Which of the given samples lie in a folder that is offline; may throw.
using OfflineTest = std::function<SampleIDSet(const SampleIDSet&)>;

// The open drum document with the panel's state around it. Reconciling drops
// the tracks whose sounds left the library and keeps those merely offline.
struct DrumSession {
    DrumDocument document;
    bool isOpen = false;
    bool reconciled = false;

    const DrumPattern& pattern() const { return document.pattern; }
    const DrumPattern& currentPattern() const { return document.pattern; }
    const std::optional<std::string>& presetID() const { return document.presetID; }

    void update(DrumPattern pattern) { document.pattern = std::move(pattern); }
    // This session with another pattern, everything else copied: the state
    // replaces the pattern of a session an undo step still holds without
    // copying that pattern first.
    DrumSession withPattern(DrumPattern pattern) const;
    void selectGroove(std::optional<std::string> id) { document.presetID = std::move(id); }
    // The groove's rhythms and swing, and its id selected; its tempo for the
    // caller to set.
    double apply(const DrumPreset& groove);
    void opened() { isOpen = true; }
    void closed() { isOpen = false; }
    void markReconciled() { reconciled = true; }
    // Marks the session reconciled also when the check failed (the result's
    // problem), in which case nothing is removed.
    SavedSoundReconciliation reconcile(const InLibraryTest& inLibrary, const OfflineTest& offline);

    bool operator==(const DrumSession&) const = default;
};

// The open melody document, the panel's state and the selected track. A
// track whose sound left the library keeps its notes without a sound.
struct MelodySession {
    MelodyDocument document;
    bool isOpen = false;
    bool reconciled = false;
    std::optional<std::string> selectedTrack;  // track id

    const MelodyPattern& pattern() const { return document.pattern; }

    void update(MelodyPattern pattern) { document.pattern = std::move(pattern); }
    MelodySession withPattern(MelodyPattern pattern) const;
    void selectTrack(std::optional<std::string> id) { selectedTrack = std::move(id); }
    void opened() { isOpen = true; }
    void closed() { isOpen = false; }
    void markReconciled() { reconciled = true; }
    SavedSoundReconciliation reconcile(const InLibraryTest& inLibrary, const OfflineTest& offline);

    bool operator==(const MelodySession&) const = default;
};

}  // namespace velk
