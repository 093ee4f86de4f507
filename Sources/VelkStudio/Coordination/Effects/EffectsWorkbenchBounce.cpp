// Bouncing the drawer's samples through the chain into new files.

#include <algorithm>
#include <utility>

#include "VelkCore/Features/Library/Export/SampleExporter.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveClient.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Effects/EffectsWorkbench.hpp"
#include "VelkStudio/Coordination/Effects/EffectsWorkbenchFailures.hpp"

namespace velk {

namespace {

// With a sample named "Kick" this gives "Kick - effects.wav". The same name is proposed in the
// save panel for one sample and handed to uniqueURL when a folder was chosen.
std::string bouncedName(const SampleRecord& sample) { return sample.name + " - effects.wav"; }

}  // namespace

// One bounce as it runs: what it took when the place was answered, and its counts.
struct EffectsWorkbench::Running {
    // Shared because the background write gets only a raw pointer to it, and each later step of
    // the run reads it before going on.
    std::shared_ptr<CancelToken> cancel;
    // The token from beginBounce, passed back with markSaved and finish so that each names the run
    // it speaks for.
    EffectsActivity::Token generation = 0;
    // Either target or folder is set, never both: target for a single sample's chosen file, folder
    // when the run names its own files.
    std::optional<std::filesystem::path> target;
    std::optional<std::filesystem::path> folder;
    std::vector<SampleRecord> samples;
    Trims trims;
    double tailSeconds = 2;
    std::vector<std::filesystem::path> protectedSources;
    EffectChain chain;
    // Index of the sample being written. It moves on only after that sample is counted as saved or
    // failed, so next equals saved + failed between two writes.
    std::size_t next = 0;
    std::int64_t saved = 0;
    std::int64_t failed = 0;
    std::vector<std::string> failureLines;
};

// Asks for the place and returns; the work starts in bounceTargetAnswered. One held sample gets a
// save panel, two or more get a folder panel. Nothing happens with an empty drawer, without a
// window or while another activity runs.
void EffectsWorkbench::bounce() {
    const std::vector<SampleRecord>& held = samples_.untracked();
    if (held.empty() || !platform_.hasWindow()) return;
    const auto g = activity_.untracked().isBusy() ? std::nullopt
                                                  : activity_.modify([](EffectsActivity& a) {
                                                        return a.beginChoosingBounceTarget();
                                                    });
    if (!g) return;
    stopPreview();
    // The panels answer later, perhaps after the workbench is gone, so they hold it weakly and a
    // late answer is then dropped.
    std::weak_ptr<EffectsWorkbench> weak = weak_from_this();
    if (held.size() == 1) {
        FileSavePanel panel;
        panel.name = bouncedName(held.front());
        // The file answer is for this sample alone, whatever the drawer holds by then.
        platform_.chooseSaveFile(panel, [weak, g = *g, offered = held.front().id](std::optional<std::filesystem::path> file) {
            if (const auto self = weak.lock()) self->bounceTargetAnswered(file, false, g, offered);
        });
        return;
    }
    FolderPanel panel;
    panel.prompt = bounceFolderPrompt;
    panel.canCreateFolders = true;
    platform_.chooseFolder(panel, [weak, g = *g](std::optional<std::filesystem::path> folder) {
        if (const auto self = weak.lock()) self->bounceTargetAnswered(folder, true, g, std::nullopt);
    });
}

// Turns the panel's answer into a run, copying the samples, trims, tail and protected sources so
// that later changes in the drawer don't reach it. A folder answer takes what the drawer holds
// now. A file answer takes only the offered sample: if 7 was offered and the drawer now holds 8
// and 9, the answer is declined.
void EffectsWorkbench::bounceTargetAnswered(const std::optional<std::filesystem::path>& place, bool isFolder,
                                            EffectsActivity::Token after, std::optional<std::int64_t> offered) {
    auto decline = [&] { activity_.modify([after](EffectsActivity& a) { a.declineBounceTarget(after); }); };
    if (!place) {
        decline();
        return;
    }
    auto run = std::make_shared<Running>();
    const std::vector<SampleRecord>& held = samples_.untracked();
    if (isFolder) {
        run->folder = place;
        run->samples = held;
    } else {
        run->target = place;
        const auto found =
                std::find_if(held.begin(), held.end(), [&](const SampleRecord& s) { return offered && s.id == *offered; });
        if (found == held.end()) {
            decline();
            return;
        }
        run->samples = {*found};
    }
    run->trims = trims_;
    run->tailSeconds = tailSeconds_.untracked();
    run->protectedSources = protectedSources_;
    const auto total = static_cast<std::int64_t>(run->samples.size());
    // Trades the choosing token for the run's own. Without a new token the answer has no effect:
    // message and task are touched only below this check.
    const auto g2 = activity_.modify([&](EffectsActivity& a) { return a.beginBounce(total, after); });
    if (!g2) return;
    run->generation = *g2;
    setMessage(std::nullopt);
    run->cancel = newTask();

    if (!live_->isLive()) {
        run->chain = chain_.untracked();
        bounceNext(run);
        return;
    }
    // A running preview holds what the user set in the plug-ins' editors.
    std::weak_ptr<EffectsWorkbench> weak = weak_from_this();
    // The snapshot comes back through a callback, so the chain is filled in and the first write
    // started there. The run may have been cancelled in the meantime, which is checked before the
    // result is read.
    live_->snapshot([weak, run](VST3LiveClient::SnapshotResult result) {
        const auto self = weak.lock();
        if (!self || run->cancel->isCancelled()) return;
        if (const auto* failure = std::get_if<std::exception_ptr>(&result)) {
            const auto sentence = EffectsFailures::sentence(*failure);
            if (!sentence) return;
            self->activity_.modify([g = run->generation](EffectsActivity& a) { a.finish(g); });
            self->setMessage(sentence);
            return;
        }
        run->chain = std::get<EffectChain>(std::move(result));
        self->bounceNext(run);
    });
}

// Writes one sample and, when that write reports back, calls itself for the next, so the writes of
// a run never overlap. A cancelled run stops here without reaching endBounce.
void EffectsWorkbench::bounceNext(const std::shared_ptr<Running>& run) {
    if (run->cancel->isCancelled()) return;
    if (run->next == run->samples.size()) {
        endBounce(*run);
        return;
    }
    const SampleRecord& sample = run->samples[run->next];
    // The number counts finished attempts, failed ones too: with 2 saved and 1 failed out of 5,
    // the text says 4 of 5.
    setProgress(EffectsFailures::bouncing(run->saved + run->failed + 1, static_cast<std::int64_t>(run->samples.size())));
    BounceWrite job;
    job.source = sample.url();
    if (const auto trim = run->trims.find(sample.id); trim != run->trims.end()) job.trim = trim->second;
    job.chain = run->chain;
    // The folder name is worked out only when the previous write has ended, so a second sample of
    // the same name is resolved after the first copy was attempted.
    job.destination = run->target ? *run->target : SampleExporter::uniqueURL(*run->folder, bouncedName(sample));
    job.tailSeconds = run->tailSeconds;
    job.protectedSources = run->protectedSources;
    // The lambda owns the job and a share of the cancel token, which keeps the raw pointer given
    // to write valid until it returns.
    inBackground([write = parts_.write, job = std::move(job), cancel = run->cancel] { write(job, cancel.get()); },
                 [run](EffectsWorkbench& self, std::exception_ptr failure) {
                     if (run->cancel->isCancelled()) return;
                     const SampleRecord& done = run->samples[run->next];
                     if (!failure) {
                         ++run->saved;
                         self.activity_.modify(
                                 [&](EffectsActivity& a) { a.markSaved(run->saved, run->generation); });
                     } else {
                         const auto sentence = EffectsFailures::sentence(failure);
                         if (!sentence) return;
                         ++run->failed;
                         // Only the lines are capped; failed goes on counting, which lets the
                         // summary say how many are not listed.
                         if (run->failureLines.size() < listedFailures) {
                             run->failureLines.push_back(done.name + ": " + *sentence);
                         }
                     }
                     ++run->next;
                     self.bounceNext(run);
                 });
}

// Reached when each sample has been tried, even if some failed. With 4 saved of 5 the progress
// reads "Bounced 4 of 5 samples." and the message carries the failure; without failures the
// summary is empty and clears the message.
void EffectsWorkbench::endBounce(const Running& run) {
    activity_.modify([g = run.generation](EffectsActivity& a) { a.finish(g); });
    setProgress(EffectsFailures::bounced(run.saved, static_cast<std::int64_t>(run.samples.size())));
    setMessage(EffectsFailures::summary(run.failureLines, run.failed));
}

}  // namespace velk
