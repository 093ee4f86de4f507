#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include "VelkCore/Features/Music/Sequencing/SharedValue.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

// An observed drum or melody session held shared: every undo step keeps the
// pattern from before and after its edit, and the writer takes the document
// it saves, each for the cost of a pointer. A change copies the session first
// only while one of them still holds it; the views read it as a plain value.
template <class Session>
class ObservedSession {
public:
    explicit ObservedSession(Session session = {}) : held_(std::make_shared<Session>(std::move(session))) {}

    const Session& get() const { return *held_.get(); }
    const Session& untracked() const noexcept { return *held_.untracked(); }
    const ObservedBase* observed() const noexcept { return &held_; }

    // Notifies only when the value differs.
    void set(Session session) {
        if (session == untracked()) return;
        held_.set(std::make_shared<Session>(std::move(session)));
    }
    // One change in place; always notifies.
    template <class F>
    void modify(F&& change) {
        held_.modify([&](std::shared_ptr<Session>& held) {
            if (!sole(held)) held = std::make_shared<Session>(*held);
            change(*held);
        });
    }
    // One change in place to the fields around the document (the panel's
    // flag, the shown track): nothing else reads those, so they change where
    // they are even while an undo step or a writer holds the document.
    // Always notifies.
    template <class F>
    void modifyOutsideDocument(F&& change) {
        held_.modify([&](std::shared_ptr<Session>& held) { change(*held); });
    }
    // One change: the document's pattern replaced, the old one never copied.
    template <class Pattern>
    void replacePattern(Pattern pattern) {
        held_.modify([&](std::shared_ptr<Session>& held) {
            if (sole(held))
                held->document.pattern = std::move(pattern);
            else
                held = std::make_shared<Session>(held->withPattern(std::move(pattern)));
        });
    }

    // The session's document and pattern as they are now, read as get() reads.
    template <class Document>
    std::shared_ptr<const Document> sharedDocument() const {
        const std::shared_ptr<Session>& held = held_.get();
        return std::shared_ptr<const Document>(held, &held->document);
    }
    template <class Pattern>
    SharedValue<Pattern> sharedPattern() const {
        const std::shared_ptr<Session>& held = held_.get();
        return SharedValue<Pattern>(std::shared_ptr<const Pattern>(held, &held->document.pattern));
    }

private:
    static bool sole(const std::shared_ptr<Session>& held) {
        if (held.use_count() != 1) return false;
        // Whoever let go of it last (a writer, say) has finished reading it.
        std::atomic_thread_fence(std::memory_order_acquire);
        return true;
    }

    Observed<std::shared_ptr<Session>, Notify::always> held_;
};

}  // namespace velk
