#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "VelkCore/Features/Library/List/Filtering/RowScores.hpp"

namespace velk {

// The scores of one finished sound search and the query they answer.
struct SoundSearchResults {
    std::string query;
    RowScores scores;
};

// The sound search of the search field. The list never flickers: while a new
// search runs, and after one fails, the last good scores stay on show with
// the query they belong to.
class SoundSearchState {
public:
    struct Running {
        std::string query;
        std::optional<SoundSearchResults> previous;
    };
    struct Ready {
        SoundSearchResults results;
    };
    struct Failed {
        std::string query;
        std::string message;
        std::optional<SoundSearchResults> previous;
    };
    struct Idle {};
    using Case = std::variant<Running, Ready, Failed, Idle>;

    SoundSearchState() = default;
    explicit SoundSearchState(Case state) : state_(std::move(state)) {}

    const Case& state() const { return state_; }

    bool isRunning() const { return std::holds_alternative<Running>(state_); }
    // The scores on show: the finished search's, or the previous ones while
    // running or failed; empty when there are none.
    const RowScores& scores() const;
    // The query of those scores; empty when there are none.
    std::string scoresQuery() const;
    std::optional<std::string> problem() const;
    std::optional<std::string> query() const;

    // Spaces and tabs are trimmed from the query; a blank one means idle.
    void begin(std::string_view query);
    void succeed(std::string_view query, RowScores scores);
    void fail(std::string_view query, std::string message);
    void invalidate() { state_ = Idle{}; }

private:
    const SoundSearchResults* shown() const;
    std::optional<SoundSearchResults> takePrevious();

    Case state_{Idle{}};
};

}  // namespace velk
