// Noise reduction of field recordings: cleaned copies rendered one file
// after the other on the pool, batch after batch, with progress and a
// cancel per file; the amount stored afterwards as one step.

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "VelkCore/Features/Audio/Denoise/DeepFilterNet.hpp"
#include "VelkCore/Features/Audio/Denoise/DenoiseCache.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Core/NoiseReductionState.hpp"

namespace velk {

// The batch being worked through: its files, the next one and those done.
struct AppModel::NoiseRun {
    NoiseReductionState::Batch batch;
    // Also marks how far the jobs are settled: files before this index have already given theirs
    // up.
    std::size_t next = 0;
    // Only files rendered without an exception. These alone receive the batch's amount at the end.
    std::vector<std::int64_t> finished;
};

namespace {

// How a job's failure reads; none for a cancellation, which is silent.
std::optional<std::string> failureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const DeepFilterError&) {
        // Silent like a cancellation. Both handlers stand before the general one, which would
        // otherwise catch any of these types derived from std::exception and show its text.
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
    // The caller goes on with ". The file was not changed.", so "Disk full." must lose its stop
    // first. Only one is removed.
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

void AppModel::reduceNoise(const std::vector<std::int64_t>& ids, double amount) {
    std::vector<SampleRecord> kept;
    const SampleTable& table = sampleByID();
    for (const std::int64_t id : ids) {
        const SampleRecord* record = table[id];
        // A file waiting in a later batch already has a job, so it counts as running and is not
        // queued twice. The negated comparison also rejects a duration that is not a number.
        if (!record || !record->isFieldRecording() || !(record->duration > 0) || noise_->isRunning(id)) continue;
        const auto trim = clampedTrim(*record);
        // A file without a trim counts as having amount 0, so asking for 0 there queues nothing.
        if ((trim ? trim->edit.noiseReduction : 0.0) == amount) continue;
        kept.push_back(*record);
    }
    if (kept.empty()) return;
    if (!modelState_->isAvailable(ModelFeature::noiseReduction)) {
        const std::weak_ptr<AppModel> owner = weak_from_this();
        // The prompt's action repeats the whole request with the original ids, so the files are
        // filtered again by their state at that time.
        modelState_->setPrompt(ModelPrompt{randomUUIDString(), ModelFeature::noiseReduction, [owner, ids, amount] {
                                               if (const auto model = owner.lock()) model->reduceNoise(ids, amount);
                                           }});
        loadModelList(false);
        return;
    }
    // Jobs are made for the whole batch before anything is rendered, so waiting files can already
    // be seen and cancelled.
    noise_->modifyJobs([&](NoiseReductionState::Jobs& jobs) {
        for (const SampleRecord& record : kept)
            jobs[record.id] = NoiseReductionState::Job{record.name, NoiseJobPhase(), CancelToken::make()};
    });
    noise_->waiting.push_back(NoiseReductionState::Batch{std::move(kept), amount});
    // If a batch is already running, this one stays in the queue until finishNoiseBatch() asks for
    // the next.
    if (!noise_->batchRunning) runNextNoiseBatch();
}

void AppModel::runNextNoiseBatch() {
    if (noise_->waiting.empty()) {
        noise_->batchRunning = false;
        return;
    }
    noise_->batchRunning = true;
    // Shared because the run passes back and forth between the main queue and the render task
    // until the batch ends.
    auto run = std::make_shared<NoiseRun>();
    run->batch = std::move(noise_->waiting.front());
    noise_->waiting.pop_front();
    renderNextNoiseJob(std::move(run));
}

void AppModel::renderNextNoiseJob(std::shared_ptr<NoiseRun> run) {
    // The batch ends after its last file, or as soon as the next file has no job any more.
    if (run->next >= run->batch.records.size() || !noise_->isRunning(run->batch.records[run->next].id))
        return finishNoiseBatch(std::move(run));
    const SampleRecord& record = run->batch.records[run->next];
    const std::int64_t id = record.id;
    CancelTokenPtr token;
    noise_->modifyJobs([&](NoiseReductionState::Jobs& jobs) {
        auto& job = jobs.at(id);
        job.phase.begin();
        // The render shares this token with the job, so cancelling through the job reaches the
        // work in progress.
        token = job.token;
    });
    // A render function set in the state takes the place of the standard cache.
    NoiseReductionState::Render render = noise_->render;
    if (!render)
        render = [](const std::filesystem::path& source, const std::function<void(double)>& progress,
                    const std::function<bool()>& isCanceled) {
            (void)DenoiseCache::standard().render(source, progress, isCanceled);
        };
    const std::weak_ptr<AppModel> owner = weak_from_this();
    MainQueue& queue = queue_;
    const auto progress = [&queue, owner, id, name = record.name](double fraction) {
        queue.post([owner, id, name, fraction] {
            const auto model = owner.lock();
            // A report can arrive after its job is gone, and jobs.at() would then throw.
            if (!model || !model->noise().isRunning(id)) return;
            model->noise().modifyJobs([&](NoiseReductionState::Jobs& jobs) { jobs.at(id).phase.report(fraction); });
            // Truncated rather than rounded, so 0.999 reads 99% and 100% is not announced early.
            const double percent = std::trunc(std::clamp(fraction, 0.0, 1.0) * 100);
            model->setStatusMessage("Reducing noise in " + name + ": " + std::to_string(static_cast<int>(percent)) +
                                    "%");
        });
    };
    (void)TaskHandle::run([&queue, owner, run, render, progress, token, url = record.url()](const TaskHandle&) {
        std::exception_ptr failure;
        try {
            render(url, progress, [token] { return token->isCancelled(); });
        } catch (...) {
            failure = std::current_exception();
        }
        // The run's index and finished list change only in this posted step, never in the render
        // task, so they need no lock.
        queue.post([owner, run, failure] {
            const auto model = owner.lock();
            if (!model) return;
            const SampleRecord& done = run->batch.records[run->next];
            model->noise().modifyJobs([&](NoiseReductionState::Jobs& jobs) { jobs.erase(done.id); });
            if (!failure) {
                // Only the id is noted for now. The amount is stored for all finished files
                // together in finishNoiseBatch().
                run->finished.push_back(done.id);
            } else if (const auto text = failureText(failure)) {
                model->setErrorMessage("Could not reduce the noise in " + done.name + ": " + withoutFullStop(*text) +
                                       ". The file was not changed.");
                model->setErrorDetail(std::nullopt);
            }
            // Success, failure and cancellation all move on to the next file, so one bad recording
            // does not stop the batch. The index moves last because it identified the file just
            // handled.
            ++run->next;
            model->renderNextNoiseJob(run);
        });
    });
}

void AppModel::finishNoiseBatch(std::shared_ptr<NoiseRun> run) {
    // Only the files the loop never reached: the others gave up their jobs
    // already, and a later batch may have made a new one for the same sample.
    const auto& records = run->batch.records;
    noise_->modifyJobs([&](NoiseReductionState::Jobs& jobs) {
        // A batch of five that stopped at index 2 drops the jobs of files 2, 3 and 4. After a full
        // run the index equals the size and nothing is erased.
        for (std::size_t i = run->next; i < records.size(); ++i) jobs.erase(records[i].id);
    });
    setStatusMessage("");
    const double amount = run->batch.amount;
    if (!run->finished.empty()) {
        changeEdits(run->finished, std::string("Reduce Noise"), [amount](SampleEdit& edit) { edit.noiseReduction = amount; });
        // Plays the result only if it is the single finished file and still selected, so a large
        // batch or a changed selection stays quiet.
        if (run->finished.size() == 1 && selectionState_->selectedID() == run->finished.front())
            if (const SampleRecord* record = sampleByID()[run->finished.front()]) {
                const SampleRecord copy = *record;
                playSample(copy, 0, false, false, 0);
            }
    }
    // Comes last, so this batch's edits are stored before the next one starts. With nothing
    // waiting, it clears the running flag.
    runNextNoiseBatch();
}

// Stores the amount without rendering anything here, and names the step by whether the amount is
// zero.
void AppModel::setNoiseReduction(const std::vector<std::int64_t>& ids, double amount) {
    changeEdits(ids, std::string(amount != 0 ? "Noise Reduction" : "Remove Noise Reduction"),
                [amount](SampleEdit& edit) { edit.noiseReduction = amount; });
    // Playback is for one file with some reduction: a single id at 0.5 plays, while the same id at
    // 0, or two ids, does not.
    if (ids.size() != 1 || !(amount > 0)) return;
    if (const SampleRecord* record = sampleByID()[ids.front()]; record && record->duration > 0) {
        const SampleRecord copy = *record;
        playSample(copy, 0, false, false, 0);
    }
}

}  // namespace velk
