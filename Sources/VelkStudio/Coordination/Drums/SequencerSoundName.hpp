#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velk {

class EditorState;
class SampleTable;

// The line naming a sequencer track's sound: "No sound yet" (none),
// "Missing sample", or the sample's name, marked " · edited" when the
// editor changes the whole file and " · trimmed" when it cuts it.
std::string sequencerSoundName(const std::optional<std::int64_t>& sampleID, const SampleTable& samples, const EditorState& editor);

}  // namespace velk
