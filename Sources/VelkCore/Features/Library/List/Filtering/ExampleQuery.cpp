/*
 * Keeps the state of a search by example while its results are refined with words, and switches
 * between that search and a text search. Refinement runs from begin to either finish or fail, and
 * the plain results are kept aside whenever refined ones take their place, so clearing can bring
 * them back. Matches found later are merged into both sets. None of this takes a lock, so calls on
 * one object must not overlap.
 */
#include "VelkCore/Features/Library/List/Filtering/ExampleQuery.hpp"

#include <algorithm>
#include <limits>

#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk {

ExampleQuery::ExampleQuery(std::string name, Scores scores, Segments segments, std::optional<std::int64_t> referenceID,
                           std::optional<std::vector<float>> vector)
    : name(std::move(name)),
      token(randomUUIDString()),
      referenceID(referenceID),
      vector(std::move(vector)),
      scores(std::move(scores)),
      segments(std::move(segments)) {}

bool ExampleQuery::setWords(std::string words) {
    if (words == words_) return false;
    words_ = std::move(words);
    return true;
}

bool ExampleQuery::beginRefining() {
    if (auto* refined = std::get_if<Refined>(&phase_)) {
        // The new phase is built, with the saved results moved into it, before the assignment
        // destroys the old one. A query already refining is left as it is.
        phase_ = Refining{std::move(refined->saved)};
    } else if (std::holds_alternative<Plain>(phase_)) {
        phase_ = Refining{};
    }
    return true;
}

bool ExampleQuery::finishRefining(Scores newScores, const Segments& newSegments) {
    auto* refining = std::get_if<Refining>(&phase_);
    if (!refining) return false;
    // A first refinement saves the current results as the plain ones. A repeated one passes on
    // those saved earlier, because the current results are already refined.
    Results plain = refining->saved ? std::move(*refining->saved) : Results{scores, segments};
    if (referenceID && !newScores.empty()) {
        float top = -std::numeric_limits<float>::infinity();
        for (const auto& [id, score] : newScores) top = std::max(top, score);
        // The example itself always ranks first.
        newScores[*referenceID] = top + 1;
    }
    Segments kept;
    for (const auto& [id, match] : newSegments) {
        // A moment is kept only for samples that also have a new score.
        if (newScores.contains(id)) kept.emplace(id, match);
    }
    scores = std::move(newScores);
    segments = std::move(kept);
    phase_ = Refined{std::move(plain)};
    return true;
}

// The visible results were not touched while refining, so only the phase goes back: to refined if
// an earlier refinement is on show, otherwise to plain.
bool ExampleQuery::failRefining() {
    auto* refining = std::get_if<Refining>(&phase_);
    if (!refining) return false;
    if (refining->saved) {
        phase_ = Refined{std::move(*refining->saved)};
    } else {
        phase_ = Plain{};
    }
    return true;
}

bool ExampleQuery::clearRefinement() {
    std::optional<Results> saved;
    if (auto* refining = std::get_if<Refining>(&phase_)) {
        saved = std::move(refining->saved);
    } else if (auto* refined = std::get_if<Refined>(&phase_)) {
        saved = std::move(refined->saved);
    } else {
        return false;
    }
    // Nothing is saved while a first refinement is running; the visible results are then still the
    // plain ones and stay.
    if (saved) {
        scores = std::move(saved->scores);
        segments = std::move(saved->segments);
    }
    phase_ = Plain{};
    return true;
}

namespace {

void merge(ExampleQuery::Scores& scores, ExampleQuery::Segments& segments, const ExampleQuery::Segments& matches,
           const std::function<std::optional<float>(std::int64_t, const SegmentMatch&)>& score) {
    // Taken once, before any match is added, so admitting one match never
    // raises the bar for the next.
    float threshold = -std::numeric_limits<float>::infinity();
    if (scores.size() >= ExampleQuery::admissionMinimum) {
        threshold = std::numeric_limits<float>::infinity();
        for (const auto& [id, value] : scores) threshold = std::min(threshold, value);
    }
    for (const auto& [id, match] : matches) {
        const auto value = score(id, match);
        if (!value) continue;
        // The moment is stored even if the score misses the threshold. With 100 scores, the lowest
        // 0.30, a new match at 0.25 gets a moment but no score, while one at 0.35 gets both.
        segments.insert_or_assign(id, match);
        if (*value < threshold) continue;
        auto [slot, inserted] = scores.emplace(id, *value);
        // A later match can raise a sample's score but never lower it.
        if (!inserted) slot->second = std::max(slot->second, *value);
    }
}

}  // namespace

void ExampleQuery::addMatches(const Segments& matches,
                              const std::function<std::optional<float>(std::int64_t, const SegmentMatch&)>& score) {
    merge(scores, segments, matches, score);
    Results* saved = nullptr;
    if (auto* refining = std::get_if<Refining>(&phase_); refining && refining->saved) saved = &*refining->saved;
    if (auto* refined = std::get_if<Refined>(&phase_)) saved = &refined->saved;
    // The saved results have their own lowest score and so their own threshold. The score function
    // runs a second time for each match here.
    if (saved) merge(saved->scores, saved->segments, matches, score);
}

const std::string& SearchMode::text() const {
    static const std::string none;
    const auto* text = std::get_if<std::string>(&mode_);
    return text ? *text : none;
}

bool SearchMode::setText(std::string text) {
    // Must be read before the assignment, which destroys the example.
    const bool wasExample = example() != nullptr;
    if (wasExample && text.empty()) return false;
    mode_ = std::move(text);
    return wasExample;
}

bool SearchMode::clearText() {
    const bool wasExample = example() != nullptr;
    mode_ = std::string();
    return wasExample;
}

bool SearchMode::clearExample() {
    if (!example()) return false;
    mode_ = std::string();
    return true;
}

// The change works on the stored query in place. It must not switch the mode itself, as that would
// destroy the query it is holding.
bool SearchMode::updateExample(const std::function<void(ExampleQuery&)>& change) {
    auto* query = std::get_if<ExampleQuery>(&mode_);
    if (!query) return false;
    change(*query);
    return true;
}

}  // namespace velk
