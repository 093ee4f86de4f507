#pragma once

#include <filesystem>
#include <vector>

#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/FrontEnd/FrontEndConfig.hpp"
#include "VelkCore/Features/Audio/Descriptors/FileDescriptorHints.hpp"
#include "VelkCore/Model/Records/SoundDescriptors.hpp"

namespace velk {

class DescriptorAnalyzer;

// An outside sound (a dropped file, a short recording) made ready for an
// embedder: the start of it decoded at the front end's rate, measured with
// the file's hints, and prepared as the embedder's signal.
struct EmbeddingInput {
    AnalysisAudio audio;  // at most max(analysis length, 10 s); duration of the whole file
    SoundDescriptors descriptors;
    std::vector<float> signal;

    // Throws the decoder's errors unchanged (a file of no frames among them).
    static EmbeddingInput load(const std::filesystem::path& url, const FrontEndConfig& frontEnd,
                               DescriptorAnalyzer& analyzer);
    // The same from decoded audio: no samples give the quiet record and an
    // empty signal.
    static EmbeddingInput fromAudio(AnalysisAudio audio, const FileDescriptorHints& hints,
                                    const FrontEndConfig& frontEnd, DescriptorAnalyzer& analyzer);
};

}  // namespace velk
