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
// main queue. Throws when the bounce fails or is cancelled; the destination
// is then as it was.
class EffectsRenderer {
public:
    virtual ~EffectsRenderer() = default;
    virtual void write(const std::filesystem::path& source, const SampleTrim& trim, const EffectChain& chain,
                       const std::filesystem::path& destination, double tailSeconds,
                       const std::vector<std::filesystem::path>& protectedSources, const CancelToken* cancel) = 0;
};

// The renderer of the application: one render job of the plug-in host per
// bounce (EffectBounce::write).
class LiveEffectsRenderer final : public EffectsRenderer {
public:
    void write(const std::filesystem::path& source, const SampleTrim& trim, const EffectChain& chain,
               const std::filesystem::path& destination, double tailSeconds,
               const std::vector<std::filesystem::path>& protectedSources, const CancelToken* cancel) override;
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
