#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "VelkStudio/Coordination/Core/SoundHost.hpp"

namespace velk {

class AppServices;
class MapState;
struct LibraryEdit;
struct PlaybackState;
struct SampleEditorDrawer;
struct SampleRecord;
struct SampleTrim;
struct SegmentMatch;

// What the focused sample needs of the application model. The model
// implements it; tests may give a double.
class FocusHost : public SoundHost {
public:
    using SegmentMatches = std::unordered_map<std::int64_t, SegmentMatch>;

    // The sweep on the sound map, dropped when the focus moves.
    virtual MapState& map() = 0;
    // The cue cycle, the waveform's job and the plain pictures.
    virtual AppServices& services() = 0;

    // The sound search's matches by sample, and the similar sounds.
    virtual const SegmentMatches& soundSegments() const = 0;
    virtual void updateSimilar(std::int64_t id) = 0;
    virtual void clearSimilar() = 0;
    // The drawer's settings stored when the focus changed them, and the
    // tags on the focused recording's timeline read again.
    virtual void storeEditorIfChanged(const SampleEditorDrawer& before) = 0;
    virtual void reloadSoundTags(std::int64_t id) = 0;
    // An analysis snapshot asked for before any sample was focused.
    virtual void loadAnalysisSnapshotAsync(std::string modelVersion) = 0;
    // The editor's pictures of the focused sample.
    virtual void refreshSpectrogram() = 0;
    virtual void refreshEditedPicture() = 0;

    // Playback: what plays, whether a click plays, and playing a sample.
    virtual const PlaybackState& playback() const = 0;
    virtual bool autoplay() const = 0;
    virtual void playSample(const SampleRecord& record, double from, bool fullFile, bool countsAsPlay,
                            double tailSeconds) = 0;
    // A trim stored as one undo step.
    virtual void setTrim(const SampleTrim& trim, std::int64_t sampleID, const std::string& actionName) = 0;

    // One in-memory record changed, and what that forces on the lists.
    virtual void mutate(std::int64_t id, const std::function<void(SampleRecord&)>& change) = 0;
    virtual void apply(const LibraryEdit& edit) = 0;
};

}  // namespace velk
