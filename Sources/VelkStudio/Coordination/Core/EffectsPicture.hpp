#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Editor/Sonogram.hpp"
#include "VelkCore/Features/Music/Effects/EffectSlot.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"

namespace velk {

class CancelToken;

// Renders a sample's trimmed sound through a chain into a WAV file, off the
// main queue. Throws when the host job fails or is cancelled; the caller
// removes the destination then.
class EffectBounce {
public:
    virtual ~EffectBounce() = default;
    virtual void write(const std::filesystem::path& source, const SampleTrim& trim, const EffectChain& chain,
                       const std::filesystem::path& destination, double tailSeconds,
                       const std::vector<std::filesystem::path>& protectedSources, const CancelToken* cancel) = 0;
};

// One rendering of a sample through the chain and its pictures: valid while
// the sample, its clamped trim and the chain's revision stay the same.
struct EffectsBounce {
    // "velk-editor-picture-<UUID>.wav" in the private temporary folder.
    static std::filesystem::path newFile();
    static constexpr std::int64_t peakBins = 65'536;

    std::int64_t sampleID = 0;
    std::optional<SampleTrim> trim;
    std::int64_t revision = 0;
    std::filesystem::path url;
    double duration = 0;
    std::vector<float> peaks;
    std::optional<Spectrogram> spectrum;
};

}  // namespace velk
