#pragma once

// Reading the language model's fixed instructions ahead of the first request,
// so that even the first caption after the model is installed reads only its
// own text: one background run at a time, at low priority, a step at a time
// through the model's own lock, which a request takes first (it waits for a
// layer of the run at most, or for the load it needs itself).

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "VelkCore/Features/Search/Sentences/SentenceWriter.hpp"
#include "VelkCore/Support/Concurrency/LeavableRun.hpp"

namespace velk {

class LocalLanguageModel;

class InstructionsPreparation {
public:
    InstructionsPreparation() = default;
    InstructionsPreparation(const InstructionsPreparation&) = delete;
    InstructionsPreparation& operator=(const InstructionsPreparation&) = delete;
    // Stops the run inside the step it is in (between two layers of the load
    // or the read, or two parts of the file) and waits for it; a run inside
    // a step that cannot be stopped (the runtime module's opening, the load's
    // one-token check) or still being given its thread is left to end on its
    // own (LeavableRun).
    ~InstructionsPreparation();

    // Starts keeping the fixed instructions of `requests` in their files
    // (LocalLanguageModel::prepareInstructions), each one not kept yet, on a
    // thread of its own; a failure is logged. False, and nothing started,
    // while a run is going on or once one finished for this same model. Any
    // thread.
    bool start(std::shared_ptr<LocalLanguageModel> model, std::vector<SentenceRequest> requests);

    // Makes the thread of a run claimed, outside every lock of the owner: a
    // thread's making waits while another thread opens a module (the
    // loader's lock), and the owner's end must not wait for that. Touches
    // nothing of the owner, who may be gone by then. Whether a run started.
    using Launch = std::function<bool()>;
    // start in two halves, for a caller that holds a lock its owner's end
    // takes (a leavable run's reach): the run is claimed here, and begins
    // when the launch is called after the lock is let go; inside a leavable
    // run, the launch is a step its owner does not wait for.
    Launch claim(std::shared_ptr<LocalLanguageModel> model, std::vector<SentenceRequest> requests);
    // Waits for the run started last; at once when none is running.
    void wait();
    // How many files the runs so far wrote.
    int prepared() const { return shared_->prepared.load(); }

private:
    // What a run reads and writes, held by its thread too: a run left
    // behind outlives its owner.
    struct Shared {
        std::atomic<bool> running{false};
        std::atomic<bool> stopping{false};
        std::atomic<int> prepared{0};
        // Says when `running` goes false, for wait.
        std::mutex ended;
        std::condition_variable endedChanged;
    };

    std::mutex lock_;
    std::shared_ptr<LeavableRun> run_;
    std::weak_ptr<LocalLanguageModel> done_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace velk
