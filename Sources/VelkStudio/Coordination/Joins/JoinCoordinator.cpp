// Joining samples: from the selection to the sheet, the folder panel, the
// export off the main queue, the library's record of it and the outcome.

#include "VelkStudio/Coordination/Joins/JoinCoordinator.hpp"

#include "VelkStudio/Coordination/Messages/WrittenPlace.hpp"

#include <exception>

#include "VelkCore/Features/Music/Join/JoinedLibrary.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoinedFiles.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoins.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkStudio/Coordination/Joins/JoinHost.hpp"

namespace velk {

// What a join brings back to the main queue.
struct JoinCoordinator::Outcome {
    std::vector<JoinedOutput> outputs;
    // The joined files per root once the join was recorded; none when no
    // library was open or the recording failed.
    std::optional<JoinedLibrary::PathsByRoot> paths;
    bool canceled = false;
    std::exception_ptr failure;
};

void JoinCoordinator::report(const Outcome& outcome) {
    if (outcome.canceled) {
        host_.setStatusMessage(std::string(joinCanceledSentence));
        return;
    }
    if (outcome.failure) {
        try {
            std::rethrow_exception(outcome.failure);
        } catch (const std::exception& error) {
            host_.show(error, std::string(joinFailedSentence));
        }
        return;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& output : outcome.outputs) files.push_back(output.url);
    std::string saved;
    if (outcome.paths) {
        // Every joined file in the library is marked, whichever join made it.
        host_.markJoinedFiles(*outcome.paths);
        saved = "Saved " +
                Plural::count(std::int64_t(outcome.outputs.size()), "%lld joined file", "%lld joined files") + ".";
        host_.setStatusMessage(saved);
    } else {
        host_.showFailure(std::string(joinLinksFailedSentence));
    }
    // Without a file manager to show them, the line says where they are.
    host_.platform().revealFiles(files, [this, life = host_.lifetime(), saved,
                                         where = WrittenPlace::whereSentence(files)](bool shown) {
        if (shown || !life.lock()) return;
        host_.setStatusMessage(saved.empty() ? where : saved + " " + where);
    });
}

std::vector<std::int64_t> JoinCoordinator::joinActionTargets() const {
    if (auto shown = host_.shownMapSelection()) return std::move(*shown);
    return host_.listActionTargets();
}

void JoinCoordinator::openJoin(const std::vector<std::int64_t>& ids) {
    const std::vector<const SampleRecord*> records = host_.recordsListedFirst(ids);
    if (records.size() < 2) return;

    std::vector<JoinSource> sources;
    for (const SampleRecord* record : records) {
        // A trim that keeps too little of the file joins the whole file.
        auto trim = host_.storedTrim(record->id);
        if (trim) trim = trim->clamped(record->duration);
        sources.emplace_back(record->url(), trim, record->name, record->id);
    }
    modifyFlow([&](JoinFlow& flow) { return flow.open(std::move(sources), std::string(JoinNaming::defaultName)); });
}

bool JoinCoordinator::showJoin() const { return flow().isSheetOpen(); }

void JoinCoordinator::setShowJoin(bool show) {
    if (show || !showJoin()) return;
    modifyFlow([](JoinFlow& flow) { flow.dismissSheet(); });
}

void JoinCoordinator::joinSheetDismissed() {
    if (!modifyFlow([](JoinFlow& flow) { return flow.sheetClosed(); })) return;
    // The panel opens on the next turn, once the sheet's dismissal is done.
    const std::weak_ptr<void> owner = host_.lifetime();
    host_.queue().post([this, owner] {
        const auto alive = owner.lock();
        if (!alive) return;
        const FolderPanel panel{std::string(joinFolderPrompt), std::string(joinFolderMessage), std::nullopt, true};
        folderPanel_ = panel;
        host_.platform().chooseFolder(panel, [this, owner](std::optional<std::filesystem::path> folder) {
            const auto alive = owner.lock();
            if (!alive) return;
            folderPanel_.reset();
            if (folder) {
                auto start = modifyFlow([](JoinFlow& flow) { return flow.folderChosen(); });
                if (start) startJoining(std::move(*start), std::move(*folder));
                return;
            }
            // The sheet comes back as it was.
            modifyFlow([](JoinFlow& flow) { return flow.folderCanceled(); });
        });
    });
}

void JoinCoordinator::startJoining(JoinFlow::Start start, std::filesystem::path folder) {
    const auto cancel = CancelToken::make();
    cancelToken = cancel;
    LibraryStore* store = host_.store();
    const Exporter run = exporter;
    const std::int64_t generation = start.generation;
    const std::weak_ptr<void> owner = host_.lifetime();
    MainQueue& queue = host_.queue();
    task = TaskHandle::run([=, this, &queue, start = std::move(start), folder = std::move(folder)](const TaskHandle&) {
        Outcome outcome;
        try {
            outcome.outputs = run(start.sources, start.plan, start.name, folder, cancel.get());
            if (store) {
                // Without the links the files still stand; the user is told so.
                try {
                    store->joins().recordJoinedOutputs(outcome.outputs, start.sources);
                    outcome.paths = store->joinedFiles().joinedRelativePathsByRoot();
                } catch (const Error& error) {
                    Log::goingPast(Log::storage(), "The joined files' links to their sources were not stored", error);
                }
            }
        } catch (const CancellationError&) {
            outcome.canceled = true;
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        queue.post([this, owner, generation, outcome = std::move(outcome)] {
            const auto alive = owner.lock();
            if (!alive) return;
            report(outcome);
            const auto* running = std::get_if<JoinFlow::Running>(&flow_.untracked().phase());
            if (!running || running->generation != generation) return;
            modifyFlow([&](JoinFlow& flow) { flow.finish(generation); });
            task.reset();
            cancelToken.reset();
        });
    });
}

}  // namespace velk
