#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk {

// A sound similar to the focused one; the same sample is the same result.
struct SimilarResult {
    SampleRecord sample;
    float score = 0;

    std::int64_t id() const { return sample.id; }
};

// The outcome of the last sharing of hand-made labels.
struct ContributionResult {
    std::string message;
    bool failed = false;
};

// The outcome of the last training export: the sentence shown, and the
// folder written (none after a failure).
struct TrainingExportResult {
    std::string message;
    std::optional<std::string> folder;
    bool failed = false;
};

// One step of the application's undo history. Both actions hold the model
// weakly and do nothing once it is gone.
struct UndoStep {
    std::string name;
    std::function<void()> undo;
    std::function<void()> redo;
    // What both actions share, when they point at it rather than hold it (a
    // step recorded at every edit keeps its actions to one allocation): run
    // them only through a step that keeps it.
    std::shared_ptr<const void> shared = {};
};

// A frame on screen, in points.
struct ScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const ScreenRect&) const = default;
};

// A table sort descriptor: the column's identifier and the direction.
struct SortDescriptor {
    std::string key;
    bool ascending = true;
};

// A drawn collection cover; the collection views define the picture.
struct CoverImage;

}  // namespace velk
