#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Effects/EffectSlot.hpp"
#include "VelkCore/Features/Music/Effects/ParameterChanges.hpp"

namespace velk {

class VST3EditorSession;
class VST3Instance;

// The running chain of a live audition in the plug-in host: one instance per
// slot, loaded once per session, and short stereo blocks run through them in
// place. Edits made in a plug-in's own editor reach the sound through a poll
// of its values every 20 ms of audio; only moved values travel with a block.
// Used from the host's main thread alone, so it takes no lock; after init,
// processing a block never allocates.
class VST3LiveProcessor {
public:
    static constexpr std::size_t largestBlock = 512;
    static constexpr double pollSeconds = 0.02;
    static constexpr double largestLatencySeconds = 30;
    static constexpr double largestTailSeconds = 10;

    // Loads, restores and prepares every slot, bypassed ones too. Throws
    // VST3Error (and the instance's errors) with nothing left open.
    VST3LiveProcessor(EffectChain chain, double sampleRate);
    ~VST3LiveProcessor();
    VST3LiveProcessor(const VST3LiveProcessor&) = delete;
    VST3LiveProcessor& operator=(const VST3LiveProcessor&) = delete;

    double sampleRate() const { return sampleRate_; }
    // Frames of tail the chain needs: each effect that is not bypassed
    // adds its own, at most 10 s.
    std::int64_t tailFrames() const { return tailFrames_; }
    std::int64_t pollInterval() const { return pollInterval_; }
    bool closed() const { return closed_; }

    // Releases every editor and instance; a second call does nothing.
    void close();
    // New values and bypass flags for the same effects in the same order;
    // anything else throws and changes nothing.
    void update(const EffectChain& chain);
    // 1 to 512 frames of both channels, in place. Throws VST3Error.
    void process(std::span<float> left, std::span<float> right);
    // An editor on the running instance of the effect with that id.
    std::shared_ptr<VST3EditorSession> editor(const std::string& effectID);
    // Per slot, the running instance's values, else the slot's stored ones.
    std::vector<std::vector<VST3Parameter>> parameterValues() const;
    // The chain with the running values and states.
    EffectChain snapshot() const;

private:
    struct Running {
        std::shared_ptr<VST3Instance> instance;
        ParameterChanges changes;
        // The moved values of one poll, reserved once.
        std::vector<std::uint32_t> ids;
        std::vector<double> values;
        std::size_t parameterRoom = 0;
    };

    void recomputeTail();
    void pollChanges(Running& running);

    bool closed_ = false;
    EffectChain recipe_;
    std::vector<std::shared_ptr<VST3EditorSession>> editors_;
    std::vector<Running> running_;  // recipe_'s order
    std::int64_t pollInterval_ = 1;
    std::int64_t framesSincePoll_ = 0;
    bool needsPoll_ = true;
    double sampleRate_ = 0;
    std::int64_t tailFrames_ = 0;
};

}  // namespace velk
