// The sample editor's tool keys: T trims, C places cues, G tags a field recording.

#include "VelkCore/Features/Music/Editor/SampleEditorDrawer.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"
#include "VelkStudio/Composition/Library/KeyRegistry.hpp"

namespace velk {

namespace {

// A tool key acts on a focused sample whose record is known.
KeyEntry toolKey(std::string id, char letter, WaveformTool tool, bool fieldRecordingsOnly) {
    return {.id = std::move(id),
            .scope = KeyScope::root,
            .matches = [letter, fieldRecordingsOnly](const KeyPress& press,
                                                     const KeyContext& context) -> std::optional<int> {
                if (!KeyRules::letter(press, context, letter)) return std::nullopt;
                if (!context.hasSelectedSample || !context.selectedIsKnown) return std::nullopt;
                if (fieldRecordingsOnly && !context.selectedIsFieldRecording) return std::nullopt;
                return 0;
            },
            .perform = [tool](AppModel& model, const KeyRoute&, SidebarNesting*) {
                area<EditorCoordinator>(model).toggleSampleEditorTool(tool);
                return true;
            }};
}

void registerEditorKeys() {
    KeyRegistry::add(toolKey("toggleTrimTool", 't', WaveformTool::trim, false));
    KeyRegistry::add(toolKey("toggleCueTool", 'c', WaveformTool::cue, false));
    KeyRegistry::add(toolKey("toggleTagTool", 'g', WaveformTool::tag, true));
}

}  // namespace

VELK_WINDOW_KEYS(registerEditorKeys);

}  // namespace velk
