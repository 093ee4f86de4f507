#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Effects/EffectSlot.hpp"
#include "VelkCore/Features/Music/Effects/PluginBridge.hpp"

namespace velk {

// One loaded plug-in class behind the bridge. While open it holds one
// reference to its module and owns its effect alone. Owners close it
// themselves, on success and on failure; going away closes it too, so a
// forgotten instance never keeps its plug-in loaded.
class VST3Instance {
public:
    inline static constexpr std::size_t largestParameterCount = 4096;
    inline static constexpr std::size_t largestState = 16u << 20;

    // Opens the bundle and creates the class; throws VST3Error ("Could not
    // load X.", "Could not start X.") with nothing left open.
    explicit VST3Instance(const VST3Plugin& plugin);
    // The slot's plug-in with its states and then its parameter values
    // restored, so the values win over those inside the states.
    explicit VST3Instance(const EffectSlot& slot);
    ~VST3Instance();
    VST3Instance(const VST3Instance&) = delete;
    VST3Instance& operator=(const VST3Instance&) = delete;

    velk_vst3_module* module() const { return module_; }
    velk_vst3_effect* effect() const { return effect_; }
    bool closed() const { return closed_; }

    // Once, before processing: a finite rate above 0 the effect takes in
    // stereo. Throws VST3Error.
    void prepare(double rate, bool live);
    // What the plug-in reports now, in its index order; never fails.
    std::vector<VST3Parameter> parameterValues() const;
    // The component's (false) or the edit controller's (true) state; absent
    // when it has none. Throws VST3Error when it is too large.
    PluginState state(bool controller) const;
    // Releases the plug-in; a second call does nothing.
    void close();

private:
    void restore(const PluginState& bytes, bool controller);

    velk_vst3_module* module_ = nullptr;
    velk_vst3_effect* effect_ = nullptr;
    bool closed_ = false;
};

// The bundle's path as the bridge takes it: one trailing "/" removed.
std::string bridgePath(const std::filesystem::path& bundle);

}  // namespace velk
