#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class PresentationsHost;

// Operations the root sheets, alerts and prompts call whose concerns are
// built elsewhere; until they land each notes its call with its arguments
// in `placeholderCalls()`. What shows and when is RootPresenter's.
class PresentationsCoordinator {
public:
    explicit PresentationsCoordinator(PresentationsHost& host) : host_(host) {}
    PresentationsCoordinator(const PresentationsCoordinator&) = delete;
    PresentationsCoordinator& operator=(const PresentationsCoordinator&) = delete;

    // The sample-pack sheet was dismissed: its target is cleared.
    void samplePackDismissed();
    // A collection named `name` (trimmed; blank: "Untitled") holding `seed`,
    // inside `parent` when given.
    void createCollection(const std::string& name, const std::vector<std::int64_t>& seed,
                          std::optional<std::int64_t> parent);

private:
    PresentationsHost& host_;
};

VELK_AREA(PresentationsCoordinator);

}  // namespace velk
