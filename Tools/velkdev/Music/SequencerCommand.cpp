// velkdev sequencer --library DATA_DIR SCRIPT.json: runs a list of drum,
// undo and project operations (and those other files register,
// SequencerOps.hpp) on the headless model (a recording engine, a
// manual queue with a virtual clock) and prints one line per operation: the
// drums, the melody, the tempo, the undo and redo names, the messages, the
// panels and the engine calls since the line before.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Command.hpp"
#include "JsonValues.hpp"
#include "SequencerOps.hpp"
#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Features/Music/Project/ProjectSettings.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/HeadlessModel.hpp"
#include "VelkStudio/Coordination/Toolbar/ToolbarCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"

namespace {

using velkdev::Json;

// The engine's calls as words, taken after every operation.
class SequencerScriptEngine final : public velk::DrumMachineControls {
public:
    // Like the other overrides, this only writes down the call and makes no sound. The wording
    // ends up in the printed "engine" list, so changing it changes the command's output.
    void setTempo(double bpm) override { calls.push_back("setTempo " + velk::NumberText::shortest(bpm)); }
    void setVolume(float volume) override { calls.push_back("setVolume " + velk::NumberText::shortest(volume)); }
    void start() override { calls.push_back("start"); }
    void stop() override { calls.push_back("stop"); }
    // Records counts only. Toggling one step gives the same text as before the toggle; the change
    // itself is seen in the line's "drums" part.
    void update(const velk::DrumPattern& pattern, const Sources& sources) override {
        calls.push_back("update pattern " + std::to_string(pattern.tracks.size()) + " tracks " +
                        std::to_string(sources.size()) + " sources");
    }
    void update(const velk::MelodyPattern& melody, const Sources& sources) override {
        calls.push_back("update melody " + std::to_string(melody.tracks.size()) + " tracks " +
                        std::to_string(sources.size()) + " sources");
    }
    // The unnamed last argument is left out of the text, so two auditions that differ only in it
    // read alike.
    void audition(const std::string& track, std::int64_t pitch, double) override {
        calls.push_back("audition " + track + " " + std::to_string(pitch));
    }
    // Grows until sequencerLine copies and empties it. Calls made while the library opens are
    // still in it when the first operation is reported, so they appear on that first line.
    std::vector<std::string> calls;
};

// Writes hits as text, so on, off, off, on becomes "x..x". Only the first 64 steps are shown; a
// longer track is cut there without a mark.
std::string sequencerSteps(const velk::DrumTrack& track) {
    std::string steps;
    const auto& hits = track.hits();
    for (std::size_t i = 0; i < hits.size() && i < 64; ++i) steps += hits[i] ? 'x' : '.';
    return steps;
}

// Not a pure read: it also empties the engine's call list, so calling it twice for one operation
// would give a second line with no calls.
Json sequencerLine(velk::AppModel& model, const std::string& op, SequencerScriptEngine& engine) {
    const velk::DrumState& drums = velk::area<velk::DrumState>(model);
    const velk::DrumPattern& pattern = drums.pattern();
    const auto titles = pattern.displayLabels();
    Json drumTracks = Json::array();
    // Titles are matched to tracks by position. The size check falls back to the plain label if
    // there are fewer titles than tracks.
    for (std::size_t i = 0; i < pattern.tracks.size(); ++i) {
        const velk::DrumTrack& t = pattern.tracks[i];
        drumTracks.push_back(Json{{"id", t.id}, {"label", t.label}, {"title", i < titles.size() ? titles[i] : t.label},
                                  {"sampleID", t.sampleID}, {"steps", sequencerSteps(t)},
                                  {"volume", velkdev::json::number(t.volume)}, {"muted", t.muted}, {"solo", t.solo},
                                  {"locked", t.locked}});
    }
    const velk::MelodyState& melody = velk::area<velk::MelodyState>(model);
    Json melodyTracks = Json::array();
    for (const velk::MelodyTrack& t : melody.pattern().tracks) {
        Json notes = Json::array();
        // A note is a compact [pitch, start, length] array; its id and velocity are not printed.
        for (const velk::MelodyNote& n : t.notes)
            notes.push_back(Json::array({n.pitch, velkdev::json::number(n.start), velkdev::json::number(n.length)}));
        melodyTracks.push_back(Json{{"id", t.id}, {"label", t.label}, {"sampleID", velkdev::json::orNull(t.sampleID)},
                                    {"rootNote", t.rootNote}, {"notes", notes}, {"volume", velkdev::json::number(t.volume)},
                                    {"muted", t.muted}, {"solo", t.solo}});
    }
    Json selected = Json::array();
    for (const std::string& id : melody.selectedNotes()) selected.push_back(id);
    Json undo = Json::array(), redo = Json::array();
    // Both lists are printed in the order the undo list hands them out, by name only.
    const auto& list = velk::area<velk::UndoCoordinator>(model).undoList();
    for (const auto& step : list.undoable()) undo.push_back(step.name);
    for (const auto& step : list.redoable()) redo.push_back(step.name);
    const auto& messages = velk::area<velk::MessagesCoordinator>(model);
    // The tempo is optional: a project without one prints null, not a number.
    const auto bpm = velk::area<velk::PlaybackCoordinator>(model).project().bpm;
    Json line{{"op", op},
              {"drums", Json{{"bars", pattern.bars}, {"swing", velkdev::json::number(pattern.swing)},
                             {"presetID", velkdev::json::orNull(drums.session().document.presetID)},
                             {"tracks", drumTracks}}},
              {"melody", Json{{"bars", melody.pattern().bars},
                              {"selectedTrack", velkdev::json::orNull(melody.session().selectedTrack)},
                              {"selectedNotes", selected},
                              {"tracks", melodyTracks}}},
              {"tempo", bpm ? velkdev::json::number(*bpm) : Json(nullptr)},
              {"undo", undo},
              {"redo", redo},
              {"error", velkdev::json::orNull(messages.errorMessage())},
              {"status", messages.statusMessage()},
              {"open", Json{{"drums", drums.isOpen()}, {"melody", melody.isOpen()}}},
              {"engine", engine.calls}};
    // Safe to clear only here, after the line has taken its own copy of the calls.
    engine.calls.clear();
    return line;
}

// A drum track named by its position.
std::string sequencerTrack(velk::AppModel& model, const Json& op) {
    // Positions refer to the pattern as it is now: once track 0 is removed, the former track 1
    // answers to 0.
    const auto& tracks = velk::area<velk::DrumState>(model).pattern().tracks;
    const std::int64_t at = op.value("track", std::int64_t{-1});
    // The range is checked while the number is still signed, since -1 cast to size_t would become
    // a huge index. With two tracks, 0 and 1 give an id; 2, -1 or a missing "track" give an empty
    // one, and the operation is still called with it.
    if (at < 0 || at >= static_cast<std::int64_t>(tracks.size())) return "";
    return tracks[static_cast<std::size_t>(at)].id;
}

// Lets a script clear a value: null, like anything else that is not a number, gives no value
// instead of throwing.
std::optional<double> sequencerNumber(const Json& value) {
    if (value.is_number()) return value.get<double>();
    return std::nullopt;
}

// False for an operation this command does not know.
bool runSequencerOp(velk::AppModel& model, velk::ManualMainQueue& queue, const std::filesystem::path& library,
                    const std::string& name, const Json& op) {
    auto& drums = velk::area<velk::DrumsCoordinator>(model);
    auto& toolbar = velk::area<velk::ToolbarCoordinator>(model);
    if (name == "addToDrums") {
        std::optional<std::int64_t> at;
        // Only a JSON integer counts as a position: 2 is taken, while 2.0 or null leaves it unset,
        // as if "at" were missing.
        if (op.contains("at") && op["at"].is_number_integer()) at = op["at"].get<std::int64_t>();
        drums.addToDrums(op.value("ids", std::vector<std::int64_t>{}), at);
    } else if (name == "toggleDrumStep") {
        drums.toggleDrumStep(sequencerTrack(model, op), op.value("step", std::int64_t{0}));
    } else if (name == "toggleDrumMute") {
        drums.toggleDrumMute(sequencerTrack(model, op));
    } else if (name == "toggleDrumSolo") {
        drums.toggleDrumSolo(sequencerTrack(model, op));
    } else if (name == "setDrumVolume") {
        drums.setDrumVolume(sequencerTrack(model, op), op.value("volume", 0.9f));
    } else if (name == "removeDrumTrack") {
        drums.removeDrumTrack(sequencerTrack(model, op));
    } else if (name == "setDrumBars") {
        drums.setDrumBars(op.value("bars", std::int64_t{1}));
    } else if (name == "clearDrumSteps") {
        drums.clearDrumSteps();
    } else if (name == "removeAllDrumTracks") {
        drums.removeAllDrumTracks();
    } else if (name == "setDrumSwing") {
        drums.setDrumSwing(op.value("swing", 0.0), op.value("name", std::string("Change Swing")));
    } else if (name == "toggleDrumPlayback") {
        drums.toggleDrumPlayback();
    } else if (name == "openDrums") {
        drums.openDrums();
    } else if (name == "setDrumsOpen") {
        drums.setDrumsOpen(op.value("open", true));
    } else if (name == "beginGesture") {
        // Begin and end are separate operations, so a script can place any edits between them and
        // have them fall inside one gesture.
        drums.beginSequencerGesture(op.value("name", std::string()));
    } else if (name == "endGesture") {
        drums.endSequencerGesture();
    } else if (name == "finishEdit") {
        drums.finishSequencerEdit();
    } else if (name == "undo") {
        velk::area<velk::UndoCoordinator>(model).undoLastEdit();
    } else if (name == "redo") {
        velk::area<velk::UndoCoordinator>(model).redoLastEdit();
    } else if (name == "wait") {
        const double seconds = op.value("seconds", 0.0);
        // Moves the queue's virtual clock and does not sleep, so a long wait costs no real
        // waiting. Negative, infinite and NaN values count as 0, because a non-finite number has
        // no meaning as a duration in whole ticks.
        queue.advance(std::chrono::duration_cast<velk::MainQueue::Duration>(
            std::chrono::duration<double>(std::isfinite(seconds) && seconds > 0 ? seconds : 0)));
    } else if (name == "setProjectBPM") {
        // A missing "bpm" and a null one both reach the toolbar as no tempo.
        toolbar.setProjectBPM(op.contains("bpm") ? sequencerNumber(op["bpm"]) : std::nullopt);
    } else if (name == "setProjectTonic") {
        std::optional<std::string> tonic;
        if (op.contains("tonic") && op["tonic"].is_string()) tonic = op["tonic"].get<std::string>();
        toolbar.setProjectTonic(tonic);
    } else if (name == "setProjectMatchTempo") {
        toolbar.setProjectMatchTempo(op.value("on", true));
    } else if (name == "setProjectMatchKey") {
        toolbar.setProjectMatchKey(op.value("on", true));
    } else if (name == "setProjectMatchLoudness") {
        toolbar.setProjectMatchLoudness(op.value("on", true));
    } else if (const velkdev::sequencer::Op* registered = velkdev::sequencer::findOp(name)) {
        // Registered operations are looked up last, so one that shares a name with a branch above
        // is never reached. The context is built for this one call and lends it the model, the
        // queue and the library folder.
        velkdev::sequencer::Context context{model, queue, library};
        (*registered)(context, op);
    } else {
        // Returns before the queue is run, since nothing was done that could have posted work.
        return false;
    }
    // Operations may leave work on the main queue. Running it here puts its effects on this
    // operation's line and not on the next one's.
    queue.runPending();
    return true;
}

int runSequencer(const velkdev::Args& args) {
    std::optional<std::filesystem::path> library;
    std::optional<std::string> script;
    // The value after --library is consumed with it, and whatever is left is taken as the script,
    // the last one winning. A trailing --library without a value leaves the library unset, which
    // ends in the usage message.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--library" && i + 1 < args.size()) library = args[++i];
        else script = args[i];
    }
    if (!library || !script) {
        velkdev::printLine(Json{{"error", "Usage: velkdev sequencer --library DATA_DIR SCRIPT.json"}});
        return 1;
    }
    std::ifstream in(*script, std::ios::binary);
    if (!in) {
        velkdev::printLine(Json{{"error", "Cannot read " + *script + "."}});
        return 1;
    }
    // The final false turns parse exceptions off. Malformed text then gives a discarded value,
    // which is not an array, so it ends in the same message as valid JSON of another kind.
    const Json ops = Json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
    if (!ops.is_array()) {
        velkdev::printLine(Json{{"error", "The script is not a list of operations."}});
        return 1;
    }

