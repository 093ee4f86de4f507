#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Effects/EffectsPlaybackPlan.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveCommand.hpp"
#include "VelkCore/Features/Music/Playback/SamplePlayer.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Composition/Editor/EffectsPicture.hpp"

namespace velk {

// What the rest of the model uses of the effects drawer: the workbench
// implements it, and model tests give a recording double.
class EffectsControls {
public:
    virtual ~EffectsControls() = default;
    // Cancels a read that is running and starts again.
    virtual void readCatalog(bool reusingSaved) = 0;
    // The output volume of the effects preview, 0...1.
    virtual void setVolume(float volume) = 0;
    // The workbench is open, enabled and holds at least one effect: what
    // plays then goes through the effect chain.
    virtual bool hasActiveChain() const { return false; }
    // Ends a sound playing through the effect chain, if any.
    virtual void stopPreview() {}
    // The workbench's drawer is open under the main area.
    virtual bool isOpen() const { return false; }
    // What the editor's picture through the chain needs: the chain, its
    // tail, a revision stepped by every change of either, the live session's
    // chain with the plug-ins' current settings (may throw; called off the
    // main queue), and the offline renderer.
    virtual EffectChain chain() const { return {}; }
    virtual double tailSeconds() const { return 0; }
    virtual std::int64_t pictureRevision() const { return 0; }
    virtual bool isLive() const { return false; }
    virtual EffectChain liveSnapshot() { return chain(); }
    virtual std::shared_ptr<EffectsRenderer> renderer() { return nullptr; }
    // A screenshot or performance run: any of the variables present, even empty.
    static bool isSnapshotOrPerfRun();

    // What the drawer is busy with; it cannot close while asking where a
    // bounce goes.
    enum class Activity { idle, loadingEffect, changingChain, choosingBounceTarget, bouncing };
    virtual Activity activity() const { return Activity::idle; }
    // Where the drawer reports to the application: alert text, status text,
    // the live session's playhead, a sample to audition, a picture to redraw.
    struct Sinks {
        std::function<void(const std::string&)> error;
        std::function<void(const std::string&)> status;
        std::function<void(const PlaybackState&)> playback;
        std::function<void(const SampleRecord&)> preview;
        std::function<void()> picture;
    };
    virtual void setSinks(Sinks) {}
    // The samples the drawer works on, with every stored trim; protected
    // sources are files a bounce never writes (none: the ones given before).
    using Trims = std::map<std::int64_t, SampleTrim>;
    using ProtectedSources = std::optional<std::vector<std::filesystem::path>>;
    virtual void open(const std::vector<SampleRecord>&, const Trims&, const ProtectedSources&) {}
    virtual void refresh(const std::vector<SampleRecord>&, const Trims&, const ProtectedSources&) {}
    virtual void closeDrawer() {}
    // Starts the live session with the current chain unless it runs; a
    // failure becomes the drawer's message.
    virtual void prepareLive() {}
    // The plan being heard, for the preview's playhead.
    virtual void beginPreview(const EffectsPlaybackPlan&) {}
    // Sends (or holds while connecting) a command; a failure becomes the
    // drawer's message.
    virtual void send(const VST3LiveCommand&) {}
};

}  // namespace velk
