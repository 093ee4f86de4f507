#pragma once

#include "VelkStudio/Coordination/Core/SoundHost.hpp"

namespace velk {

struct PlaybackState;
struct SampleRecord;

// What the sample editor drawer needs of the application model. The model
// implements it; tests may give a double.
class EditorHost : public SoundHost {
public:
    // The focused sample; none without one.
    virtual const SampleRecord* selectedRecord() const = 0;
    // What plays, and seconds since 1970 for its playhead.
    virtual const PlaybackState& playback() const = 0;
    virtual double wallNow() const = 0;
    // Settings are left alone while a restore replaces the library and in
    // screenshot runs.
    virtual bool isRestoringLibrary() const = 0;
    virtual bool isSnapshotRun() const = 0;
    // The editor's pictures of the selected sample.
    virtual void refreshSpectrogramIfNeeded() = 0;
    virtual void refreshEditedPicture() = 0;
};

}  // namespace velk
