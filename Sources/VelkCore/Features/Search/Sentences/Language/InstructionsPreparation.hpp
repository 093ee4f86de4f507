#pragma once

// Reading the language model's fixed instructions ahead of the first request,
// so that even the first caption after the model is installed reads only its
// own text: one background run at a time, at low priority, a step at a time
// through the model's own lock, which a request takes first (it waits for a
// layer of the run at most, or for the load it needs itself).

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "VelkCore/Features/Search/Sentences/SentenceWriter.hpp"

namespace velk {

class LocalLanguageModel;

class InstructionsPreparation {
public:
    InstructionsPreparation() = default;
    InstructionsPreparation(const InstructionsPreparation&) = delete;
    InstructionsPreparation& operator=(const InstructionsPreparation&) = delete;
    // Stops the run inside the step it is in (between two layers of the load
    // or the read, or two parts of the file) and waits for it.
    ~InstructionsPreparation();

    // Starts keeping the fixed instructions of `requests` in their files
    // (LocalLanguageModel::prepareInstructions), each one not kept yet, on a
    // thread of its own; a failure is logged. False, and nothing started,
    // while a run is going on or once one finished for this same model. Any
    // thread.
    bool start(std::shared_ptr<LocalLanguageModel> model, std::vector<SentenceRequest> requests);
    // Waits for the run started last; at once when none is running.
    void wait();
    // How many files the runs so far wrote.
    int prepared() const { return prepared_.load(); }

private:
    std::mutex lock_;
    std::thread thread_;
    std::weak_ptr<LocalLanguageModel> done_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<int> prepared_{0};
};

}  // namespace velk
