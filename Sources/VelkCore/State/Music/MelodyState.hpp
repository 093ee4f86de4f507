#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Music/SavedSounds/SequencerSessions.hpp"
#include "VelkCore/Features/Music/Sequencing/SharedValue.hpp"
#include "VelkCore/State/Music/ObservedSession.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

// The melody sequencer as the views read it: the open document with its
// panel flag and shown track, and the notes selected in the piano roll.
// Main queue only.
class MelodyState {
public:
    // The melody panel is shown (its session's flag, kept under "melody.open").
    static constexpr std::string_view openKey = "melody.open";

    const MelodySession& session() const { return session_.get(); }
    void setSession(MelodySession session) { session_.set(std::move(session)); }
    template <class F>
    void updateSession(F&& change) {
        session_.modify(std::forward<F>(change));
    }
    const MelodyPattern& pattern() const { return session_.get().document.pattern; }
    // Both notify only when the value differs, as plain fields would.
    void setPattern(MelodyPattern pattern) {
        if (pattern == session_.untracked().document.pattern) return;
        changePattern(std::move(pattern));
    }
    // One observed change: the pattern replaced, equal or not.
    void changePattern(MelodyPattern pattern) { session_.replacePattern(std::move(pattern)); }
    // The pattern and the document as they are now, for the cost of a
    // pointer: later changes copy the session rather than change them.
    SharedValue<MelodyPattern> sharedPattern() const { return session_.sharedPattern<MelodyPattern>(); }
    std::shared_ptr<const MelodyDocument> sharedDocument() const {
        return session_.sharedDocument<MelodyDocument>();
    }
    bool isOpen() const { return session_.get().isOpen; }
    void setOpen(bool open) {
        if (open == session_.untracked().isOpen) return;
        session_.modifyOutsideDocument([open](MelodySession& s) { s.isOpen = open; });
    }

    const std::set<std::string>& selectedNotes() const { return selectedNotes_.get(); }
    void setSelectedNotes(std::set<std::string> notes) { selectedNotes_.set(std::move(notes)); }
    template <class F>
    void updateSelectedNotes(F&& change) {
        selectedNotes_.modify(std::forward<F>(change));
    }

    void open() {
        session_.modifyOutsideDocument([](MelodySession& s) { s.isOpen = true; });
    }
    // Both in place: they notify even when nothing changes.
    void close();
    void showTrack(std::optional<std::string> track);

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const {
        return {{"session", session_.observed()}, {"selectedNotes", &selectedNotes_}};
    }

private:
    ObservedSession<MelodySession> session_;
    Observed<std::set<std::string>> selectedNotes_;
};

}  // namespace velk
