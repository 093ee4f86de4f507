#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Drums/DrumPreset.hpp"
#include "VelkCore/Features/Music/Drums/DrumSwap.hpp"
#include "VelkCore/Features/Music/Kits/KitSlot.hpp"
#include "VelkCore/Features/Music/SavedSounds/SequencerSessions.hpp"
#include "VelkCore/Features/Music/Sequencing/SharedValue.hpp"
#include "VelkCore/State/Music/ObservedSession.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

class Preferences;

// The drum side of the sequencer as the views read it: the open document
// with its panel flag, which samples sit on which track, the bar the grid
// shows, the variation of sound swaps, the user's grooves and the kit being
// built. The drums coordinator changes it; main queue only.
class DrumState {
public:
    using GroovesChanged = std::function<void()>;
    static constexpr std::string_view variationKey = "drum.variation";
    // The drum panel is shown (its session's flag, kept under "drum.open").
    static constexpr std::string_view openKey = "drum.open";

    explicit DrumState(Preferences& defaults, DrumSession session = {});

    Preferences& defaults() const { return defaults_; }

    const DrumSession& session() const { return session_.get(); }
    void setSession(DrumSession session) { session_.set(std::move(session)); }
    // One observed change in place, even when `change` changes nothing.
    template <class F>
    void updateSession(F&& change) {
        session_.modify(std::forward<F>(change));
    }
    const DrumPattern& pattern() const { return session_.get().document.pattern; }
    // Both notify only when the value differs, as plain fields would.
    void setPattern(DrumPattern pattern) {
        if (pattern == session_.untracked().document.pattern) return;
        changePattern(std::move(pattern));
    }
    // One observed change: the pattern replaced, equal or not.
    void changePattern(DrumPattern pattern) { session_.replacePattern(std::move(pattern)); }
    // The pattern and the document as they are now, for the cost of a
    // pointer: later changes copy the session rather than change them.
    SharedValue<DrumPattern> sharedPattern() const { return session_.sharedPattern<DrumPattern>(); }
    std::shared_ptr<const DrumDocument> sharedDocument() const { return session_.sharedDocument<DrumDocument>(); }
    std::int64_t bars() const { return std::max<std::int64_t>(pattern().bars, 1); }
    bool isOpen() const { return session_.get().isOpen; }
    void setOpen(bool open) {
        if (open == session_.untracked().isOpen) return;
        session_.modifyOutsideDocument([open](DrumSession& s) { s.isOpen = open; });
    }

    // Sample id to the first track holding it, counted from 1.
    const std::map<std::int64_t, std::int64_t>& tracks() const { return tracks_.get(); }
    void setTracks(std::map<std::int64_t, std::int64_t> tracks) { tracks_.set(std::move(tracks)); }

    DrumVariation variation() const { return variation_.get(); }
    // Stored under "drum.variation" every time, equal or not.
    void setVariation(DrumVariation variation);

    std::int64_t bar() const { return bar_.get(); }
    // Limited to the pattern's bars; a negative bar is 0.
    void showBar(std::int64_t bar);
    // After the pattern got shorter: the grid never shows a bar past its end.
    void keepBarOnScreen() { showBar(bar_.untracked()); }

    const std::vector<DrumPreset>& userPresets() const { return userPresets_.get(); }
    // An equal list changes nothing; another is stored, then the callback runs.
    void setUserPresets(std::vector<DrumPreset> presets);
    // The single callback run after the user's grooves change.
    void onGroovesChanged(GroovesChanged callback) { groovesChanged_ = std::move(callback); }
    void groovesDidChange() {
        if (groovesChanged_) groovesChanged_();
    }

    const std::vector<KitSlot>& kitSlots() const { return kitSlots_.get(); }
    const std::map<std::string, std::int64_t, std::less<>>& kitChoice() const { return kitChoice_.get(); }
    const KitChoices& kitChoices() const { return kitChoices_.get(); }
    const std::optional<std::int64_t>& kitAnchor() const { return kitAnchor_.get(); }
    void beginKit(std::vector<KitSlot> slots, std::optional<std::int64_t> around);
    void chooseKit(std::int64_t candidate, const KitSlot& slot);
    template <class F>
    void updateKitChoices(F&& change) {
        kitChoices_.modify(std::forward<F>(change));
    }

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const {
        return {{"session", session_.observed()}, {"tracks", &tracks_},
                {"variation", &variation_}, {"bar", &bar_},             {"userPresets", &userPresets_},
                {"kitSlots", &kitSlots_},   {"kitChoice", &kitChoice_}, {"kitChoices", &kitChoices_},
                {"kitAnchor", &kitAnchor_}};
    }

private:
    Preferences& defaults_;
    ObservedSession<DrumSession> session_;
    Observed<std::map<std::int64_t, std::int64_t>> tracks_;
    Observed<DrumVariation> variation_;
    Observed<std::int64_t> bar_;
    Observed<std::vector<DrumPreset>> userPresets_;
    Observed<std::vector<KitSlot>> kitSlots_;
    Observed<std::map<std::string, std::int64_t, std::less<>>> kitChoice_;
    Observed<KitChoices> kitChoices_;
    Observed<std::optional<std::int64_t>> kitAnchor_;
    GroovesChanged groovesChanged_;
};

}  // namespace velk
