#pragma once

// LiveHost in this process: a fake plug-in bundle, a manual output, the
// manual main queue and its clock, and the test listener.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "HostUI/LiveHost.hpp"
#include "LiveTestListener.hpp"
#include "TestSupport/FakePluginBridge.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Effects/EffectsJson.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveStatus.hpp"
#include "VelkCore/Features/Music/Playback/AudioOutput.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"

namespace velk::test {

class LiveHostFixture : public ::testing::Test {
protected:
    static constexpr double rate = 44100;

    // A bundle of these classes; the chain holds one slot of each.
    void makeChain(std::vector<nlohmann::json> classes) {
        plugins_.clear();
        for (std::size_t index = 0; index < classes.size(); ++index) {
            char id[33];
            std::snprintf(id, sizeof id, "%032zX", index + 1);
            classes[index]["id"] = id;
            classes[index]["name"] = "Effect " + std::to_string(index);
            classes[index]["subCategories"] = "Fx";
            plugins_.push_back({(folder / "Chain.vst3").native(), id, "Effect " + std::to_string(index),
                                PluginKind::effect});
        }
        FakePluginBridge::writeBundle(folder / "Chain.vst3", nlohmann::json{{"classes", classes}}.dump());
        chain.clear();
        for (const VST3Plugin& plugin : plugins_) chain.push_back(EffectSlot::make(plugin, {}));
    }

    VST3HostRequest request() const {
        VST3HostRequest given;
        given.operation = VST3HostRequest::Operation::live;
        given.chain = chain;
        given.socketPort = listener.port();
        given.socketToken = token;
        given.heartbeat = folder / "heartbeat";
        return given;
    }

    // Starts a host on a manual output of `outputRate` and waits for its
    // connected status.
    void start(double outputRate = rate, std::optional<VST3HostRequest> given = std::nullopt) {
        host.reset();
        reply.reset();
        listener.clear();
        auto manual = std::make_unique<ManualOutput>(outputRate);
        output = manual.get();
        velkhost::LiveHost::Parts parts;
        parts.queue = &queue;
        parts.output = std::move(manual);
        parts.now = [this] { return velkhost::LiveHost::Clock::time_point(queue.now()); };
        host = velkhost::LiveHost::make(given ? *given : request(), std::move(parts));
        host->connect([this](VST3HostReply given) { reply = std::move(given); });
        waitUntil([&] { return listener.statuses().size() >= 1; });
    }

    // Runs the main queue until `condition` holds; fails after 10 s of
    // wall time (work from other threads: the decoder, the channel).
    template <class Condition>
    bool waitUntil(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            queue.runPending();
            if (condition()) return true;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "condition not reached; messages: " << listener.messages().size()
                              << ", last: " << (listener.messages().empty() ? "" : listener.messages().back());
                return false;
            }
            std::this_thread::yield();
        }
    }

    // Sends a command and waits until the host has handled it.
    void command(const VST3LiveCommand& given) {
        // What JSON cannot carry (a value that is not finite) goes in by hand.
        try {
            (void)given.encoded();
        } catch (const EffectsJsonError&) {
            host->handle(given);
            return;
        }
        const std::uint64_t before = host->receivedCount();
        listener.send(given);
        waitUntil([&] { return host->receivedCount() > before; });
    }

    // A WAV of `seconds` at full scale 0.5 in both channels.
    std::filesystem::path wav(double seconds, float level = 0.5f, const char* name = "one.wav") {
        const auto path = folder / name;
        std::vector<float> frames(std::size_t(seconds * rate) * 2, level);
        EXPECT_TRUE(writeSoundFile(path, SoundFormat::wavFloat, int(rate), 2, frames));
        return path;
    }

    VST3LiveCommand playOf(const std::filesystem::path& source, std::int64_t sampleID = 7) const {
        VST3LiveCommand play(VST3LiveCommand::Operation::play);
        play.source = source;
        play.sampleID = sampleID;
        return play;
    }

    // Plays and waits for its playback-started status, which it returns.
    std::optional<VST3LiveStatus> played(const VST3LiveCommand& play) {
        const std::size_t before = listener.statuses().size();
        command(play);
        if (!waitUntil([&] { return listener.statuses().size() > before; })) return std::nullopt;
        return listener.statuses().back();
    }

    // Renders through the manual output and lets the ticks run, 5 ms at a time.
    void run(std::chrono::milliseconds span) {
        for (auto done = std::chrono::milliseconds(0); done < span; done += velkhost::LiveHost::tickInterval) {
            output->render(int(host->sampleRate() * 0.005));
            queue.advance(velkhost::LiveHost::tickInterval);
        }
    }

    TempDir folder;
    FakePluginBridge bridge;
    LiveTestListener listener;
    ManualMainQueue queue;
    ManualOutput* output = nullptr;
    std::shared_ptr<velkhost::LiveHost> host;
    std::optional<VST3HostReply> reply;
    EffectChain chain;
    std::string token = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";

private:
    std::vector<VST3Plugin> plugins_;
};

}  // namespace velk::test
