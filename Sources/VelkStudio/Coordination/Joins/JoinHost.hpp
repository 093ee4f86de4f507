#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "VelkCore/Features/Music/Join/JoinedLibrary.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

struct SampleRecord;

// What joining needs of the application model. The model implements it
// (JoinLink.cpp); tests may give a double.
class JoinHost : public ModelHost {
public:
    // The records of these ids: those the list shows in list order, then the
    // others in the order given; unknown ids left out.
    virtual std::vector<const SampleRecord*> recordsListedFirst(const std::vector<std::int64_t>& ids) const = 0;
    // The map's selection while the map shows one (none otherwise), and the
    // list's action targets.
    virtual std::optional<std::vector<std::int64_t>> shownMapSelection() const = 0;
    virtual std::vector<std::int64_t> listActionTargets() const = 0;
    virtual std::optional<SampleTrim> storedTrim(std::int64_t id) const = 0;
    // The joined files of the library are marked and the lists told.
    virtual void markJoinedFiles(const JoinedLibrary::PathsByRoot& paths) = 0;
};

}  // namespace velk
