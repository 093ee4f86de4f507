#pragma once

#include <memory>
#include <optional>

#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class AppModel;
class AppServices;
class EditorState;
class EffectsWorkbench;
class SamplePlayerControls;
struct SampleRecord;

// What the editor's pictures need of the application model. The model
// implements it; tests may give a double.
class EditorPicturesHost : public ModelHost {
public:
    // Where the pictures are shown, and the drawer that asks for them.
    virtual EditorState& editorState() = 0;
    // The pictures' jobs and tokens, and the plain pictures they derive from.
    virtual AppServices& services() = 0;
    // Its decoded buffers give the spectrogram without reading the file.
    virtual SamplePlayerControls& player() = 0;
    // The chain the sound goes through, and whether it does now.
    virtual EffectsWorkbench& effects() = 0;
    virtual bool usesEffects() const = 0;

    // The focused sample, a record's clamped trim and the focused edit.
    virtual const SampleRecord* selectedRecord() const = 0;
    virtual std::optional<SampleTrim> clampedTrim(const SampleRecord& record) const = 0;
    virtual SampleEdit selectedEdit() const = 0;
};

// The application model's side (EditorPicturesLink.cpp).
std::unique_ptr<EditorPicturesHost> makeEditorPicturesHost(AppModel& model);

}  // namespace velk
