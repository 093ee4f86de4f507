#pragma once

#include "VelkStudio/Coordination/Core/SoundHost.hpp"

namespace velk {

class FieldState;
struct SampleRecord;

// What the tags on a recording's timeline need of the application model.
// The model implements it (TimelineTagLink.cpp); tests may give a double.
class TimelineTagHost : public SoundHost {
public:
    virtual FieldState& field() = 0;
    // The samples read again (the sounds heard in a recording changed).
    virtual void reloadSamples() = 0;

    // The editor's help folds after a first edit; the start marker goes to
    // a second of the focused sample; a span of a library sample sounds as
    // its preview.
    virtual void editorHelpUsed() = 0;
    virtual void placeStartMarker(double seconds) = 0;
    virtual void auditionRegion(const SampleRecord& record, double start, double end) = 0;
};

}  // namespace velk
