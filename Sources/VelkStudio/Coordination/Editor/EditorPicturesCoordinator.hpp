#pragma once

#include <cstdint>
#include <memory>

#include "VelkCore/Features/Music/Effects/EffectSlot.hpp"
#include "VelkStudio/Coordination/Editor/EditorPicturesHost.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

struct EffectsBounce;
struct SampleRecord;

// The editor's two pictures of the focused sample in three layers: the
// whole-file pictures, the edited pictures derived from them for the trim
// and the sound edit, and the sound through the effect chain. Main queue
// only.
class EditorPicturesCoordinator {
public:
    explicit EditorPicturesCoordinator(EditorPicturesHost& host) : host_(host) {}
    EditorPicturesCoordinator(const EditorPicturesCoordinator&) = delete;
    EditorPicturesCoordinator& operator=(const EditorPicturesCoordinator&) = delete;

    // Rendering through the chain waits this long for the next request.
    static constexpr double effectsPicturePauseSeconds = 0.4;

    // The whole-file spectrogram read again (only while the drawer shows
    // it, or when it has none yet), and the edited pictures drawn again.
    void refreshSpectrogram();
    void refreshSpectrogramIfNeeded();
    void refreshEditedPicture();

private:
    AppServices& services() { return host_.services(); }
    EditorState& editor() { return host_.editorState(); }
    // Published while the model lives, which owns this coordinator.
    std::shared_ptr<EditorPicturesCoordinator> self();
    void redrawEditedSpectrogram();
    // The picture through the effect chain (EditorEffectsPicture.cpp).
    void scheduleEffectsPicture(const SampleRecord& sample);
    void clearEffectsPicture();
    void renderEffectsPicture(const SampleRecord& sample, std::int64_t token);
    void bounceEffectsPicture(const SampleRecord& sample, std::int64_t token, std::int64_t revision,
                              const EffectChain& chain);
    void applyEffectsBounce(const EffectsBounce& bounce);

    EditorPicturesHost& host_;
};

VELK_AREA(EditorPicturesCoordinator);

}  // namespace velk
