#pragma once

#include <memory>

#include "VelkCore/Features/Music/Effects/EffectSlot.hpp"
#include "VelkCore/Features/Music/Effects/PluginBridge.hpp"

namespace velk {

class VST3Instance;

// One plug-in's native editor kept open around a loaded instance; hands back
// the effect as the user has edited it. Only where plug-ins load.
class VST3EditorSession {
public:
    // Loads the slot's plug-in with its settings and owns it. Throws
    // VST3Error; without an editor the instance made for it is closed.
    explicit VST3EditorSession(const EffectSlot& slot);
    // The editor of a running instance, which stays its owner's.
    VST3EditorSession(std::shared_ptr<VST3Instance> instance, EffectSlot slot);
    // Owners close it; going away closes it too, so the editor is always
    // destroyed before an owned instance.
    ~VST3EditorSession() { close(); }
    VST3EditorSession(const VST3EditorSession&) = delete;
    VST3EditorSession& operator=(const VST3EditorSession&) = delete;

    velk_vst3_editor* editor() const { return editor_; }
    const VST3Instance& instance() const { return *instance_; }
    const EffectSlot& slot() const { return slot_; }
    bool closed() const { return closed_; }

    // The session's slot with the plug-in's parameters and both states now;
    // id, plug-in, bypass and editor flag as they were. Throws VST3Error.
    EffectSlot snapshot() const;
    // Destroys the editor and closes an owned instance; once.
    void close();

private:
    void openEditor();

    velk_vst3_editor* editor_ = nullptr;
    std::shared_ptr<VST3Instance> instance_;
    EffectSlot slot_;
    bool closed_ = false;
    bool ownsInstance_ = false;
};

}  // namespace velk
