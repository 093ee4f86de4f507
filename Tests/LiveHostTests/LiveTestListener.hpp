/*
 * Accepts a host's connection on a loopback port and wraps it in a channel whose callbacks append
 * each message and note the close. One mutex guards the channel, the messages and the closed flag,
 * since the callbacks and the test's own calls share them. Readers get copies, and commands need
 * connected() to be true first. Between hosts clear() must run, so that the next hello lands at
 * index 0, where statuses() skips it.
 */
#pragma once

// The application's side of the live wire for tests: a loopback listener
// that keeps every message the host sends and sends it commands.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Effects/Live/VST3LiveChannel.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveCommand.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveStatus.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3Loopback.hpp"

namespace velk::test {

// The application's end: accepts the host's connection and keeps what it
// says; sends commands once connected.
class LiveTestListener {
public:
    LiveTestListener() {
        listener_.start(
                [this](VST3LiveConnection connection) {
                    auto channel = std::make_shared<VST3LiveChannel>(
                            std::move(connection), "live-test",
                            [this](std::string message) {
                                const std::lock_guard lock(mutex_);
                                messages_.push_back(std::move(message));
                            },
                            [this](const std::optional<std::string>&) {
                                const std::lock_guard lock(mutex_);
                                closed_ = true;
                            });
                    {
                        // Stored before start(), so connected() is already true when the first
                        // message is kept. The lock ends before start() because the callbacks take
                        // the same mutex, which is not recursive.
                        const std::lock_guard lock(mutex_);
                        channel_ = channel;
                    }
                    channel->start();
                },
                [](const std::string&) {});
    }
    ~LiveTestListener() {
        listener_.cancel();
        std::shared_ptr<VST3LiveChannel> channel;
        {
            const std::lock_guard lock(mutex_);
            channel = std::move(channel_);
        }
        // The callbacks capture this, so the channel is let go while the members still exist, and
        // with the mutex free for a callback.
        channel.reset();
    }

    std::uint16_t port() const { return *listener_.port(); }
    std::vector<std::string> messages() const {
        const std::lock_guard lock(mutex_);
        return messages_;
    }
    // Every message after the hello, read as statuses.
    std::vector<VST3LiveStatus> statuses() const {
        std::vector<VST3LiveStatus> all;
        const auto given = messages();
        // With no message or just the hello the loop does not run; three messages give two
        // statuses.
        for (std::size_t index = 1; index < given.size(); ++index) all.push_back(VST3LiveStatus::decoded(given[index]));
        return all;
    }
    bool closed() const {
        const std::lock_guard lock(mutex_);
        return closed_;
    }
    bool connected() const {
        const std::lock_guard lock(mutex_);
        // Stays true after the host closes its end: that sets closed_ and leaves channel_ in
        // place.
        return channel_ != nullptr;
    }
    void send(const VST3LiveCommand& command) {
        std::shared_ptr<VST3LiveChannel> channel;
        {
            const std::lock_guard lock(mutex_);
            channel = channel_;
        }
        // A failed assertion returns from send() here, before the null channel is used.
        ASSERT_TRUE(channel);
        channel->send(command);
    }
    // The application goes: its end of the connection closes.
    void closeConnection() {
        std::shared_ptr<VST3LiveChannel> channel;
        {
            const std::lock_guard lock(mutex_);
            channel = std::move(channel_);
        }
        channel.reset();
    }
    // A fresh start for the next host.
    void clear() {
        // Runs before the lock below, as it takes the mutex itself.
        closeConnection();
        const std::lock_guard lock(mutex_);
        messages_.clear();
        closed_ = false;
    }
    void sendRaw(const std::string& text) {
        const std::lock_guard lock(mutex_);
        channel_->sendFrame(VST3LiveWire::framed(text));
    }

private:
    VST3LiveListener listener_;
    mutable std::mutex mutex_;
    std::shared_ptr<VST3LiveChannel> channel_;
    std::vector<std::string> messages_;
    bool closed_ = false;
};

}  // namespace velk::test
