#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"

namespace velk {

// Everything of one search by example: the example, the similarity of every
// matching sample, the best moment inside long recordings, and the user's
// refinement words with how far their application has come.
class ExampleQuery {
public:
    using Scores = std::unordered_map<std::int64_t, float>;
    using Segments = std::unordered_map<std::int64_t, SegmentMatch>;

    struct Results {
        Scores scores;
        Segments segments;
        bool operator==(const Results&) const = default;
    };

    // A refinement is being computed; carries the plain results when an
    // earlier refinement had replaced them.
    struct Refining {
        std::optional<Results> saved;
        bool operator==(const Refining&) const = default;
    };
    // `scores` and `segments` hold refined results; carries the plain ones.
    struct Refined {
        Results saved;
        bool operator==(const Refined&) const = default;
    };
    struct Plain {
        bool operator==(const Plain&) const = default;
    };
    // Whatever the phase carries is always the query's plain results.
    using Phase = std::variant<Refining, Refined, Plain>;

    // Below this many scores every segment match is admitted with its score.
    static constexpr std::size_t admissionMinimum = 100;

    std::string name;
    std::string token;  // background work applies its result only while the token is unchanged
    std::optional<std::int64_t> referenceID;
    std::optional<std::vector<float>> vector;
    Scores scores;
    Segments segments;

    ExampleQuery(std::string name, Scores scores, Segments segments, std::optional<std::int64_t> referenceID,
                 std::optional<std::vector<float>> vector);

    bool operator==(const ExampleQuery&) const = default;

    const std::string& refinementWords() const { return words_; }
    // True when the words differ from the stored ones.
    bool setWords(std::string words);
    const Phase& phase() const { return phase_; }
    bool isRefining() const { return std::holds_alternative<Refining>(phase_); }
    bool isRefined() const { return std::holds_alternative<Refined>(phase_); }

    bool beginRefining();
    bool finishRefining(Scores newScores, const Segments& newSegments);
    bool failRefining();
    bool clearRefinement();

    // Merges matches into the results and into any saved plain results; a
    // match the function gives no score is skipped.
    void addMatches(const Segments& matches,
                    const std::function<std::optional<float>(std::int64_t, const SegmentMatch&)>& score);

private:
    std::string words_;
    Phase phase_ = Plain{};
};

// Which of the two searches is current: by text, or by example.
class SearchMode {
public:
    SearchMode() = default;

    bool operator==(const SearchMode&) const = default;

    // The empty text while searching by example.
    const std::string& text() const;
    const ExampleQuery* example() const { return std::get_if<ExampleQuery>(&mode_); }

    // True when this ended a search by example; an empty text during one
    // changes nothing.
    bool setText(std::string text);
    void startExample(ExampleQuery query) { mode_ = std::move(query); }
    bool clearText();
    bool clearExample();
    bool updateExample(const std::function<void(ExampleQuery&)>& change);

private:
    std::variant<std::string, ExampleQuery> mode_ = std::string();
};

}  // namespace velk
