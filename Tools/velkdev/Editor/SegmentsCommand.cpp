#include <optional>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Decoding/MappedWav.hpp"
#include "VelkCore/Features/Library/Index/RecordingSegmenter.hpp"
#include "VelkCore/Features/Library/Indexing/IndexingPipeline.hpp"

namespace {

// The segments a long recording is embedded by, from its loudness envelope
// at the indexing hop (WAV files through the fast reader where it can).
VELKDEV_COMMAND("segments", "FILE...", "print the loud segments of a recording", [](const velkdev::Args& args) {
    return velkdev::forEachInput(args, [](const std::string& path) {
        const double hop = velk::IndexingPipeline::envelopeHop;
        const auto wav = velk::MappedWav::open(path);
        const auto envelope = wav ? wav->loudnessEnvelope(hop) : velk::AudioDecoder::loudnessEnvelope(path, hop);
        velkdev::Json segments = velkdev::Json::array();
        for (const auto& span : velk::RecordingSegmenter::segments(envelope.levelsDB, envelope.hop, envelope.duration))
            segments.push_back({{"start", span.start}, {"end", span.end}});
        return velkdev::Json{{"duration", envelope.duration}, {"segments", segments}};
    });
});

}  // namespace
