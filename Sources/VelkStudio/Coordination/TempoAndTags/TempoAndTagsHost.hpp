#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

struct ProjectSettings;

struct LibraryEdit;
struct SampleRecord;

// What the tempo and tag actions on several samples need of the application
// model. The model implements it; tests may give a double.
class TempoAndTagsHost : public ModelHost {
public:
    using TempoChanges = std::vector<std::pair<std::int64_t, std::optional<double>>>;

    // Replaces one in-memory record and refreshes what derives from its row.
    virtual void mutate(std::int64_t id, const std::function<void(SampleRecord&)>& change) = 0;
    // What an in-memory record edit forces on the lists, counts and order.
    virtual void apply(const LibraryEdit& edit) = 0;
    // The library actions' shared step: the held samples whose user tempo
    // differs from `bpm` are changed through `applying` as one step named
    // `name` plus the count phrase.
    virtual void editTempos(const std::vector<std::int64_t>& ids, std::optional<double> bpm,
                            std::function<bool(const TempoChanges&)> applying, std::string name) = 0;
    // Notes a call in the log of calls between areas.
    virtual void notePlaceholder(std::string call) = 0;
    // The project previews are fitted to.
    virtual const ProjectSettings& project() const = 0;
    // The drum machine plays the pattern again with its sounds' new trims.
    virtual void pushDrumPattern() = 0;
    virtual void pushMelodyPattern() = 0;
};

}  // namespace velk
