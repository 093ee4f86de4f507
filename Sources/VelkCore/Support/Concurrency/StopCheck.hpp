#pragma once

#include <functional>

namespace velk {

// What a long computation on this thread asks between its steps: true once
// its owner wants it to stop. Set around a stretch of work (an indexing
// worker's file), so a step deep inside it (one pass through a model) can ask
// without every layer between passing the question on. Scopes nest; the
// innermost answers.
class StopCheck {
public:
    // `asks` must outlive the scope; null: nothing asks meanwhile (a model's
    // load, which must not be cut short by the file that brought it in).
    explicit StopCheck(const std::function<bool()>* asks);
    ~StopCheck();
    StopCheck(const StopCheck&) = delete;
    StopCheck& operator=(const StopCheck&) = delete;

    // The innermost question on this thread; null when none is set.
    static const std::function<bool()>* current();

private:
    const std::function<bool()>* outer_;
};

}  // namespace velk
