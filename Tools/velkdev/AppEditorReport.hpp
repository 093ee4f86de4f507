#pragma once

#include <functional>
#include <memory>

#include <nlohmann/json_fwd.hpp>

namespace velk {
class AppModel;
class RunLoopMainQueue;
class SamplePlayer;
class SamplePlayerControls;
}  // namespace velk

namespace velkdev {
class Options;

// velkdev app's editor options, run once the library is idle: --select ID
// selects a sample, --editor open|closed shows or hides the drawer,
// --display waveform|spectrogram picks the picture, and --play ID plays a
// sample through a null output until its heard check has run. Adds
// "editor" and the sample's "playCount".
bool wantsEditorReport(const Options& options);
// The controls --play sounds through: a player of its own on a null output.
std::function<std::shared_ptr<velk::SamplePlayerControls>(velk::SamplePlayer&)> nullPlayer(
        velk::RunLoopMainQueue& queue);
void addEditorReport(nlohmann::ordered_json& result, velk::AppModel& model, velk::RunLoopMainQueue& queue,
                     const Options& options);
}  // namespace velkdev
