#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VelkStudio/Coordination/Core/SoundHost.hpp"

namespace velk {

struct SampleRecord;

// What splitting recordings needs of the application model. The model
// implements it (SplitLink.cpp); tests may give a double.
class SplitHost : public SoundHost {
public:
    // Whether the user's play mode loops (the player goes back to it after a
    // preview).
    virtual bool loopsPlayback() const = 0;

    // The library's folders' paths.
    virtual std::vector<std::string> rootPaths() const = 0;
    // The records of these ids: those the list shows in list order, then the
    // others in the order given; unknown ids left out.
    virtual std::vector<const SampleRecord*> recordsListedFirst(const std::vector<std::int64_t>& ids) const = 0;
    // The map's selection while the map shows one (none otherwise), and the
    // list's action targets.
    virtual std::optional<std::vector<std::int64_t>> shownMapSelection() const = 0;
    virtual std::vector<std::int64_t> listActionTargets() const = 0;
};

}  // namespace velk
