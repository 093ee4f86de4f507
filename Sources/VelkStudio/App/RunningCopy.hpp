#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace velk::RunningCopy {

// A second start on a library that is open already asks the copy holding it
// to bring its window forward, over a local socket beside the library's lock
// (in the runtime folder when that path is too long for a socket).
std::filesystem::path socketPath(const std::filesystem::path& dataFolder);

// What a second start says when the running copy brought its window forward.
std::string broughtForward();

// Held by the copy that holds the library: answers later starts' requests on
// the GUI thread. Only processes of the same user are heard.
class RaiseListener {
public:
    RaiseListener(const std::filesystem::path& socket, std::function<void()> raise);
    ~RaiseListener();
    RaiseListener(const RaiseListener&) = delete;
    RaiseListener& operator=(const RaiseListener&) = delete;

    bool isListening() const;
    // Why it is not listening, as a sentence naming the socket; empty while it is.
    const std::string& error() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Asks the copy listening on `socket` to bring its window forward, trying
// again until `patience` has passed (the holder may still be starting); true
// once it answered that it did. Blocks; needs no event loop.
bool askToRaise(const std::filesystem::path& socket, std::chrono::milliseconds patience);

}  // namespace velk::RunningCopy