    // Declared before the model and the headless settings, which refer to it. Locals are destroyed
    // in reverse order, so the queue outlives both.
    velk::ManualMainQueue queue;
    // Shared because the model receives the engine through drumMachineOver while the loop below
    // still reads its calls.
    auto engine = std::make_shared<SequencerScriptEngine>();
    velk::HeadlessModel headless;
    headless.dataFolder = *library;
    // No pass reads the library's files: the script sees it as it stands.
    headless.indexingWork = [](velk::LibraryStore&, velk::LibraryAnalyzer&) {
        return std::shared_ptr<velk::IndexingWork>();
    };
    // The model's sense of time is the queue's virtual clock, so only a script's waits move it and
    // a run does not depend on the machine's speed.
    headless.uptime = [&queue] { return std::chrono::duration<double>(queue.now()).count(); };
    // The player, the queue and the callbacks are ignored: the recording engine never reports
    // back, so nothing that depends on its callbacks happens in a script.
    headless.drumMachineOver = [engine](velk::SamplePlayer&, velk::MainQueue&, velk::DrumMachineCallbacks) {
        return engine;
    };
    const auto model = headless.makeModel(queue);
    velk::area<velk::LibraryOpeningCoordinator>(*model).bootstrap();
    // The limit is on the real clock. Opening the library takes real time, while the virtual clock
    // stands still unless it is advanced.
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Its operations write from the main queue: they wait for the file's check too.
    while (!velk::HeadlessModel::isWritable(*model)) {
        if (std::chrono::steady_clock::now() > give) {
            velkdev::printLine(Json{{"error", "The library did not open."}});
            return 1;
        }
        // This loop is what drives the main queue, so steps of the opening that are posted to it
        // run only here. The yield gives other threads a chance to post more.
        queue.runPending();
        std::this_thread::yield();
    }
    // Clears out what was still queued when the library became writable, so it does not run in the
    // middle of the first operation.
    queue.runPending();

    for (const Json& op : ops) {
        // An entry that is not an object gets an empty name, which matches none of the branches in
        // runSequencerOp.
        const std::string name = op.is_object() ? op.value("op", std::string()) : std::string();
        // The first unknown operation ends the run with status 1. Lines already printed stay, and
        // earlier edits are not taken back.
        if (!runSequencerOp(*model, queue, *library, name, op)) {
            velkdev::printLine(Json{{"error", "Unknown operation " + name + "."}});
            return 1;
        }
        // Built before fillLine, which receives the finished line by reference and can add to it.
        Json line = sequencerLine(*model, name, *engine);
        velkdev::sequencer::Context context{*model, queue, *library};
        velkdev::sequencer::fillLine(context, line);
        velkdev::printLine(line);
    }
    return 0;
}

}  // namespace

// Passed directly, without the velkdev::single wrapper the other commands here use, because a run
// prints one line per operation and picks its own exit status.
VELKDEV_COMMAND("sequencer", "--library DATA_DIR SCRIPT.json",
                "runs drum, undo and project operations on the headless model and prints the sequencer after each",
                runSequencer);
