#pragma once

#include <optional>
#include <variant>

namespace velk {

// The phases of the demo-sounds download.
enum class DemoDownloadPhase { downloading, verifying };

// The welcome sheet and the guided tour's waiting flags, as one value. The
// welcome and tour coordination adds the demo setup and the tour itself.
struct Onboarding {
    // What the user picked in the welcome sheet.
    enum class Choice { chooseFolder, tryDemo };
    struct Open {
        bool operator==(const Open&) const = default;
    };
    // On its way out, with the choice to act on once it has gone.
    struct Closing {
        std::optional<Choice> choice;
        bool operator==(const Closing&) const = default;
    };
    struct Closed {
        bool operator==(const Closed&) const = default;
    };
    using WelcomePhase = std::variant<Open, Closing, Closed>;

    WelcomePhase welcome = Closed{};
    bool tourAwaitsFirstIndex = false;
    bool tourReplayWaitsForIndex = false;

    bool isWelcomeOpen() const { return std::holds_alternative<Open>(welcome); }

    bool operator==(const Onboarding&) const = default;
};

}  // namespace velk
