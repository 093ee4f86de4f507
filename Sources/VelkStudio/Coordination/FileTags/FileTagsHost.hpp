#pragma once

#include <cstdint>
#include <memory>

#include "VelkStudio/Coordination/Core/RecordEditHost.hpp"

namespace velk {

class EditorState;
class FieldState;

// What moving tags and kinds between the audio files and the library needs
// of the rest of the application model.
class FileTagsHost : public RecordEditHost {
public:
    // The sample lies on a connected drive, whose files are never changed.
    virtual bool isDriveSample(std::int64_t id) const = 0;
    virtual EditorState& editorState() = 0;
    virtual FieldState& fieldState() = 0;
    // The segments read for the places and species lists are stale.
    virtual void invalidateSegments() = 0;
};

}  // namespace velk
