#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace velk {
class AppModel;
struct AppModelOptions;
class MainQueue;
class StudioApp;
}  // namespace velk

namespace velkdev {

// The application model over the library in the data folder `folder`, once
// its first snapshot is installed. Needs a running QCoreApplication and a
// queue on it; throws when the library fails or does not open within a minute.
std::shared_ptr<velk::AppModel> openedModel(const std::filesystem::path& folder, velk::MainQueue& queue);

// Makes an offscreen QCoreApplication and a queue on it, opens the library in
// `folder` and hands its model to `use` while both still run.
void withOpenedModel(const std::filesystem::path& folder, const std::function<void(velk::AppModel&)>& use);

// The application with its windows over the library in `folder`, not yet
// shown; no background pass reads the library's files, so a fixture stays
// as written; `parts` fills in what the caller brings. Needs the QApplication.
std::unique_ptr<velk::StudioApp> fixtureApp(const std::filesystem::path& folder,
                                            const std::function<void(velk::AppModelOptions&)>& parts = {});

}  // namespace velkdev
