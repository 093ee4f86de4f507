#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Audio/Descriptors/DescriptorFilter.hpp"
#include "VelkCore/Features/Search/Sentences/SentenceReading.hpp"
#include "VelkCore/Features/Search/Sentences/SentenceWriter.hpp"

namespace velk {

// Short captions of the kind the listening model was trained on, asked of the
// language model for a descriptive sentence and read from its answer.
struct QueryCaptions {
    static constexpr int mostWanted = 4;
    static constexpr std::size_t longest = 60;  // characters
    static constexpr std::size_t fewestWords = 3;
    // The captions the instructions give as examples; an answer that only
    // repeats one says nothing about the sentence.
    static const std::vector<std::string> examples;
    static const std::string instructions;

    std::string sentence;
    int count = mostWanted;

    static bool worthWriting(std::string_view sentence);
    SentenceRequest request() const { return {instructions, prompt(), lead()}; }
    // What the prompt asks, the same for every sentence; the sentence follows it.
    std::string lead() const;
    std::string prompt() const;
    std::vector<std::string> captions(std::string_view answer) const;
};

// Cleaning one line of a language model's answer.
namespace AnswerLine {
std::string clean(std::string_view line);
}

// The browse filters a sentence set and what they replaced.
struct SentenceFilters {
    SentenceReading reading;
    DescriptorFilter before;

    bool operator==(const SentenceFilters&) const = default;

    // The current filter with each part the sentence set put back, unless
    // the user has changed that part since.
    DescriptorFilter removed(const DescriptorFilter& current) const;
};

// A plain-text account of how one sentence is read and what would be asked
// of the model, for inspecting the grammar and the prompt.
struct SentenceReport {
    std::string sentence;
    std::string text() const;
};

}  // namespace velk
