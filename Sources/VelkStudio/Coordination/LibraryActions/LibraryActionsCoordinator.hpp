#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class LibraryActionsHost;

// The user's corrections of what the library knows about samples: hiding,
// categories, moods and tempo. Database first, then memory, then one
// publication; the list actions record one named undo step, the one-sample
// category and tempo edits of the properties panel record none.
class LibraryActionsCoordinator {
public:
    explicit LibraryActionsCoordinator(LibraryActionsHost& host) : host_(host) {}
    LibraryActionsCoordinator(const LibraryActionsCoordinator&) = delete;
    LibraryActionsCoordinator& operator=(const LibraryActionsCoordinator&) = delete;

    // Hides the held, shown samples; clears the focus when it is one of `ids`
    // and tells the duplicate search, unless nothing changed.
    void hide(const std::vector<std::int64_t>& ids);
    // Shows the held, hidden samples again.
    void unhide(const std::vector<std::int64_t>& ids);
    // The manual category of several samples (none: the automatic one); only
    // the samples whose manual category differs change and count.
    void setCategory(const std::vector<std::int64_t>& ids, const std::optional<std::string>& category);
    // One sample's manual category, written even when unchanged. A braced
    // single id ({id}) picks this overload; pass a vector for the step.
    void setCategory(std::int64_t id, const std::optional<std::string>& category);
    // New manual moods from the shown ones (none: the detected moods apply),
    // kept in vocabulary order; the step is `name` + " for " + the count.
    void changeMoods(const std::vector<std::int64_t>& ids, const std::string& name,
                     const std::function<std::optional<std::vector<std::string>>(const std::vector<std::string>&)>&
                         transform);
    // One sample's manual tempo; none: the detected tempo applies.
    void setBPM(std::int64_t id, std::optional<double> bpm);
    // After a category write: the store sends back to pending the samples
    // whose segmentation no longer fits, and a pass without a folder scan
    // takes them up. A failure here is silent.
    void checkFieldRecordings();

private:
    std::function<std::string(std::int64_t)> stepName(std::string prefix, std::string suffix = {}) const;
    bool applyHidden(const std::vector<std::pair<std::int64_t, bool>>& changes);

    LibraryActionsHost& host_;
};

VELK_AREA(LibraryActionsCoordinator);

}  // namespace velk
