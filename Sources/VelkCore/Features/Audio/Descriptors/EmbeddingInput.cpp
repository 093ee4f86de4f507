/*
 * Decodes the start of a sound file, measures it and prepares the embedder's signal from the same
 * samples. load gathers the audio and the file's hints, then hands both to fromAudio, which serves
 * already decoded audio as well. The analyzer is borrowed from the caller and its scratch is
 * reused, so two threads must not share one.
 */
#include "VelkCore/Features/Audio/Descriptors/EmbeddingInput.hpp"

#include <algorithm>
#include <utility>

#include "VelkCore/Features/Audio/FrontEnd/SamplePreprocessor.hpp"
#include "VelkCore/Features/Audio/Descriptors/DescriptorAnalyzer.hpp"

namespace velk {

namespace {

// Never less than ten seconds, so a short front end still sees what analysis sees.
constexpr double minimumSeconds = 10;

}  // namespace

EmbeddingInput EmbeddingInput::load(const std::filesystem::path& url, const FrontEndConfig& frontEnd,
                                    DescriptorAnalyzer& analyzer) {
    AnalysisAudio audio = AudioDecoder::decodeForAnalysis(url, std::max(frontEnd.analysisSeconds, minimumSeconds),
                                                          static_cast<double>(frontEnd.sampleRate),
                                                          frontEnd.resampler);
    // Uses the duration of the whole file, not of the decoded part, because the hints check a
    // stated tempo against it.
    const FileDescriptorHints hints = FileDescriptorHints::fromURL(url, audio.duration);
    return fromAudio(std::move(audio), hints, frontEnd, analyzer);
}

EmbeddingInput EmbeddingInput::fromAudio(AnalysisAudio audio, const FileDescriptorHints& hints,
                                         const FrontEndConfig& frontEnd, DescriptorAnalyzer& analyzer) {
    const auto rate = static_cast<double>(frontEnd.sampleRate);
    EmbeddingInput input;
    input.descriptors = audio.samples.empty()
                            ? DescriptorAnalyzer::quietRecord()
                            : analyzer.analyze(audio.samples, rate, audio.duration, hints);
    // Needs the descriptors first, as their loop flag decides the last argument.
    input.signal = SamplePreprocessor::prepare(audio.samples, rate, !input.descriptors.isLoop);
    // Moved last: both steps above still read the samples.
    input.audio = std::move(audio);
    return input;
}

}  // namespace velk
