/*
 * Runs stereo audio blocks through one plug-in instance per slot, each effect overwriting the
 * buffers that the next one reads. The constructor opens every instance and sizes the parameter
 * lists; after that, update() sends values in, process() picks up values that moved inside the
 * plug-ins, and snapshot() reads values and states back out. recipe_ and running_ share the same
 * indexes from construction until close(), which empties running_ but keeps recipe_. Bypass flags
 * live in recipe_ alone, so a bypassed effect stays loaded and is merely skipped.
 */
#include "VelkCore/Features/Music/Effects/Live/VST3LiveProcessor.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "VelkCore/Features/Music/Effects/FiniteSamples.hpp"
#include "VelkCore/Features/Music/Effects/VST3EditorSession.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/VST3Instance.hpp"

namespace velk {

namespace {

constexpr const char* chainChanged = "The effects chain changed. Start a new preview session.";

// The whole frames of a duration; 0 for what is not a positive number.
std::int64_t liveWholeFrames(double frames) {
    // Written as a negated comparison so that NaN, which fails every comparison, also gives 0.
    if (!(frames > 0)) return 0;
    // Converting a double outside the 64-bit range is undefined; 9.0e18 lies just below the
    // largest value, about 9.22e18.
    if (frames >= 9.0e18) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(frames);
}

}  // namespace

// The poll interval is counted in frames: at 48000 Hz, 0.02 s gives 960. The floor of 1 covers
// rates too low to give a whole frame.
VST3LiveProcessor::VST3LiveProcessor(EffectChain chain, double sampleRate)
    : recipe_(std::move(chain)),
      pollInterval_(std::max<std::int64_t>(1, liveWholeFrames(sampleRate * pollSeconds))),
      sampleRate_(sampleRate) {
    const PluginBridge& bridge = PluginBridge::current();
    running_.reserve(recipe_.size());
    // A throw below leaves through the members' destructors, which close
    // every instance made so far.
    for (const EffectSlot& slot : recipe_) {
        Running& running = running_.emplace_back();
        running.instance = std::make_shared<VST3Instance>(slot);
        running.instance->prepare(sampleRate, true);
        const double latency = bridge.latency(running.instance->effect());
        // At 48000 Hz the limit is 1440000 frames; a latency of exactly that many is accepted.
        if (latency > sampleRate * largestLatencySeconds)
            throw VST3Error::message("This effect reports more than 30 seconds of latency.");
        // A negative count becomes 0 and a huge one is capped before it sizes the reservations.
        // pollChanges() never reads past this number, which is what keeps its lists from growing.
        running.parameterRoom = static_cast<std::size_t>(
                std::clamp<std::int32_t>(bridge.parameterCount(running.instance->effect()), 0,
                                         static_cast<std::int32_t>(VST3Instance::largestParameterCount)));
        running.changes.reserve(running.parameterRoom);
        running.ids.reserve(running.parameterRoom);
        running.values.reserve(running.parameterRoom);
    }
    recomputeTail();
}

VST3LiveProcessor::~VST3LiveProcessor() = default;

// Editors close before the instances they were opened on. Sessions are closed explicitly because a
// caller of editor() may still hold one, so dropping the pointers here would not be enough.
void VST3LiveProcessor::close() {
    if (closed_) return;
    closed_ = true;
    for (const auto& session : editors_) session->close();
    editors_.clear();
    for (Running& running : running_) running.instance->close();
    running_.clear();
}

// Each tail is capped on its own, not the sum: at 48000 Hz, tails of 12 s and 3 s count as 480000
// + 144000 = 624000 frames. Must run again whenever a bypass flag may have changed.
void VST3LiveProcessor::recomputeTail() {
    const PluginBridge& bridge = PluginBridge::current();
    const std::int64_t most = liveWholeFrames(sampleRate_ * largestTailSeconds);
    tailFrames_ = 0;
    for (std::size_t index = 0; index < recipe_.size(); ++index) {
        if (recipe_[index].bypass) continue;
        const std::int64_t tail = index < running_.size() ? bridge.tail(running_[index].instance->effect()) : 0;
        tailFrames_ += std::min(tail, most);
    }
}

// Everything is checked before the first value is sent, so a refused chain leaves the instances
// and recipe_ as they were. Only parameters reach the running instances; states in the new chain
// are stored in recipe_ without being loaded.
void VST3LiveProcessor::update(const EffectChain& chain) {
    const bool same = chain.size() == recipe_.size() &&
                      std::equal(chain.begin(), chain.end(), recipe_.begin(), [](const EffectSlot& a, const EffectSlot& b) {
                          return a.id == b.id && a.plugin == b.plugin;
                      });
    if (closed_ || !same) throw VST3Error::message(chainChanged);
    const PluginBridge& bridge = PluginBridge::current();
    for (std::size_t index = 0; index < chain.size() && index < running_.size(); ++index)
        for (const VST3Parameter& parameter : chain[index].parameters)
            bridge.parameterSet(running_[index].instance->effect(), parameter.id,
                                sanitizedParameterValue(parameter.value));
    recipe_ = chain;
    // The next block polls at once instead of waiting out the interval, which also covers an
    // effect whose bypass was just lifted, since bypassed effects are not polled.
    needsPoll_ = true;
    recomputeTail();
}

// The plug-in's values read straight into the reserved lists, as
// VST3Instance::parameterValues() reads them but without making records.
void VST3LiveProcessor::pollChanges(Running& running) {
    const PluginBridge& bridge = PluginBridge::current();
    running.ids.clear();
    running.values.clear();
    // The lists hold what the plug-in had at the start; one that had no
    // parameters then is not asked again.
    if (running.parameterRoom == 0) return;
    // A plug-in that started with 10 parameters and now reports 12 is read for its first 10, so
    // the lists stay within their reserved room.
    const std::int32_t count = std::min<std::int32_t>(bridge.parameterCount(running.instance->effect()),
                                                      static_cast<std::int32_t>(running.parameterRoom));
    std::array<std::uint16_t, PluginBridgeSizes::parameterTitle> title{};
    for (std::int32_t index = 0; index < count; ++index) {
        std::uint32_t id = 0;
        double value = 0;
        std::int32_t steps = 0;
        if (bridge.parameterInfo(running.instance->effect(), index, &id, title.data(), &value, &steps) == 0) continue;
        value = sanitizedParameterValue(value);
        // ids and values grow together, so equal positions describe the same parameter when
        // process() passes both arrays.
        if (!running.changes.take(id, value)) continue;
        running.ids.push_back(id);
        running.values.push_back(value);
    }
}

void VST3LiveProcessor::process(std::span<float> left, std::span<float> right) {
    if (closed_ || left.empty() || left.size() > largestBlock || right.size() != left.size())
        throw VST3Error::message("Invalid preview audio block.");
    // Decided once per block so that all active effects poll together. With an interval of 960 and
    // blocks of 512, the first block polls, the second (512 frames counted) does not, and the
    // third (1024) does.
    const bool poll = needsPoll_ || framesSincePoll_ >= pollInterval_;
    if (poll) {
        needsPoll_ = false;
        framesSincePoll_ = 0;
    }
    const PluginBridge& bridge = PluginBridge::current();
    const auto frames = static_cast<std::int32_t>(left.size());
    for (std::size_t index = 0; index < recipe_.size() && index < running_.size(); ++index) {
        if (recipe_[index].bypass) continue;
        Running& running = running_[index];
        if (poll) {
            pollChanges(running);
        } else {
            // Without this, the values found by the last poll would be sent again with every block
            // until the next one.
            running.ids.clear();
            running.values.clear();
        }
        if (bridge.process(running.instance->effect(), left.data(), right.data(), frames, running.ids.data(),
                           running.values.data(), static_cast<std::int32_t>(running.ids.size())) == 0)
            throw VST3Error::message("The effect could not play this sample. Original files are unchanged.");
        // Checked after each effect, so a NaN or infinity is caught before the next plug-in
        // receives it. The buffers were already overwritten when this throws.
        if (!allFiniteSamples(left.data(), left.size()) || !allFiniteSamples(right.data(), right.size()))
            throw VST3Error::message("The effect produced invalid audio and was stopped.");
    }
    framesSincePoll_ += frames;
}

// The session shares the running instance, so what is edited there is what process() plays. Every
// call adds a new session, kept in editors_ until close().
std::shared_ptr<VST3EditorSession> VST3LiveProcessor::editor(const std::string& effectID) {
    for (std::size_t index = 0; !closed_ && index < recipe_.size() && index < running_.size(); ++index) {
        if (recipe_[index].id != effectID) continue;
        auto session = std::make_shared<VST3EditorSession>(running_[index].instance, recipe_[index]);
        editors_.push_back(session);
        return session;
    }
    throw VST3Error::message("The effect is no longer in the chain.");
}

// After close() this still answers, with the parameters stored in recipe_, whereas snapshot()
// throws.
std::vector<std::vector<VST3Parameter>> VST3LiveProcessor::parameterValues() const {
    std::vector<std::vector<VST3Parameter>> values;
    for (std::size_t index = 0; index < recipe_.size(); ++index)
        values.push_back(index < running_.size() ? running_[index].instance->parameterValues()
                                                 : recipe_[index].parameters);
    return values;
}

EffectChain VST3LiveProcessor::snapshot() const {
    if (closed_) throw VST3Error::message("The effects session was closed.");
    EffectChain chain;
    for (std::size_t index = 0; index < recipe_.size(); ++index) {
        if (index >= running_.size()) {
            chain.push_back(recipe_[index]);
            continue;
        }
        const VST3Instance& instance = *running_[index].instance;
        // Builds an updated slot for the result; recipe_ itself keeps the values last given to the
        // constructor or update().
        chain.push_back(recipe_[index].updating(instance.parameterValues(), instance.state(false), instance.state(true)));
    }
    return chain;
}

}  // namespace velk
