#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace velk {

class AppPlatform;
class AppServices;
class IndexingDriver;
class IndexingState;
class MainQueue;
class TaskHandle;

// What backing up and restoring the library need of the application model.
// The model implements it; tests may give a double.
class BackupHost {
public:
    virtual ~BackupHost() = default;

    // Held weakly by work that may outlive the model.
    virtual std::weak_ptr<void> lifetime() = 0;
    virtual MainQueue& queue() = 0;
    virtual AppPlatform& platform() = 0;
    // The open store, the cue writes, the watcher and the join flow.
    virtual AppServices& services() = 0;
    virtual IndexingDriver& indexingDriver() = 0;
    virtual IndexingState& indexingState() = 0;
    // A join writes files the library lists, so no restore starts under it.
    virtual bool isJoinRunning() const = 0;
    // The data folder given at start; none: the user's.
    virtual std::optional<std::filesystem::path> dataFolder() const = 0;
    virtual std::string applicationVersion() const = 0;
    // Background work that reads the store; the model waits for it before it goes.
    virtual void holdStoreTask(TaskHandle task) = 0;
    // Folder watching stops for a restore and starts again when it fails.
    virtual void stopWatcher() = 0;
    virtual void restartWatcher() = 0;
    // Cancels a running share of labels and waits for it: it reads the store.
    virtual void stopLabelSharing() = 0;
    // The sequencer documents written now; false when one could not be.
    virtual bool flushDrumPattern() = 0;
    virtual bool flushMelodyPattern() = 0;
    // The error road.
    virtual void show(const std::exception& error, const std::string& message) = 0;
    virtual void showFailure(const std::string& sentence) = 0;
};

}  // namespace velk
