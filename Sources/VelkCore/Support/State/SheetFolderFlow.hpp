#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velk {

// Carries a task from a sheet, through a folder chooser that may only open
// once the sheet has gone, to a run identified by a generation number. Holds
// no interface objects: the owner calls it from the sheet's and chooser's
// events and acts on the answers.
template <class Source, class Plan>
class SheetFolderFlow {
public:
    // What the sheet is editing.
    struct Session {
        std::vector<Source> sources;
        std::string name;
        bool operator==(const Session&) const = default;
    };

    struct Editing {
        Session session;
        bool operator==(const Editing&) const = default;
    };
    // The sheet is being dismissed, with the plan to run after it when the user confirmed.
    struct Closing {
        Session session;
        std::optional<Plan> plan;
        bool operator==(const Closing&) const = default;
    };
    struct Choosing {
        Session session;
        Plan plan;
        bool operator==(const Choosing&) const = default;
    };
    struct Running {
        std::int64_t generation = 0;
        bool operator==(const Running&) const = default;
    };
    struct Closed {
        bool operator==(const Closed&) const = default;
    };
    using Phase = std::variant<Editing, Closing, Choosing, Running, Closed>;

    // Everything needed to start a run once the folder is known.
    struct Start {
        std::vector<Source> sources;
        std::string name;
        Plan plan;
        std::int64_t generation = 0;
        bool operator==(const Start&) const = default;
    };

    using CanOpen = std::function<bool(const std::vector<Source>&, const std::string&)>;
    using CanQueue = std::function<bool(const Plan&)>;

    const Phase& phase() const { return phase_; }
    std::int64_t lastGeneration() const { return lastGeneration_; }

    bool isSheetOpen() const { return std::holds_alternative<Editing>(phase_); }
    bool isChoosingFolder() const { return std::holds_alternative<Choosing>(phase_); }
    bool isRunning() const { return std::holds_alternative<Running>(phase_); }
    bool isIdle() const { return std::holds_alternative<Closed>(phase_); }

    std::vector<Source> sources() const {
        const Session* s = session();
        return s ? s->sources : std::vector<Source>{};
    }
    std::string name() const {
        const Session* s = session();
        return s ? s->name : std::string();
    }

    // Opens the sheet (replacing an open sheet's session) unless `canOpen`
    // refuses or the flow is closing, choosing or running.
    bool open(std::vector<Source> sources, std::string name, const CanOpen& canOpen) {
        if (!canOpen(sources, name)) return false;
        if (!isSheetOpen() && !isIdle()) return false;
        phase_ = Editing{Session{std::move(sources), std::move(name)}};
        return true;
    }

    void setName(std::string name) {
        if (auto* e = std::get_if<Editing>(&phase_)) e->session.name = std::move(name);
    }

    // The user confirmed `plan`: the owner now dismisses the sheet.
    bool queue(Plan plan, const CanQueue& canQueue) {
        if (!canQueue(plan)) return false;
        auto* e = std::get_if<Editing>(&phase_);
        if (!e) return false;
        phase_ = Closing{std::move(e->session), std::move(plan)};
        return true;
    }

    void dismissSheet() {
        if (auto* e = std::get_if<Editing>(&phase_)) phase_ = Closing{std::move(e->session), std::nullopt};
    }

    // The sheet has actually gone; true when the owner should now open the folder chooser.
    bool sheetClosed() {
        if (auto* c = std::get_if<Closing>(&phase_)) {
            if (c->plan) {
                phase_ = Choosing{std::move(c->session), std::move(*c->plan)};
                return true;
            }
            phase_ = Closed{};
            return false;
        }
        if (isSheetOpen()) phase_ = Closed{};
        return false;
    }

    // The chooser was cancelled: the sheet reopens with the same session.
    bool folderCanceled() {
        auto* c = std::get_if<Choosing>(&phase_);
        if (!c) return false;
        phase_ = Editing{std::move(c->session)};
        return true;
    }

    // A folder was chosen: a new run starts. The folder itself stays with the owner.
    std::optional<Start> folderChosen() {
        auto* c = std::get_if<Choosing>(&phase_);
        if (!c) return std::nullopt;
        Start start{std::move(c->session.sources), std::move(c->session.name), std::move(c->plan), ++lastGeneration_};
        phase_ = Running{lastGeneration_};
        return start;
    }

    // Ends the run of `generation`; a late finish of an older run changes nothing.
    bool finish(std::int64_t generation) {
        const auto* r = std::get_if<Running>(&phase_);
        if (!r || r->generation != generation) return false;
        phase_ = Closed{};
        return true;
    }

private:
    const Session* session() const {
        if (const auto* e = std::get_if<Editing>(&phase_)) return &e->session;
        if (const auto* c = std::get_if<Closing>(&phase_)) return &c->session;
        if (const auto* c = std::get_if<Choosing>(&phase_)) return &c->session;
        return nullptr;
    }

    Phase phase_ = Closed{};
    std::int64_t lastGeneration_ = 0;
};

}  // namespace velk
