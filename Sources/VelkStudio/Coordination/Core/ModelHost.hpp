#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace velk {

class AppPlatform;
class LibraryState;
class LibraryStore;
class MainQueue;
class Preferences;
class SampleTable;
class SelectionState;
class TaskHandle;
struct UndoStep;

// What nearly every area coordinator takes from the application model. An
// area's own host interface derives from this and adds what only it needs;
// the model's adaptor (ModelLink) answers these once for every area.
class ModelHost {
public:
    virtual ~ModelHost() = default;

    // Held weakly by work and undo steps that may outlive the model.
    virtual std::weak_ptr<void> lifetime() = 0;
    virtual MainQueue& queue() = 0;
    virtual AppPlatform& platform() = 0;
    virtual Preferences& preferences() = 0;
    // The open library's store; none while none is open.
    virtual LibraryStore* store() = 0;
    virtual LibraryState& library() = 0;
    virtual SelectionState& selectionState() = 0;
    // Every record by id (a tracked read) and the focused sample.
    virtual const SampleTable& samples() const = 0;
    virtual std::optional<std::int64_t> selectedID() const = 0;

    // Background work reading the open store: held until it ends, so the
    // model never goes before it.
    virtual void holdStoreTask(TaskHandle task) = 0;
    // One undo step on the model's history.
    virtual void record(UndoStep step) = 0;

    // The error road: a thrown error under a user sentence, a failure with
    // only its sentence, and the status line.
    virtual void show(const std::exception& error, const std::string& sentence) = 0;
    virtual void showFailure(const std::string& sentence) = 0;
    virtual void setStatusMessage(std::string text) = 0;
};

}  // namespace velk
