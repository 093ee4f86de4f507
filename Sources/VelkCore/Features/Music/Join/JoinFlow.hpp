#pragma once

#include <string>
#include <vector>

#include "VelkCore/Features/Music/Join/JoinPlanner.hpp"
#include "VelkCore/Support/State/SheetFolderFlow.hpp"

namespace velk {

// The join sheet's life for one join at a time: the sheet, the folder chooser
// that opens once it has gone, and the run. Opens no windows itself; the
// owner acts on its answers.
class JoinFlow : public SheetFolderFlow<JoinSource, JoinSettings> {
public:
    using Flow = SheetFolderFlow<JoinSource, JoinSettings>;

    // Refused while closing, choosing or running.
    bool open(std::vector<JoinSource> sources, std::string name) {
        return Flow::open(std::move(sources), std::move(name),
                          [](const std::vector<JoinSource>&, const std::string&) { return true; });
    }
    // Refused for settings that are not valid, and outside the sheet.
    bool queue(JoinSettings settings) {
        return Flow::queue(settings, [](const JoinSettings& s) { return s.isValid(); });
    }

    bool operator==(const JoinFlow& other) const {
        return phase() == other.phase() && lastGeneration() == other.lastGeneration();
    }
};

}  // namespace velk
