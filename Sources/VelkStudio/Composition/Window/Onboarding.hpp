#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "VelkCore/Features/Demo/DemoDownloadPhase.hpp"

namespace velk {

// The three-hint tour that follows the first indexing (or a replay).
struct GuidedTour {
    enum class Screen { map, library, librarySearch };

    struct Hint {
        std::string_view title;
        std::string_view message;
        std::string_view systemImage;
        Screen screen;
    };

    static constexpr std::string_view shownKey = "onboarding.tourShown";
    static constexpr Screen endScreen = Screen::library;
    static const std::array<Hint, 3> hints;

    std::size_t index = 0;

    const Hint& currentHint() const { return hints[index]; }
    // In place of the search hint while no listening model is installed:
    // the field then finds sounds by name, and says where descriptions come from.
    static const Hint searchByName;
    // The hint the card shows: the current one, with `searchByName` for the
    // search hint when descriptions cannot be searched.
    const Hint& shownHint(bool describingSearches) const;
    bool isLast() const { return index + 1 == hints.size(); }
    // "1 of 3".
    std::string position() const;
    // Advances unless on the last hint.
    bool next();

    static bool isFirstRun(bool libraryWasEmpty, bool welcomeShown, bool tourShown) {
        return libraryWasEmpty && welcomeShown && !tourShown;
    }
    static bool shouldStart(bool alreadyShown) { return !alreadyShown; }

    bool operator==(const GuidedTour&) const = default;
};

// The welcome sheet's constants.
namespace Welcome {
inline constexpr std::string_view shownKey = "onboarding.welcomeShown";
inline constexpr std::string_view title = "Find the sound you hear in your head";
inline constexpr std::string_view message =
    "Point Tessmere at a folder and it finds your samples by sound. Your files are only read, never moved or "
    "changed.";
inline constexpr std::string_view removalHelp =
    "To remove the demo, delete the Demo folder in your file manager. Its sounds then show as Not Found; select them and choose "
    "Remove from Library… to free their places.";
inline bool shouldShow(bool hasFolders, bool alreadyShown) { return !hasFolders && !alreadyShown; }
}  // namespace Welcome

// One attempt at getting the demo sounds at a time. Each attempt carries a
// token; a report with another token belongs to an abandoned attempt and
// changes nothing.
class DemoSetup {
public:
    struct Downloading {
        std::int64_t token;
        bool operator==(const Downloading&) const = default;
    };
    struct Verifying {
        std::int64_t token;
        bool operator==(const Verifying&) const = default;
    };
    struct Copying {
        std::int64_t token;
        bool operator==(const Copying&) const = default;
    };
    struct AwaitingIndex {
        std::filesystem::path folder;
        bool operator==(const AwaitingIndex&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    using Phase = std::variant<Downloading, Verifying, Copying, AwaitingIndex, Idle>;

    const Phase& phase() const { return phase_; }
    std::int64_t issued() const { return issued_; }

    bool isDownloading() const { return std::holds_alternative<Downloading>(phase_); }
    bool isVerifying() const { return std::holds_alternative<Verifying>(phase_); }
    bool isCopying() const { return std::holds_alternative<Copying>(phase_); }
    bool isBusy() const { return busyToken().has_value(); }
    std::optional<std::filesystem::path> awaitingFolder() const;
    bool isCurrent(std::int64_t token) const { return busyToken() == token; }

    // The new attempt's token; none while one is busy.
    std::optional<std::int64_t> beginDownload();
    std::optional<std::int64_t> beginCopy();
    bool startVerifying(std::int64_t token);
    bool checked(std::int64_t token);
    bool copied(std::int64_t token, std::filesystem::path folder);
    bool failed(std::int64_t token);
    bool cancel();
    void indexingStopped();
    // The folder whose indexing was awaited; the phase is then idle.
    std::optional<std::filesystem::path> indexingFinished();

    bool operator==(const DemoSetup&) const = default;

private:
    std::optional<std::int64_t> busyToken() const;
    std::optional<std::int64_t> begin(bool copying);

    Phase phase_ = Idle{};
    std::int64_t issued_ = 0;
};

// The first-run flow as one value: the welcome sheet, the demo set-up and
// the guided tour. Pure state changes; the owner does the side effects and
// remembers in the settings what was shown.
struct Onboarding {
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

    struct TourReplay {
        enum class Kind { started, welcome, refused };
        Kind kind;
        std::optional<GuidedTour::Screen> screen;  // with `started`
        bool operator==(const TourReplay&) const = default;
    };

    struct FinishedIndexing {
        std::optional<std::filesystem::path> demoFolder;
        std::optional<GuidedTour> tour;
        bool operator==(const FinishedIndexing&) const = default;
    };

    WelcomePhase welcome = Closed{};
    bool tourAwaitsFirstIndex = false;
    bool tourReplayWaitsForIndex = false;
    std::optional<GuidedTour> tour;

    bool isWelcomeOpen() const { return std::holds_alternative<Open>(welcome); }
    bool isShowingSheet() const { return isWelcomeOpen(); }
    bool welcomeIsUpOrClosing() const { return !std::holds_alternative<Closed>(welcome); }
    bool isCopyingDemo() const { return demo_.isCopying(); }
    bool isPreparingDemo() const { return demo_.isBusy(); }
    DemoSetup demoSetup() const { return demo_; }

    void openWelcome() { welcome = Open{}; }
    void setWelcomeOpen(bool open);
    bool closeWelcome(std::optional<Choice> then);
    std::optional<Choice> welcomeDismissed();
    TourReplay replayTour(bool hasSounds);
    void cancelTourReplay() { tourReplayWaitsForIndex = false; }

    std::optional<std::int64_t> beginDemoDownload() { return demo_.beginDownload(); }
    std::optional<std::int64_t> beginDemoCopy() { return demo_.beginCopy(); }
    bool demoDownloaded(std::int64_t token) { return demo_.startVerifying(token); }
    bool demoChecked(std::int64_t token) { return demo_.checked(token); }
    bool demoCopied(std::int64_t token, std::filesystem::path folder) { return demo_.copied(token, std::move(folder)); }
    bool demoFailed(std::int64_t token) { return demo_.failed(token); }
    bool cancelDemo();

    void indexingStopped();
    void firstFolderAdded(bool firstRun);
    FinishedIndexing demoIndexingFinished(bool startTour, bool hasSounds);

    std::optional<GuidedTour::Screen> nextTourHint();
    std::optional<GuidedTour::Screen> skipTour();

    bool operator==(const Onboarding&) const = default;

private:
    DemoSetup demo_;
};

}  // namespace velk
