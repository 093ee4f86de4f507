#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace velk {

// Guards a cover change made in the background: each pick hands out a new
// token, and an answer carrying an older one changes nothing.
struct CollectionCoverEdit {
    struct Preparing {
        std::int64_t collectionID = 0;
        int token = 0;
        bool operator==(const Preparing&) const = default;
    };
    struct Saving {
        std::int64_t collectionID = 0;
        int token = 0;
        bool operator==(const Saving&) const = default;
    };
    struct Failed {
        std::string message;
        std::int64_t collectionID = 0;
        bool operator==(const Failed&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    using Phase = std::variant<Preparing, Saving, Failed, Idle>;

    Phase phase = Idle{};
    // The last token handed out; only grows.
    int token = 0;

    bool isBusy() const;
    // The collection of preparing, saving and failed.
    std::optional<std::int64_t> collectionID() const;
    // The collection and token while preparing or saving.
    std::optional<std::int64_t> busyCollectionID() const;
    std::optional<int> currentToken() const;
    std::optional<std::string> failureMessage() const;

    // Starts over from any phase; returns the new token.
    int pick(std::int64_t collectionID);
    bool prepared(int token);
    bool failed(const std::string& message, int token);
    bool saved(int token);
    void dismissFailure();
    void reset();

    bool operator==(const CollectionCoverEdit&) const = default;
};

}  // namespace velk
