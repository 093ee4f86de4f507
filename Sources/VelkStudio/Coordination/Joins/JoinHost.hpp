#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Join/JoinedLibrary.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"

namespace velk {

class AppPlatform;
class LibraryStore;
class MainQueue;
struct SampleRecord;

// What joining needs of the rest of the application model. The model
// implements it; tests of the model reach it through the model.
class JoinHost {
public:
    virtual ~JoinHost() = default;

    // Held weakly by work that may outlive the model.
    virtual std::weak_ptr<void> lifetime() = 0;
    virtual MainQueue& queue() = 0;
    virtual AppPlatform& platform() = 0;
    // The open library; none while none is.
    virtual LibraryStore* store() = 0;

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

    // The status line and the error road.
    virtual void setStatusMessage(std::string text) = 0;
    virtual void show(const std::exception& error, const std::string& sentence) = 0;
    virtual void showFailure(const std::string& sentence) = 0;
};

}  // namespace velk
