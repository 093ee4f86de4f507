// Noise reduction of field recordings: cleaned copies rendered one file
// after the other on the pool, batch after batch, with progress and a
// cancel per file; the amount stored afterwards as one step.

#include "VelkStudio/Coordination/NoiseReduction/NoiseReductionCoordinator.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "VelkCore/Features/Audio/Denoise/DeepFilterNet.hpp"
#include "VelkCore/Features/Audio/Denoise/DenoiseCache.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkStudio/Coordination/NoiseReduction/NoiseReductionHost.hpp"

namespace velk {

// The batch being worked through: its files, the next one and those done.
struct NoiseReductionCoordinator::Run {
    // Moved here out of the waiting list, so batches added later do not touch the one being worked
    // through.
    Batch batch;
    // Index of the file being rendered. It stays on that file until its result is handled, and at
    // the end it marks the first file not reached.
    std::size_t next = 0;
    // Only files whose render succeeded, in batch order; these alone get the amount.
    std::vector<std::int64_t> finished;
};

namespace {

// How a job's failure reads; none for a cancellation, which is silent.
std::optional<std::string> failureText(std::exception_ptr failure) {
    // Throwing the stored exception again lets the catch clauses sort it by type. The pointer must
    // not be null, which the caller checks first.
    try {
        std::rethrow_exception(failure);
    } catch (const DeepFilterError&) {
        return std::nullopt;
    } catch (const CancellationError&) {
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    } catch (...) {
        return std::string("An unknown error occurred");
    }
}

// Texts read with a full stop of their own do not get a second one.
std::string withoutFullStop(std::string text) {
    // Removes one stop at most: "Disk full." becomes "Disk full", while "Wait..." keeps two. The
    // caller adds its own stop after the text.
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

std::optional<std::string> NoiseReductionCoordinator::notOffered() const { return host_.noiseModelNotOffered(); }

void NoiseReductionCoordinator::reduceNoise(const std::vector<std::int64_t>& ids, double amount) {
    std::vector<SampleRecord> kept;
    const SampleTable& table = host_.samples();
    for (const std::int64_t id : ids) {
        const SampleRecord* record = table[id];
        // The negated comparison also drops a duration that is not a number. A sample with a job
        // is passed over, whether that job is rendering or still waiting.
        if (!record || !record->isFieldRecording() || !(record->duration > 0) || isRunning(id)) continue;
        const auto trim = host_.clampedTrim(*record);
        // A sample without a trim counts as having amount 0. With 0.5 stored, asking for 0.5 skips
        // the file and asking for 0.8 keeps it.
        if ((trim ? trim->edit.noiseReduction : 0.0) == amount) continue;
        kept.push_back(*record);
    }
    if (kept.empty()) return;
    if (!host_.hasNoiseModel()) {
        const std::weak_ptr<void> owner = host_.lifetime();
        // The retry gets the ids as asked for, not the filtered records, so everything is checked
        // again against the samples as they are by then. It may run much later, hence the weak
        // owner: once that is gone, nothing happens.
        host_.askForNoiseModel([this, owner, ids, amount] {
            if (const auto alive = owner.lock()) reduceNoise(ids, amount);
        });
        return;
    }
    // Every file of the batch gets its job before the first render, so files that wait show up and
    // can be canceled too. The names are read here, before the records move into the batch.
    modifyJobs([&](Jobs& jobs) {
        for (const SampleRecord& record : kept)
            jobs[record.id] = Job{record.name, NoiseJobPhase(), CancelToken::make()};
    });
    waiting.push_back(Batch{std::move(kept), amount});
    // With a batch already running this one just waits; finishing a batch starts the next.
    if (!batchRunning) runNextNoiseBatch();
}

void NoiseReductionCoordinator::runNextNoiseBatch() {
    if (waiting.empty()) {
        // The only place where the flag falls, so a new request starts the loop itself only after
        // the list has run empty.
        batchRunning = false;
        return;
    }
    batchRunning = true;
    // Shared, because the run is carried through the pool task and back to the main queue for each
    // file.
    auto run = std::make_shared<Run>();
    run->batch = std::move(waiting.front());
    waiting.pop_front();
    renderNextNoiseJob(std::move(run));
}

void NoiseReductionCoordinator::renderNextNoiseJob(std::shared_ptr<Run> run) {
    // The batch ends after its last file or at a file that has no job. The second check is also
    // what lets the lookup below use at() without throwing.
    if (run->next >= run->batch.records.size() || !isRunning(run->batch.records[run->next].id))
        return finishNoiseBatch(std::move(run));
    const SampleRecord& record = run->batch.records[run->next];
    const std::int64_t id = record.id;
    CancelTokenPtr token;
    modifyJobs([&](Jobs& jobs) {
        auto& job = jobs.at(id);
        job.phase.begin();
        // The task gets its own hold on the token, so it can ask for a cancel without reading the
        // job map, which belongs to the main queue.
        token = job.token;
    });
    // A copy, so replacing the member during a render does not affect the one under way.
    Render renderer = render;
    if (!renderer)
        renderer = [](const std::filesystem::path& source, const std::function<void(double)>& progress,
                    const std::function<bool()>& isCanceled) {
            (void)DenoiseCache::standard().render(source, progress, isCanceled);
        };
    const std::weak_ptr<void> owner = host_.lifetime();
    MainQueue& queue = host_.queue();
    // Called by the renderer away from the main queue, so it only posts; jobs and status are
    // touched in the posted part.
    const auto progress = [this, &queue, owner, id, name = record.name](double fraction) {
        queue.post([this, owner, id, name, fraction] {
            const auto alive = owner.lock();
            // A report can arrive when the job is already gone. It is dropped, since at() would
            // throw for the missing id.
            if (!alive || !isRunning(id)) return;
            modifyJobs([&](Jobs& jobs) { jobs.at(id).phase.report(fraction); });
            // Cut off rather than rounded: 0.999 shows 99%, and 100% appears only once the
            // fraction reaches 1. Values outside 0 to 1 are clamped first.
            const double percent = std::trunc(std::clamp(fraction, 0.0, 1.0) * 100);
            host_.setStatusMessage("Reducing noise in " + name + ": " + std::to_string(static_cast<int>(percent)) +
                                   "%");
        });
    };
    renders_.hold(TaskHandle::run([this, &queue, owner, run, renderer, progress, token,
                           url = record.url()](const TaskHandle& task) {
        // Whatever the renderer throws is kept and carried over, so the result is posted in every
        // case. Without that post the batch would stop here with the running flag still set.
        std::exception_ptr failure;
        try {
            // The file's own cancel, or the coordinator going.
            renderer(url, progress, [token, &task] { return token->isCancelled() || task.isCancelled(); });
        } catch (...) {
            failure = std::current_exception();
        }
        queue.post([this, owner, run, failure] {
            const auto alive = owner.lock();
            if (!alive) return;
            const SampleRecord& done = run->batch.records[run->next];
            // The job goes whether the file succeeded, failed or was canceled, and before the next
            // render begins, so the sample can be asked for again.
            modifyJobs([&](Jobs& jobs) { jobs.erase(done.id); });
            if (!failure) {
                run->finished.push_back(done.id);
            } else if (const auto text = failureText(failure)) {
                // The render job's failure, carried here: once in the log with its file.
                Log::errors().error("Noise reduction of " + done.name + " failed: " + *text);
                host_.showFailure("Could not reduce the noise in " + done.name + ": " + withoutFullStop(*text) +
                                  ". The file was not changed.");
            }
            // Must come after the last use of the record above and before the next call, which
            // reads the index. A failed or canceled file does not stop the rest.
            ++run->next;
            renderNextNoiseJob(run);
        });
    }));
}

void NoiseReductionCoordinator::finishNoiseBatch(std::shared_ptr<Run> run) {
    // Only the files the loop never reached: the others gave up their jobs
    // already, and a later batch may have made a new one for the same sample.
    const auto& records = run->batch.records;
    modifyJobs([&](Jobs& jobs) {
        for (std::size_t i = run->next; i < records.size(); ++i) jobs.erase(records[i].id);
    });
    host_.setStatusMessage("");
    const double amount = run->batch.amount;
    if (!run->finished.empty()) {
        // One call for all finished files makes one step. Failed and canceled files keep the
        // amount they had, and with none finished no step is made.
        host_.changeEdits(run->finished, "Reduce Noise", [amount](SampleEdit& edit) { edit.noiseReduction = amount; });
        // The result is played only when it is a single file and still the selected one, as the
        // user may have moved on during the render.
        if (run->finished.size() == 1 && host_.selectedID() == run->finished.front())
            if (const SampleRecord* record = host_.samples()[run->finished.front()]) {
                // A copy, because the pointer leads into the sample table and playback should not
                // depend on that row staying put.
                const SampleRecord copy = *record;
                host_.audition(copy);
            }
    }
    runNextNoiseBatch();
}

void NoiseReductionCoordinator::setNoiseReduction(const std::vector<std::int64_t>& ids, double amount) {
    host_.changeEdits(ids, amount != 0 ? "Noise Reduction" : "Remove Noise Reduction",
                      [amount](SampleEdit& edit) { edit.noiseReduction = amount; });
    // Played only for one sample and an amount above 0. Unlike after a render, the selection is
    // not asked.
    if (ids.size() != 1 || !(amount > 0)) return;
    if (const SampleRecord* record = host_.samples()[ids.front()]; record && record->duration > 0) {
        const SampleRecord copy = *record;
        host_.audition(copy);
    }
}

}  // namespace velk
