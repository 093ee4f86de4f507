#pragma once

#include <vector>

#include "VelkCore/Features/Music/Sequencing/LoadedSounds.hpp"
#include "VelkStudio/Composition/Window/SampleMenuEntry.hpp"

namespace velk {

class AppModel;

// The entries that keep the sounds loaded in the sequencer as a collection,
// over the collection tree as it is now. The loaded sounds of `scope` are
// worked out again when an entry is chosen, so it acts on what is loaded then.
std::vector<SampleMenuEntry> loadedSoundsMenu(AppModel& model, LoadedSounds::Scope scope);

}  // namespace velk
