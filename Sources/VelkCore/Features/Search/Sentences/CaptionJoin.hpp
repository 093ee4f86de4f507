#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velk {

// How a sentence's captions join the sentence in a search. Captions searched
// in place of the sentence lost to the sentence alone on sounds nobody here
// chose, so the sentence stays in the query beside the mean of the captions
// that name no other source than it.
struct CaptionJoin {
    // The sentence's share of the query; the captions' mean has the rest.
    static const float sentenceWeight;

    // The captions that name no instrument or source the sentence leaves
    // unnamed (a kick caption for a snare sentence), in their order. A
    // sentence that names no source keeps every caption.
    static std::vector<std::string> agreeing(std::string_view sentence, const std::vector<std::string>& captions);
    // The instruments and sources a text names, by their group's key, sorted.
    static std::vector<std::string> sources(std::string_view text);
    // The query: the sentence's vector and the captions' mean, weighted, to
    // unit length. The sentence alone when there are no captions.
    static std::vector<float> query(const std::vector<float>& sentence,
                                    const std::vector<std::vector<float>>& captions,
                                    float weight = sentenceWeight);
};

}  // namespace velk
