/*
 * Decodes each input file, reads hints from its path and duration, and runs one analyzer pass that
 * yields the descriptors and fills a mel spectrogram at the same time. The built-in embedder then
 * turns that spectrogram into the embedding, and everything is returned as one JSON object per
 * file. The analyzer, extractor and scratch buffer are made once and shared by all the files of a
 * run.
 */
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "JsonValues.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/FrontEnd/FloatBuffer.hpp"
#include "VelkCore/Features/Audio/FrontEnd/LogMelExtractor.hpp"
#include "VelkCore/Features/Audio/Descriptors/DescriptorAnalyzer.hpp"
#include "VelkCore/Features/Audio/Descriptors/FileDescriptorHints.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/HandcraftedEmbedder.hpp"

namespace {

using velkdev::json::number;
using velkdev::json::orNull;

// What indexing computes from one file without a trained model: hints,
// descriptors and the fused spectrogram of the built-in embedder's front
// end, and the built-in embedding of that spectrogram.
VELKDEV_COMMAND("analyze", "FILE...", "print hints, descriptors, valid frames and seconds, and the built-in embedding",
                [](const velkdev::Args& args) {
                    velk::DescriptorAnalyzer analyzer;
                    const velk::HandcraftedEmbedder embedder;
                    // The extractor takes its settings from the embedder, so the spectrogram has
                    // the shape that embed is given below. Settings from elsewhere could break
                    // that match.
                    velk::LogMelExtractor extractor(embedder.frontEnd());
                    velk::FloatBuffer scratch;
                    return velkdev::forEachInput(args, [&](const std::string& path) {
                        const auto& config = extractor.config();
                        // Decoding goes straight to the extractor's sample rate, and
                        // analysisSeconds is handed to the decoder as well.
                        const auto audio = velk::AudioDecoder::decodeForAnalysis(
                            path, velk::DescriptorAnalyzer::analysisSeconds, static_cast<double>(config.sampleRate));
                        // Hints come before the analysis because the analyzer takes them as input.
                        const auto hints = velk::FileDescriptorHints::fromURL(path, audio.duration);

                        velk::MelSpectrogram mel;
                        mel.frames = config.frameCount();
                        mel.bands = config.nMels;
                        // The analyzer writes through a raw pointer, so the full frames times
                        // bands must be allocated first: 100 frames of 64 bands would need 6400
                        // floats. The zero fill gives any value it does not write a defined
                        // content.
                        mel.values.assign(static_cast<std::size_t>(mel.frames * mel.bands), 0.0f);
                        const auto fused = analyzer.analyzeAndExtractMel(
                            audio.samples.data(), static_cast<std::int64_t>(audio.samples.size()), audio.duration,
                            extractor, scratch, mel.values.data(), hints);
                        // The valid extent has to be copied into mel before embed, which sees
                        // nothing else of the analysis result.
                        mel.validFrames = fused.validFrames;
                        mel.validSeconds = fused.validSeconds;
                        const auto values = embedder.embed(mel);

                        const auto& d = fused.descriptors;
                        velkdev::Json hintsJson{{"isAcidLoop", hints.isAcidLoop},
                                                {"bpm", orNull(hints.bpm)},
                                                {"keyName", orNull(hints.keyName)},
                                                {"noteName", orNull(hints.noteName)}};
                        const velkdev::Json descriptors = velkdev::json::descriptors(d);
                        velkdev::Json numbers = velkdev::Json::array();
                        for (float v : values) numbers.push_back(number(v));
                        return velkdev::Json{{"hints", hintsJson},
                                             {"descriptors", descriptors},
                                             {"validFrames", fused.validFrames},
                                             {"validSeconds", fused.validSeconds},
                                             {"embedding", {{"version", embedder.version()}, {"values", numbers}}}};
                    });
                });

}  // namespace
