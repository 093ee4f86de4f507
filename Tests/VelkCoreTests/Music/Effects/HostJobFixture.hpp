#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"

namespace velk::test {

// The stand-in plug-in host built beside the tests.
inline std::filesystem::path testHost() { return VELK_TEST_HOST; }

// The job folders that exist now under the temporary root.
inline std::vector<std::filesystem::path> jobFolders() {
    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(TempDirectory::root())) {
        if (entry.path().filename().string().starts_with(VST3HostJob::folderPrefix)) folders.push_back(entry.path());
    }
    return folders;
}

// Waits until the condition holds; false when it still does not after
// `patience` (a bound for a broken build, never the thing tested).
inline bool waitFor(const std::function<bool()>& condition, std::chrono::seconds patience = std::chrono::seconds(20)) {
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::yield();
    }
    return true;
}

inline VST3HostRequest inspectRequest() {
    VST3HostRequest request;
    request.operation = VST3HostRequest::Operation::inspect;
    request.bundle = "/Library/Audio/Plug-Ins/VST3/Echo.vst3/";
    return request;
}

inline VST3HostRequest renderRequest() {
    VST3HostRequest request;
    request.operation = VST3HostRequest::Operation::render;
    request.chain = EffectChain{};
    request.source = "/samples/kick.wav";
    request.destination = "/samples/kick fx.wav";
    request.tailSeconds = 2;
    return request;
}

// The error's sentence a job ends with; empty when it succeeds.
template <class Error>
std::string failureOf(const std::function<void()>& job) {
    try {
        job();
        return {};
    } catch (const Error& error) {
        return error.what();
    }
}

}  // namespace velk::test
