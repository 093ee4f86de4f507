#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "VelkCore/Model/Editing/SampleEdit.hpp"

namespace velk {

class AppPlatform;
class MainQueue;
class Preferences;
class SampleTable;
struct DrumPattern;
struct MelodyPattern;
struct ProjectSettings;

// What the loop export needs of the rest of the application model. The model
// implements it; tests of the model reach it through the model.
class LoopExportHost {
public:
    virtual ~LoopExportHost() = default;

    // Held weakly by work that may outlive the model.
    virtual std::weak_ptr<void> lifetime() = 0;
    virtual MainQueue& queue() = 0;
    virtual AppPlatform& platform() = 0;
    virtual Preferences& preferences() = 0;

    // What the drum machine and the melody play, the project they play in
    // and the output volume.
    virtual const DrumPattern& drumPattern() const = 0;
    virtual const MelodyPattern& melodyPattern() const = 0;
    virtual const ProjectSettings& project() const = 0;
    virtual float volume() const = 0;
    // Every record by id (a tracked read), and a sample's stored trim.
    virtual const SampleTable& samples() const = 0;
    virtual std::optional<SampleTrim> storedTrim(std::int64_t id) const = 0;

    // The status line and the error road.
    virtual void setStatusMessage(std::string text) = 0;
    virtual void show(const std::exception& error, const std::string& sentence) = 0;
    virtual void showFailure(const std::string& sentence) = 0;
};

}  // namespace velk
