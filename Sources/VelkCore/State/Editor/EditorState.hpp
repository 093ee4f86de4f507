#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Music/Editor/EditorTag.hpp"
#include "VelkCore/Features/Music/Editor/SampleEditorDrawer.hpp"
#include "VelkCore/Features/Music/Editor/Sonogram.hpp"
#include "VelkCore/Features/Music/Editor/WaveformViewport.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/State/Editor/EditorPicture.hpp"
#include "VelkCore/Storage/Store/SoundTags.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

class Preferences;

// What the sample editor drawer shows and the coordinator remembers about
// the sample in it: presentation, tool and drags, the viewport, the two
// pictures, cues and sound tags, tag prompts, and every sample's stored
// trim. Setters notify only when the value differs; changes in place
// (update..., setTrim, bumpFileInfoRevision, setWaveform's revision) always.
class EditorState {
public:
    static constexpr std::string_view soundTagNameKey = "soundTag.name";

    using Waveform = EditorPicture<std::vector<float>>;
    using SpectrogramPicture = EditorPicture<Spectrogram>;
    using Trims = std::map<std::int64_t, SampleTrim>;
    // A tag drag that ended long enough: the resized tag's id (none for a
    // new tag) and its range in seconds.
    using EndedTagDrag = std::pair<std::optional<std::int64_t>, ClosedRange>;

    // Starts closed, with the sound name stored under "soundTag.name".
    explicit EditorState(Preferences& defaults);

    Preferences& defaults() const { return defaults_; }

    const SampleEditorDrawer& drawer() const { return drawer_.get(); }
    void setDrawer(SampleEditorDrawer drawer) { drawer_.set(std::move(drawer)); }
    template <class F>
    void updateDrawer(F&& change) {
        drawer_.modify(std::forward<F>(change));
    }

    const WaveformViewport& viewport() const { return viewport_.get(); }
    void setViewport(WaveformViewport viewport) { viewport_.set(std::move(viewport)); }
    template <class F>
    void updateViewport(F&& change) {
        viewport_.modify(std::forward<F>(change));
    }

    const std::optional<EditorTag>& selectedTag() const { return selectedTag_.get(); }
    void setSelectedTag(std::optional<EditorTag> tag) { selectedTag_.set(std::move(tag)); }

    const std::vector<CuePoint>& cues() const { return cues_.get(); }
    void setCues(std::vector<CuePoint> cues) { cues_.set(std::move(cues)); }

    const Waveform& waveformPicture() const { return waveformPicture_.get(); }
    void setWaveformPicture(Waveform picture) { waveformPicture_.set(std::move(picture)); }
    std::int64_t waveformRevision() const { return waveformRevision_.get(); }
    // Stores the picture (silently when equal) and always steps the
    // revision, so views redraw even for an equal picture.
    void setWaveform(Waveform picture);
    // The peaks of a ready waveform, else empty.
    const std::vector<float>& waveformValue() const;

    const SpectrogramPicture& spectrogramPicture() const { return spectrogramPicture_.get(); }
    void setSpectrogramPicture(SpectrogramPicture picture) { spectrogramPicture_.set(std::move(picture)); }
    // The spectrogram of a ready picture, else none.
    const Spectrogram* spectrogramValue() const { return spectrogramPicture().content(); }
    bool hasSpectrogram() const { return spectrogramPicture().phase() == EditorPicturePhase::ready; }
    // The phase of the picture on show: the spectrogram's on the spectrogram
    // display, else the waveform's.
    EditorPicturePhase picturePhase() const;

    bool pictureIsRendering() const { return pictureIsRendering_.get(); }
    void setPictureIsRendering(bool rendering) { pictureIsRendering_.set(rendering); }

    std::optional<std::int64_t> selectedCueID() const { return selectedCueID_.get(); }
    void setSelectedCueID(std::optional<std::int64_t> id) { selectedCueID_.set(id); }
    std::optional<std::int64_t> startMarkerFrame() const { return startMarkerFrame_.get(); }
    void setStartMarkerFrame(std::optional<std::int64_t> frame) { startMarkerFrame_.set(frame); }

    const std::vector<SoundTag>& selectedSoundTags() const { return selectedSoundTags_.get(); }
    void setSelectedSoundTags(std::vector<SoundTag> tags) { selectedSoundTags_.set(std::move(tags)); }
    std::optional<std::int64_t> selectedSoundTagID() const { return selectedSoundTagID_.get(); }
    void setSelectedSoundTagID(std::optional<std::int64_t> id) { selectedSoundTagID_.set(id); }

    // The sound name offered for the next sound tag. Every assignment writes
    // it under "soundTag.name"; none removes the key.
    const std::optional<std::string>& chosenSoundTagSound() const { return chosenSoundTagSound_.get(); }
    void setChosenSoundTagSound(std::optional<std::string> sound);

    const Trims& trims() const { return trims_.get(); }
    // The stored trim of a sample; none without one.
    std::optional<SampleTrim> trim(std::int64_t sampleID) const;
    // Stores (none: removes) a sample's trim; always notifies.
    void setTrim(std::optional<SampleTrim> trim, std::int64_t sampleID);
    // setTrim for each pair in order.
    void setTrims(const std::vector<std::pair<std::int64_t, std::optional<SampleTrim>>>& trims);
    // The whole set, from a new library snapshot; notifies only on change.
    void replaceTrims(Trims trims) { trims_.set(std::move(trims)); }

    // Sample ids the add-tag and write-tags prompts apply to; none: no prompt.
    const std::optional<std::vector<std::int64_t>>& tagPromptTargets() const { return tagPromptTargets_.get(); }
    void setTagPromptTargets(std::optional<std::vector<std::int64_t>> ids) { tagPromptTargets_.set(std::move(ids)); }
    const std::optional<std::vector<std::int64_t>>& tagWriteTargets() const { return tagWriteTargets_.get(); }
    void setTagWriteTargets(std::optional<std::vector<std::int64_t>> ids) { tagWriteTargets_.set(std::move(ids)); }

    // Views showing a file's embedded info read it again when this moves.
    std::int64_t fileInfoRevision() const { return fileInfoRevision_.get(); }
    void bumpFileInfoRevision();

    // Ends a tag drag (always cleared); the tag and range only when the
    // range is at least the shortest tag long.
    std::optional<EndedTagDrag> endTagDrag(double duration);
    // Opens, or closes ending every drag and dropping the selected tag; tool,
    // display and help stay.
    void show(bool open);
    // A sample became the selected one: a compact drawer opens.
    void sampleSelected();

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const;

private:
    Preferences& defaults_;
    Observed<SampleEditorDrawer> drawer_;
    Observed<WaveformViewport> viewport_;
    Observed<std::optional<EditorTag>> selectedTag_;
    Observed<std::vector<CuePoint>> cues_;
    Observed<Waveform> waveformPicture_;
    Observed<std::int64_t> waveformRevision_;
    Observed<SpectrogramPicture> spectrogramPicture_;
    Observed<bool> pictureIsRendering_;
    Observed<std::optional<std::int64_t>> selectedCueID_;
    Observed<std::optional<std::int64_t>> startMarkerFrame_;
    Observed<std::vector<SoundTag>> selectedSoundTags_;
    Observed<std::optional<std::int64_t>> selectedSoundTagID_;
    Observed<std::optional<std::string>> chosenSoundTagSound_;
    Observed<Trims> trims_;
    Observed<std::optional<std::vector<std::int64_t>>> tagPromptTargets_;
    Observed<std::optional<std::vector<std::int64_t>>> tagWriteTargets_;
    Observed<std::int64_t> fileInfoRevision_;
};

}  // namespace velk
