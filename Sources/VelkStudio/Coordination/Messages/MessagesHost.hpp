#pragma once

#include <memory>
#include <optional>
#include <string>

namespace velk {

class AppPlatform;
class MainQueue;
class TaskHandle;
struct LibrarySummary;

// What the status line and the error road take from the model. Not a
// ModelHost: the others' error road ends here.
class MessagesHost {
public:
    virtual ~MessagesHost() = default;

    // Held weakly by the copy jobs, which end on the main queue.
    virtual std::weak_ptr<void> lifetime() = 0;
    virtual MainQueue& queue() = 0;
    virtual AppPlatform& platform() = 0;
    virtual void holdStoreTask(TaskHandle task) = 0;
    // What the diagnostics say of the library, and the version of the
    // embedder in use (before one is chosen, the one the vectors were made
    // with); none without either.
    virtual LibrarySummary librarySummary() const = 0;
    virtual std::optional<std::string> embeddingVersion() const = 0;
};

}  // namespace velk
