// Saving what the drum machine and the melody play as a WAV loop: the save
// panel, the request built on the main queue, the render off it, the outcome.

#include "VelkStudio/Coordination/LoopExport/LoopExportCoordinator.hpp"

#include "VelkStudio/Coordination/Messages/WrittenPlace.hpp"

#include <cmath>
#include <exception>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Join/JoinPlanner.hpp"
#include "VelkCore/Features/Music/Loops/LoopExporter.hpp"
#include "VelkCore/Features/Music/Project/ProjectSettings.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Coordination/LoopExport/LoopExportHost.hpp"
#include "VelkStudio/Coordination/Core/CarriedFailure.hpp"

namespace velk {

// What a loop export brings back to the main queue.
struct LoopExportCoordinator::Outcome {
    // The job fills one of the three. report() looks at them in this order, and an outcome with
    // neither a result nor the canceled flag counts as a failure.
    std::optional<LoopExportResult> result;
    bool canceled = false;
    std::exception_ptr failure;
};

bool LoopExportCoordinator::loopHasContent() const {
    return LoopExporter::anyStepOn(host_.drums().pattern()) || LoopExporter::anyNote(host_.melodyState().pattern());
}

std::string LoopExportCoordinator::defaultLoopName() const {
    const bool drums = LoopExporter::anyStepOn(host_.drums().pattern());
    // With no drum step on, the title is the melody's without a look at its notes. An empty
    // project would get it too, which is why the export asks loopHasContent() before it asks for a
    // name.
    const char* title = !drums ? "Melody Loop"
                        : LoopExporter::anyNote(host_.melodyState().pattern()) ? "Drum and Melody Loop"
                                                                 : "Drum Loop";
    const double tempo = host_.project().bpm.value_or(120);
    // A whole tempo is written without decimals and any other with one: 120 reads "120", 92.5
    // reads "92.5". A project without a tempo counts as 120, the same fallback the request uses,
    // so the name and the sound agree.
    const std::string bpm = NumberText::fixed(tempo, std::floor(tempo) == tempo ? 0 : 1);
    return JoinNaming::baseName(std::string(title) + " " + bpm + " BPM") + ".wav";
}

std::optional<std::filesystem::path> LoopExportCoordinator::rememberedLoopFolder() const {
    const auto stored = host_.preferences().string(loopFolderKey);
    if (!stored || stored->empty()) return std::nullopt;
    // The error code overload does not throw, so a folder that cannot be examined counts as gone
    // and the panel opens without one.
    std::error_code ec;
    if (!std::filesystem::is_directory(*stored, ec)) return std::nullopt;
    return std::filesystem::path(*stored);
}

LoopExportRequest LoopExportCoordinator::loopExportRequest() const {
    LoopExportRequest request;
    request.drums = host_.drums().pattern();
    request.melody = host_.melodyState().pattern();
    std::vector<std::int64_t> ids;
    for (const auto& track : request.drums.tracks) ids.push_back(track.sampleID);
    for (const auto& track : request.melody.tracks)
        if (track.sampleID) ids.push_back(*track.sampleID);
    const SampleTable& table = host_.samples();
    // Several tracks may use one sample. The first occurrence adds its audio and its source, and
    // later ones are skipped: ids 7, 7, 9 give two entries of each. An id without a record in the
    // table adds neither.
    for (const auto id : ids) {
        const SampleRecord* record = table[id];
        if (!record || request.audio.contains(id)) continue;
        auto trim = host_.editorState().trim(id);
        // The stored trim is fitted to the record's duration before it leaves the main queue; a
        // sample without a trim passes an empty one.
        if (trim) trim = trim->clamped(record->duration);
        request.audio.emplace(id, SampleSource{record->url(), trim});
        request.sources.push_back(LoopExportSource{id, record->name, record->url().string(),
                                                   record->effectiveCategory().value_or(""), record->tags,
                                                   record->moods()});
    }
    request.bpm = host_.project().bpm.value_or(120);
    request.key = host_.project().tonic;
    request.volume = host_.volume();
    return request;
}

void LoopExportCoordinator::exportDrumAndMelodyLoop() {
    if (!loopHasContent() || loopExportRunning() || !host_.platform().hasWindow()) return;
    const FileSavePanel panel{defaultLoopName(),
                              rememberedLoopFolder() ? std::optional(rememberedLoopFolder()->string()) : std::nullopt,
                              true};
    // The panel may answer after the host is gone. Only this weak reference may be touched before
    // the lock succeeds; holding the lock keeps the owner alive through the rest of the answer.
    const std::weak_ptr<void> owner = host_.lifetime();
    host_.platform().chooseSaveFile(panel, [this, owner](std::optional<std::filesystem::path> file) {
        const auto alive = owner.lock();
        if (!alive || !file) return;
        // Stored before the render starts, so the folder is remembered even when the export then
        // fails. Dismissing the panel leaves the earlier folder in place.
        host_.preferences().set(loopFolderKey, file->parent_path().string());
        startLoopExport(std::move(*file));
    });
}

void LoopExportCoordinator::startLoopExport(std::filesystem::path url) {
    // Asked again although the menu action asked already, since another export may have started
    // while the panel was open.
    if (loopExportRunning()) return;
    setLoopExportRunning(true);
    host_.setStatusMessage("Rendering loop");
    // Built here because it reads the host's state, which belongs to the main queue. The job then
    // works on its own copy, so edits made during the render do not reach the file.
    LoopExportRequest request = loopExportRequest();
    const std::weak_ptr<void> owner = host_.lifetime();
    MainQueue& queue = host_.queue();
    // An export always runs to its end; its owner still waits for it.
    exports_.hold(TaskHandle::run([this, owner, &queue, request = std::move(request), url = std::move(url)](const TaskHandle&) {
        // Whatever the writer throws is caught and carried in the outcome, so the block below is
        // posted in every case and the running flag can be cleared.
        Outcome outcome;
        try {
            outcome.result = LoopExporter::write(request, url);
        } catch (const CancellationError&) {
            outcome.canceled = true;
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        // The host and the observed flag are touched only back on the main queue, and only if the
        // owner still lives.
        queue.post([this, owner, outcome = std::move(outcome)] {
            const auto alive = owner.lock();
            if (!alive) return;
            report(outcome);
            // Cleared after the report, so a new export cannot start and set its own status before
            // this one's outcome is shown.
            setLoopExportRunning(false);
        });
    }));
}

void LoopExportCoordinator::report(const Outcome& outcome) {
    if (outcome.result) {
        // Nothing shows the loop, so the line says where it went.
        host_.setStatusMessage("Saved " + outcome.result->url.filename().string() + " in " +
                               WrittenPlace::quotedFolder({outcome.result->url}));
    } else if (outcome.canceled) {
        // Replaces "Rendering loop", which would otherwise stay; a canceled export is not shown as
        // an error.
        host_.setStatusMessage("");
    } else {
        showCarriedFailure(host_, outcome.failure, std::string(loopFailedSentence));
    }
}

}  // namespace velk
