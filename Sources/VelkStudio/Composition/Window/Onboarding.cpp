/*
 * Moves the first-run flow from state to state: the tour by an index, the demo set-up and the
 * welcome sheet by variants. A demo attempt gets a token, and its reports advance the phase only
 * while that token is current. The flags `tourAwaitsFirstIndex` and `tourReplayWaitsForIndex`
 * carry a wanted tour across indexing, until `demoIndexingFinished` consumes them or a stop clears
 * them.
 */
#include "VelkStudio/Composition/Window/Onboarding.hpp"

#include <cassert>
#include <limits>

namespace velk {

// The order here is the order of the tour, since `next` only steps the index.
const std::array<GuidedTour::Hint, 3> GuidedTour::hints = {{
    {"See your sounds on the map",
     "This is the map: sounds that are alike sit together. Hover a dot to hear it. You can always get here with Ctrl+2.",
     "circle.hexagongrid", Screen::map},
    {"Drag a sound into your music app",
     "Drag a row, a dot or the waveform into your DAW, like Ardour, Bitwig Studio or REAPER, or into a folder of "
     "your file manager. The file stays where it is.",
     "arrow.up.forward.app", Screen::library},
    {"Search by describing a sound",
     "The search field is ready. Type what you want to hear, like “deep kick” or “airy pad”.", "magnifyingglass",
     Screen::librarySearch},
}};

const GuidedTour::Hint GuidedTour::searchByName = {
    "Search by name",
    "The search field finds sounds by their names. To search by describing a sound, like “deep kick” or “airy "
    "pad”, add the listening model under Models in Settings.",
    "magnifyingglass", Screen::librarySearch};

const GuidedTour::Hint& GuidedTour::shownHint(bool describingSearches) const {
    const Hint& hint = currentHint();
    if (!describingSearches && hint.screen == Screen::librarySearch) return searchByName;
    return hint;
}

std::string GuidedTour::position() const {
    std::string text = std::to_string(index + 1);
    text += " of ";
    text += std::to_string(hints.size());
    return text;
}

// On the last hint the index stays put, so `hints[index]` remains in range.
bool GuidedTour::next() {
    if (isLast()) return false;
    ++index;
    return true;
}

// ---- DemoSetup ----------------------------------------------------------

std::optional<std::int64_t> DemoSetup::busyToken() const {
    // Only these three phases hold a token. A set-up awaiting its index therefore counts as not
    // busy: `cancel` leaves it alone and `begin` may replace it.
    if (const auto* p = std::get_if<Downloading>(&phase_)) return p->token;
    if (const auto* p = std::get_if<Verifying>(&phase_)) return p->token;
    if (const auto* p = std::get_if<Copying>(&phase_)) return p->token;
    return std::nullopt;
}

std::optional<std::filesystem::path> DemoSetup::awaitingFolder() const {
    if (const auto* p = std::get_if<AwaitingIndex>(&phase_)) return p->folder;
    return std::nullopt;
}

std::optional<std::int64_t> DemoSetup::begin(bool copying) {
    if (isBusy()) return std::nullopt;
    assert(issued_ < std::numeric_limits<std::int64_t>::max() && "demo tokens exhausted");
    // The counter is not reset when an attempt ends, so a late report from attempt 1 cannot match
    // attempt 2.
    const std::int64_t token = ++issued_;
    if (copying) {
        phase_ = Copying{token};
    } else {
        phase_ = Downloading{token};
    }
    return token;
}

std::optional<std::int64_t> DemoSetup::beginDownload() { return begin(false); }
std::optional<std::int64_t> DemoSetup::beginCopy() { return begin(true); }

bool DemoSetup::startVerifying(std::int64_t token) {
    // Comparing whole variants checks the phase and the token at once.
    if (phase_ != Phase(Downloading{token})) return false;
    phase_ = Verifying{token};
    return true;
}

bool DemoSetup::checked(std::int64_t token) {
    // Verifying may be skipped: a download can go straight to copying. An attempt begun by
    // `beginCopy` is already there and gets false.
    if (phase_ != Phase(Downloading{token}) && phase_ != Phase(Verifying{token})) return false;
    phase_ = Copying{token};
    return true;
}

bool DemoSetup::copied(std::int64_t token, std::filesystem::path folder) {
    if (phase_ != Phase(Copying{token})) return false;
    // The token is dropped here, so later `failed` calls for this attempt return false.
    phase_ = AwaitingIndex{std::move(folder)};
    return true;
}

bool DemoSetup::failed(std::int64_t token) {
    if (!isCurrent(token)) return false;
    phase_ = Idle{};
    return true;
}

bool DemoSetup::cancel() {
    if (!isBusy()) return false;
    phase_ = Idle{};
    return true;
}

void DemoSetup::indexingStopped() {
    if (std::holds_alternative<AwaitingIndex>(phase_)) phase_ = Idle{};
}

std::optional<std::filesystem::path> DemoSetup::indexingFinished() {
    // The folder is copied out first, because going idle destroys the one in the phase.
    auto folder = awaitingFolder();
    if (folder) phase_ = Idle{};
    return folder;
}

// ---- Onboarding ---------------------------------------------------------

void Onboarding::setWelcomeOpen(bool open) {
    if (open) {
        welcome = Open{};
    } else if (isWelcomeOpen()) {
        // Only an open sheet starts closing here; one already closing keeps its choice.
        welcome = Closing{std::nullopt};
    }
}

bool Onboarding::closeWelcome(std::optional<Choice> then) {
    if (std::holds_alternative<Closed>(welcome)) return false;
    // The sheet's own closing comes without a choice and must not wipe the
    // button's.
    if (const auto* closing = std::get_if<Closing>(&welcome); closing && !then) return true;
    // A second call with a choice replaces the earlier one.
    welcome = Closing{then};
    return true;
}

std::optional<Onboarding::Choice> Onboarding::welcomeDismissed() {
    if (std::holds_alternative<Closed>(welcome)) return std::nullopt;
    std::optional<Choice> choice;
    if (const auto* closing = std::get_if<Closing>(&welcome)) choice = closing->choice;
    welcome = Closed{};
    // Leaving without a choice also gives up a replay that was waiting for sounds.
    if (!choice) tourReplayWaitsForIndex = false;
    return choice;
}

Onboarding::TourReplay Onboarding::replayTour(bool hasSounds) {
    if (welcomeIsUpOrClosing()) return {TourReplay::Kind::refused, std::nullopt};
    if (hasSounds) {
        tour = GuidedTour{};
        tourReplayWaitsForIndex = false;
        return {TourReplay::Kind::started, tour->currentHint().screen};
    }
    // With no sounds there is nothing to tour yet, so the wish is remembered while the welcome
    // sheet asks for some.
    tourReplayWaitsForIndex = true;
    welcome = Open{};
    return {TourReplay::Kind::welcome, std::nullopt};
}

bool Onboarding::cancelDemo() {
    if (!demo_.cancel()) return false;
    tourReplayWaitsForIndex = false;
    return true;
}

void Onboarding::indexingStopped() {
    demo_.indexingStopped();
    tourAwaitsFirstIndex = false;
    tourReplayWaitsForIndex = false;
}

void Onboarding::firstFolderAdded(bool firstRun) {
    // The flag is only ever set here; adding a later folder does not clear it.
    if (firstRun || tourReplayWaitsForIndex) tourAwaitsFirstIndex = true;
}

Onboarding::FinishedIndexing Onboarding::demoIndexingFinished(bool startTour, bool hasSounds) {
    // This runs before the early return, so an awaiting demo goes idle even when no tour is due.
    auto folder = demo_.indexingFinished();
    if (!tourAwaitsFirstIndex && !folder) return {};
    // Saved before the flags are cleared, as it lets a replay start even with `startTour` false.
    const bool replayWaited = tourReplayWaitsForIndex;
    tourAwaitsFirstIndex = false;
    tourReplayWaitsForIndex = false;
    FinishedIndexing finished{std::move(folder), std::nullopt};
    if (hasSounds && (startTour || replayWaited)) {
        tour = GuidedTour{};
        finished.tour = tour;
    }
    return finished;
}

std::optional<GuidedTour::Screen> Onboarding::nextTourHint() {
    if (!tour) return std::nullopt;
    // Moving past the last hint ends the tour, and the result is empty just as with no tour.
    if (!tour->next()) {
        tour.reset();
        return std::nullopt;
    }
    return tour->currentHint().screen;
}

std::optional<GuidedTour::Screen> Onboarding::skipTour() {
    if (!tour) return std::nullopt;
    tour.reset();
    // Unlike running out of hints, skipping names a screen to go to.
    return GuidedTour::endScreen;
}

}  // namespace velk
