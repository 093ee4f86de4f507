// Settings tell who listens which key changed, after the value is stored,
// for both kinds of settings and from any thread.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

namespace velk {
namespace {

void expectChangesAreTold(Preferences& prefs) {
    std::vector<std::string> keys;
    std::vector<std::optional<std::string>> seen;
    auto subscription = prefs.observeChanges([&](std::string_view key) {
        keys.emplace_back(key);
        seen.push_back(prefs.string(key));  // the new value is already stored
    });
    prefs.set("settings.tab", std::string("models"));
    prefs.remove("settings.tab");
    prefs.remove("never.stored");
    EXPECT_EQ(keys, (std::vector<std::string>{"settings.tab", "settings.tab", "never.stored"}));
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{"models", std::nullopt, std::nullopt}));

    // A dropped subscription hears nothing more; another one still does.
    int other = 0;
    auto second = prefs.observeChanges([&](std::string_view) { ++other; });
    subscription.reset();
    prefs.set("updates.channel", std::string("beta"));
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_EQ(other, 1);
}

TEST(PreferencesChanges, EverySetAndRemoveIsToldWithItsKey) {
    InMemoryPreferences memory;
    expectChangesAreTold(memory);
    test::TempDir dir;
    JSONFilePreferences file(dir / "preferences.json");
    expectChangesAreTold(file);
}

TEST(PreferencesChanges, AHandlerMayWriteAndSubscribeAgainFromInsideTheCall) {
    InMemoryPreferences prefs;
    Preferences::ChangeSubscription late;
    int lateCalls = 0;
    auto subscription = prefs.observeChanges([&](std::string_view key) {
        if (key != "a") return;
        prefs.set("b", true);  // no lock is held while handlers run
        late = prefs.observeChanges([&](std::string_view) { ++lateCalls; });
    });
    prefs.set("a", true);
    EXPECT_EQ(prefs.boolValue("b"), true);
    prefs.set("c", true);
    EXPECT_GE(lateCalls, 1);
}

TEST(PreferencesChanges, AWriteOnAnotherThreadIsToldOnThatThread) {
    InMemoryPreferences prefs;
    std::thread::id heardOn;
    auto subscription = prefs.observeChanges([&](std::string_view) { heardOn = std::this_thread::get_id(); });
    std::thread writer([&] { prefs.set("updates.automaticCheck", false); });
    const auto writerID = writer.get_id();
    writer.join();
    EXPECT_EQ(heardOn, writerID);
}

}  // namespace
}  // namespace velk
