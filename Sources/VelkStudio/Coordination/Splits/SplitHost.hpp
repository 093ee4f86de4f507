#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velk {

class AppPlatform;
class MainQueue;
class Preferences;
class SamplePlayerControls;
class SampleTable;
struct SampleRecord;

// What splitting recordings needs of the rest of the application model. The
// model implements it; tests of the model reach it through the model.
class SplitHost {
public:
    virtual ~SplitHost() = default;

    // Held weakly by work that may outlive the model.
    virtual std::weak_ptr<void> lifetime() = 0;
    virtual MainQueue& queue() = 0;
    virtual AppPlatform& platform() = 0;
    virtual Preferences& preferences() = 0;
    // The sample player the preview plays on, and whether the
    // user's play mode loops (the player goes back to it after a preview).
    virtual SamplePlayerControls& player() = 0;
    virtual bool loopsPlayback() const = 0;

    // Every record by id (a tracked read), and the library's folders' paths.
    virtual const SampleTable& samples() const = 0;
    virtual std::vector<std::string> rootPaths() const = 0;
    // The records of these ids: those the list shows in list order, then the
    // others in the order given; unknown ids left out.
    virtual std::vector<const SampleRecord*> recordsListedFirst(const std::vector<std::int64_t>& ids) const = 0;
    // The map's selection while the map shows one (none otherwise), and the
    // list's action targets.
    virtual std::optional<std::vector<std::int64_t>> shownMapSelection() const = 0;
    virtual std::vector<std::int64_t> listActionTargets() const = 0;

    // The status line and the error road.
    virtual void setStatusMessage(std::string text) = 0;
    virtual void show(const std::exception& error, const std::string& sentence) = 0;
    virtual void showFailure(const std::string& sentence) = 0;
};

}  // namespace velk
