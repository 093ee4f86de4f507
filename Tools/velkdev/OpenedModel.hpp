#pragma once

#include <filesystem>
#include <memory>

namespace velk {
class AppModel;
class MainQueue;
}  // namespace velk

namespace velkdev {

// The application model over the library in the data folder `folder`, once
// its first snapshot is installed. Needs a running QCoreApplication and a
// queue on it; throws when the library fails or does not open within a minute.
std::shared_ptr<velk::AppModel> openedModel(const std::filesystem::path& folder, velk::MainQueue& queue);

}  // namespace velkdev
