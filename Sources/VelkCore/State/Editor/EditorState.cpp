/*
 * Keeps the sample editor's observable values and carries out the changes that take more than a
 * plain assignment. Each value sits in its own Observed, so a method that touches two of them,
 * such as setWaveform or a closing show, makes two separate changes in a fixed order. The sound
 * name is also kept in the preferences: read once at construction, written on each assignment.
 */
#include "VelkCore/State/Editor/EditorState.hpp"

#include "VelkCore/Support/DataStructures/WrappingCounter.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

namespace velk {

std::string_view toString(EditorPicturePhase phase) {
    switch (phase) {
        case EditorPicturePhase::nothing: return "nothing";
        case EditorPicturePhase::reading: return "reading";
        case EditorPicturePhase::ready: return "ready";
        case EditorPicturePhase::unavailable: return "unavailable";
    }
    // Reached only by a value outside the four enumerators; without it such a value would run off
    // the end of a function that must return something.
    return "nothing";
}

// The preferences are held by reference and must outlive this object.
EditorState::EditorState(Preferences& defaults)
    : defaults_(defaults),
      drawer_(SampleEditorDrawer(SampleEditorDrawer::Presentation::closed, std::nullopt, WaveformDisplay::waveform,
                                 true, false)),
      waveformPicture_(Waveform::nothing()),
      spectrogramPicture_(SpectrogramPicture::nothing()),
      // Read, not written back: the store already holds exactly this.
      chosenSoundTagSound_(defaults.string(soundTagNameKey)) {}

void EditorState::setWaveform(Waveform picture) {
    waveformPicture_.set(std::move(picture));
    // The picture is already stored when the revision moves, so whoever reacts to the revision
    // finds the new one.
    waveformRevision_.modify([](std::int64_t& revision) { revision = wrappingIncrement(revision); });
}

const std::vector<float>& EditorState::waveformValue() const {
    static const std::vector<float> none;
    const auto* peaks = waveformPicture().content();
    // Both branches give a reference: into the stored picture, which ends when that picture is
    // replaced, or to the shared empty vector, which stays.
    return peaks ? *peaks : none;
}

// The hidden picture plays no part: with the spectrogram on display and still reading, a ready
// waveform gives reading all the same.
EditorPicturePhase EditorState::picturePhase() const {
    return drawer().display == WaveformDisplay::spectrogram ? spectrogramPicture().phase()
                                                            : waveformPicture().phase();
}

void EditorState::setChosenSoundTagSound(std::optional<std::string> sound) {
    // The store is written first because the last line moves the name away.
    if (sound) defaults_.set(soundTagNameKey, *sound);
    else defaults_.remove(soundTagNameKey);
    chosenSoundTagSound_.set(std::move(sound));
}

std::optional<SampleTrim> EditorState::trim(std::int64_t sampleID) const {
    const auto& all = trims();
    const auto found = all.find(sampleID);
    return found == all.end() ? std::nullopt : std::optional(found->second);
}

void EditorState::setTrim(std::optional<SampleTrim> trim, std::int64_t sampleID) {
    trims_.modify([&](Trims& all) {
        // Replaces a trim the sample already has; erasing an id without one leaves the map as it
        // was.
        if (trim) all.insert_or_assign(sampleID, *trim);
        else all.erase(sampleID);
    });
}

void EditorState::setTrims(const std::vector<std::pair<std::int64_t, std::optional<SampleTrim>>>& trims) {
    // One change per pair: three pairs notify three times, and of two pairs with the same id the
    // later one wins.
    for (const auto& [id, trim] : trims) setTrim(trim, id);
}

void EditorState::bumpFileInfoRevision() {
    fileInfoRevision_.modify([](std::int64_t& revision) { revision = wrappingIncrement(revision); });
}

std::optional<EditorState::EndedTagDrag> EditorState::endTagDrag(double duration) {
    // The return type is spelled out because the two returns, nullopt and a pair, would not deduce
    // to one type.
    return drawer_.modify([duration](SampleEditorDrawer& drawer) -> std::optional<EndedTagDrag> {
        const auto ended = drawer.endTagDrag(duration);
        if (!ended) return std::nullopt;
        return EndedTagDrag{ended->tagID, ended->range};
    });
}

void EditorState::show(bool open) {
    if (open) {
        updateDrawer([](SampleEditorDrawer& drawer) { drawer.open(); });
        return;
    }
    updateDrawer([](SampleEditorDrawer& drawer) { drawer.close(); });
    // Only closing drops the tag; the open branch has returned before this.
    setSelectedTag(std::nullopt);
}

void EditorState::sampleSelected() {
    updateDrawer([](SampleEditorDrawer& drawer) { drawer.sampleSelected(); });
}

std::vector<std::pair<std::string_view, const ObservedBase*>> EditorState::observables() const {
    // These point at the members themselves, so the list is usable only while this object lives.
    return {{"drawer", &drawer_},
            {"viewport", &viewport_},
            {"selectedTag", &selectedTag_},
            {"cues", &cues_},
            {"waveformPicture", &waveformPicture_},
            {"waveformRevision", &waveformRevision_},
            {"spectrogramPicture", &spectrogramPicture_},
            {"pictureIsRendering", &pictureIsRendering_},
            {"selectedCueID", &selectedCueID_},
            {"startMarkerFrame", &startMarkerFrame_},
            {"selectedSoundTags", &selectedSoundTags_},
            {"selectedSoundTagID", &selectedSoundTagID_},
            {"chosenSoundTagSound", &chosenSoundTagSound_},
            {"trims", &trims_},
            {"tagPromptTargets", &tagPromptTargets_},
            {"tagWriteTargets", &tagWriteTargets_},
            {"fileInfoRevision", &fileInfoRevision_}};
}

}  // namespace velk
