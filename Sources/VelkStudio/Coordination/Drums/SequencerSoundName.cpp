/*
 * Words a sequencer track's sound line by looking its sample up in the table and, when the editor
 * holds a trim for it, comparing that trim with the length of the file.
 */
#include "VelkStudio/Coordination/Drums/SequencerSoundName.hpp"

#include <optional>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"

namespace velk {

namespace {
// A trim this close to both ends keeps the whole file.
constexpr double soundNameWholeFileSlack = 0.0005;
}  // namespace

std::string sequencerSoundName(const std::optional<std::int64_t>& sampleID, const SampleTable& samples, const EditorState& editor) {
    if (!sampleID) return "No sound yet";
    const SampleRecord* record = samples[*sampleID];
    if (!record) return "Missing sample";
    const auto stored = editor.trim(record->id);
    // No stored trim, or one that clamping to the record's duration leaves empty, gives the bare
    // name.
    const std::optional<SampleTrim> trim = stored ? stored->clamped(record->duration) : std::nullopt;
    if (!trim) return record->name;
    // In a 2 s file a trim from 0.0004 to 1.9996 still counts as whole, but any fade-out makes it
    // read as trimmed.
    const bool whole =
        trim->start <= soundNameWholeFileSlack && trim->end >= record->duration - soundNameWholeFileSlack;
    return record->name + (whole && trim->fadeOut == 0 ? " · edited" : " · trimmed");
}

}  // namespace velk
