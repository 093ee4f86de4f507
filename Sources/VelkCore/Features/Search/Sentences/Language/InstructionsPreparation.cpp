#include "VelkCore/Features/Search/Sentences/Language/InstructionsPreparation.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <tbb/info.h>
#include <tbb/parallel_for.h>

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "VelkCore/Features/Search/Sentences/Language/LocalLanguageModel.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

namespace {

// Below the window and the library's work: the run only uses what they leave.
constexpr int preparationNice = 10;

void lowerThisThreadsPriority() {
    // A thread takes its niceness from the thread that makes it: the shared
    // workers are woken first at the usual priority, so that they are not
    // made by this thread and kept below everything else for good.
    tbb::parallel_for(0, tbb::info::default_concurrency(), [](int) {});
    // On Linux a thread's own id sets its niceness alone.
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), preparationNice) != 0)
        Log::models().info("The instructions are prepared at the usual priority: its niceness could not be raised");
}

}  // namespace

InstructionsPreparation::~InstructionsPreparation() {
    shared_->stopping = true;
    std::shared_ptr<LeavableRun> run;
    {
        std::lock_guard guard(lock_);
        // A run waiting for its turn at the model asks again at once.
        if (const auto model = done_.lock()) model->wakePreparation();
        run = run_;
    }
    // The run's thread holds all it touches: once it has ended, or is left,
    // nothing of it reaches this owner.
    if (run) (void)run->waitOrLeave();
}

bool InstructionsPreparation::start(std::shared_ptr<LocalLanguageModel> model, std::vector<SentenceRequest> requests) {
    const Launch launch = claim(std::move(model), std::move(requests));
    return launch();
}

InstructionsPreparation::Launch InstructionsPreparation::claim(std::shared_ptr<LocalLanguageModel> model,
                                                               std::vector<SentenceRequest> requests) {
    const auto none = [] { return false; };
    if (!model) return none;
    std::shared_ptr<LeavableRun> run;
    {
        std::lock_guard guard(lock_);
        if (shared_->running || shared_->stopping || ProcessEnd::begun() || done_.lock() == model) return none;
        shared_->running = true;
        done_ = model;
        run_ = run = LeavableRun::make();
    }
    return [run, shared = shared_, model = std::move(model), requests = std::move(requests)]() mutable {
        const auto ended = [shared] {
            {
                std::lock_guard guard(shared->ended);
                shared->running = false;
            }
            shared->endedChanged.notify_all();
        };
        // Inside a leavable run, its owner may leave it meanwhile.
        const UnstoppableStep making;
        try {
            std::thread([run = std::move(run), shared, ended, model = std::move(model),
                         requests = std::move(requests)]() mutable {
                {
                    const LeavableRun::Inside inside(std::move(run));
                    // The model goes before the run counts as ended.
                    const std::shared_ptr<LocalLanguageModel> held = std::move(model);
                    lowerThisThreadsPriority();
                    for (const SentenceRequest& request : requests) {
                        if (shared->stopping || ProcessEnd::begun()) break;
                        try {
                            if (held->prepareInstructions(
                                        request, [&shared] { return shared->stopping.load() || ProcessEnd::begun(); }))
                                ++shared->prepared;
                        } catch (const std::exception& error) {
                            Log::goingPast(Log::models(),
                                           "The language model's instructions were not prepared; the first request "
                                           "reads them",
                                           error);
                        }
                    }
                }
                ended();
            }).detach();
        } catch (const std::system_error& error) {
            Log::goingPast(Log::models(), "The language model's instructions were not prepared: no thread for them",
                           error);
            ended();
            return false;
        }
        return true;
    };
}

void InstructionsPreparation::wait() {
    std::unique_lock guard(shared_->ended);
    shared_->endedChanged.wait(guard, [this] { return !shared_->running.load(); });
}

}  // namespace velk
