#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingEffectsWorkbench.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingPlaybackServices.hpp"

namespace velk {
class AppModel;
class ObservedBase;
}  // namespace velk

namespace velk::test {

// Settings that count what was written to them.
class CountingPreferences final : public InMemoryPreferences {
public:
    void set(std::string_view key, PreferenceValue value) override {
        ++writes;
        InMemoryPreferences::set(key, std::move(value));
    }
    void remove(std::string_view key) override {
        ++writes;
        InMemoryPreferences::remove(key);
    }
    int writes = 0;
};

// A model on a manual queue with recording player, workbench and drum
// machine, and settings in memory.
class ModelFixture : public testing::Test {
protected:
    std::shared_ptr<AppModel> make();

    // One observable property of the model by name; none for an unknown name.
    static const ObservedBase* field(AppModel& model, std::string_view name);

    ManualMainQueue queue;
    std::shared_ptr<CountingPreferences> preferences = std::make_shared<CountingPreferences>();
    std::shared_ptr<RecordingSamplePlayer> player = std::make_shared<RecordingSamplePlayer>();
    std::shared_ptr<RecordingEffectsWorkbench> effects = std::make_shared<RecordingEffectsWorkbench>();
    std::shared_ptr<RecordingDrumMachine> drums = std::make_shared<RecordingDrumMachine>();
};

// Gives the model a store over stand-in files in `folder`, as if a library
// holding them were open, without loading its lists; their ids in order.
std::vector<std::int64_t> giveStandInStore(AppModel& model, const std::filesystem::path& folder,
                                           const std::vector<std::string>& files);

}  // namespace velk::test
