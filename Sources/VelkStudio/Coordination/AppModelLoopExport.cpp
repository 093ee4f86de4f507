// Saving what the drum machine and the melody play as a WAV loop: the save
// panel, the request built on the main queue, the render off it, the outcome.

#include <algorithm>
#include <cmath>
#include <exception>

#include "VelkCore/Features/Music/Join/JoinPlanner.hpp"
#include "VelkCore/Features/Music/Loops/LoopExporter.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/AppPlatform.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"

namespace velk {

namespace {

// What a loop export brings back to the main queue.
struct LoopOutcome {
    // At most one of these holds something: a result on success, the flag after a cancellation,
    // the exception for anything else thrown. The main queue tests them in that order.
    std::optional<LoopExportResult> result;
    bool canceled = false;
    std::exception_ptr failure;
};

}  // namespace

// Either pattern is enough, so an export may carry drums alone or a melody alone.
bool AppModel::loopHasContent() const {
    return LoopExporter::anyStepOn(drums_->pattern()) || LoopExporter::anyNote(melodyState_->pattern());
}

// With both patterns filled and a tempo of 120, the title given to baseName() is "Drum and Melody
// Loop 120 BPM". Two empty patterns would read "Melody Loop", a case exportDrumAndMelodyLoop()
// turns away beforehand.
std::string AppModel::defaultLoopName() const {
    const bool drums = LoopExporter::anyStepOn(drums_->pattern());
    const char* title = !drums ? "Melody Loop"
                        : LoopExporter::anyNote(melodyState_->pattern()) ? "Drum and Melody Loop"
                                                                 : "Drum Loop";
    const double tempo = project().bpm.value_or(120);
    // A whole tempo is written without decimals and any other with one, so 120 gives "120" and
    // 92.5 gives "92.5".
    const std::string bpm = NumberText::fixed(tempo, std::floor(tempo) == tempo ? 0 : 1);
    return JoinNaming::baseName(std::string(title) + " " + bpm + " BPM") + ".wav";
}

std::optional<std::filesystem::path> AppModel::rememberedLoopFolder() const {
    const auto stored = preferences_->string(loopFolderKey);
    if (!stored || stored->empty()) return std::nullopt;
    // With an error code, is_directory() returns false on failure instead of throwing, so an
    // unreachable folder simply counts as not remembered.
    std::error_code ec;
    if (!std::filesystem::is_directory(*stored, ec)) return std::nullopt;
    return std::filesystem::path(*stored);
}

// Collects all the render needs into one value, so the task can work without reading the model.
LoopExportRequest AppModel::loopExportRequest() const {
    LoopExportRequest request;
    request.drums = drums_->pattern();
    request.melody = melodyState_->pattern();
    // The same id may be collected several times here, since tracks can share a sample. The loop
    // over the ids drops the repeats.
    std::vector<std::int64_t> ids;
    for (const auto& track : request.drums.tracks) ids.push_back(track.sampleID);
    for (const auto& track : request.melody.tracks)
        if (track.sampleID) ids.push_back(*track.sampleID);
    const SampleTable& table = sampleByID_.untracked();
    for (const auto id : ids) {
        const SampleRecord* record = table[id];
        // Samples no longer in the table are left out, and each one is described once: ids 5, 7, 5
        // give two entries, in both audio and sources.
        if (!record || request.audio.contains(id)) continue;
        auto trim = editorState_->trim(id);
        if (trim) trim = trim->clamped(record->duration);
        request.audio.emplace(id, SampleSource{record->url(), trim});
        request.sources.push_back(LoopExportSource{id, record->name, record->url().string(),
                                                   record->effectiveCategory().value_or(""), record->tags,
                                                   record->moods()});
    }
    request.bpm = project_.untracked().bpm.value_or(120);
    request.key = project_.untracked().tonic;
    request.volume = volume_.untracked();
    return request;
}

void AppModel::exportDrumAndMelodyLoop() {
    if (!loopHasContent() || loopExportRunning() || !platform_->hasWindow()) return;
    const FileSavePanel panel{defaultLoopName(),
                          rememberedLoopFolder() ? std::optional(rememberedLoopFolder()->string()) : std::nullopt,
                          true};
    std::weak_ptr<AppModel> owner = weak_from_this();
    platform_->chooseSaveFile(panel, [owner](std::optional<std::filesystem::path> file) {
        const auto model = owner.lock();
        // Without a chosen file nothing changes, not even the remembered folder.
        if (!model || !file) return;
        // Stored before the render starts, so the folder is remembered even if the export fails.
        model->preferences().set(loopFolderKey, file->parent_path().string());
        model->startLoopExport(std::move(*file));
    });
}

void AppModel::startLoopExport(std::filesystem::path url) {
    // Checked again because another export may have started while the save panel was open.
    if (loopExportRunning()) return;
    setLoopExportRunning(true);
    setStatusMessage("Rendering loop");
    LoopExportRequest request = loopExportRequest();
    std::weak_ptr<AppModel> owner = weak_from_this();
    // The task captures the queue by reference and the model only weakly, so the queue has to
    // outlive the render even when the model does not.
    MainQueue& queue = queue_;
    // The handle is not kept: an export always runs to its end.
    TaskHandle::run([owner, &queue, request = std::move(request), url = std::move(url)](const TaskHandle&) {
        LoopOutcome outcome;
        try {
            outcome.result = LoopExporter::write(request, url);
        } catch (const CancellationError&) {
            outcome.canceled = true;
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        // Every outcome is posted, failures included, because the running flag is cleared only in
        // this closure.
        queue.post([owner, outcome = std::move(outcome)] {
            const auto model = owner.lock();
            if (!model) return;
            if (outcome.result) {
                model->setStatusMessage("Saved " + outcome.result->url.filename().string());
            } else if (outcome.canceled) {
                model->setStatusMessage("");
            } else {
                // Rethrowing recovers the type of the exception: a std::exception is shown along
                // with the general sentence, anything else gets the sentence alone.
                try {
                    std::rethrow_exception(outcome.failure);
                } catch (const std::exception& error) {
                    model->show(error, std::string(loopFailedSentence));
                } catch (...) {
                    model->showFailure(std::string(loopFailedSentence));
                }
            }
            model->setLoopExportRunning(false);
        });
    });
}

}  // namespace velk
