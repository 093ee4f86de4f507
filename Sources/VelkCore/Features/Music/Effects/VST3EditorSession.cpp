/*
 * Ties a native editor to a plug-in instance that the session either created or borrows. Both
 * constructors end in openEditor(), so a constructed session has an editor until close(). Only an
 * instance it created is closed with it.
 */
#include "VelkCore/Features/Music/Effects/VST3EditorSession.hpp"

#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/VST3Instance.hpp"

namespace velk {

VST3EditorSession::VST3EditorSession(const EffectSlot& slot)
    : instance_(std::make_shared<VST3Instance>(slot)), slot_(slot), ownsInstance_(true) {
    openEditor();
}

VST3EditorSession::VST3EditorSession(std::shared_ptr<VST3Instance> instance, EffectSlot slot)
    : instance_(std::move(instance)), slot_(std::move(slot)) {
    openEditor();
}

void VST3EditorSession::openEditor() {
    editor_ = PluginBridge::current().editorCreate(instance_->effect());
    if (editor_) return;
    // The constructor is about to fail, so the destructor and its close() will not run. A borrowed
    // instance stays open for its owner.
    if (ownsInstance_) instance_->close();
    throw VST3Error::message("This plug-in has no native Linux editor. Use its parameter controls.");
}

EffectSlot VST3EditorSession::snapshot() const {
    if (closed_) throw VST3Error::message("The plug-in editor was closed.");
    std::vector<VST3Parameter> parameters = instance_->parameterValues();
    PluginState component = instance_->state(false);
    PluginState controller = instance_->state(true);
    return slot_.updating(std::move(parameters), std::move(component), std::move(controller));
}

void VST3EditorSession::close() {
    if (closed_) return;
    // The editor goes first, since it was created from the effect that closing the instance
    // destroys.
    PluginBridge::current().editorDestroy(editor_);
    if (ownsInstance_) instance_->close();
    closed_ = true;
}

}  // namespace velk
