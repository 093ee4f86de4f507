#pragma once

#include <optional>

#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkStudio/Coordination/Core/SoundHost.hpp"

namespace velk {

class AppServices;
struct SampleRecord;

// What the editor's pictures need of the application model. The model
// implements it; tests may give a double.
class EditorPicturesHost : public SoundHost {
public:
    // The pictures' jobs and tokens, and the plain pictures they derive from.
    virtual AppServices& services() = 0;
    // Whether the sound goes through the effect chain now.
    virtual bool usesEffects() const = 0;

    // The focused sample, a record's clamped trim and the focused edit.
    virtual const SampleRecord* selectedRecord() const = 0;
    virtual std::optional<SampleTrim> clampedTrim(const SampleRecord& record) const = 0;
    virtual SampleEdit selectedEdit() const = 0;
};

}  // namespace velk
