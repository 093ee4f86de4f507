// Joining samples: from the selection to the sheet, the folder panel, the
// export off the main queue, the library's record of it and the outcome.

#include <exception>
#include <unordered_set>

#include "VelkCore/Features/Library/Library/Filtering/LibraryEdit.hpp"
#include "VelkCore/Features/Music/Join/JoinedLibrary.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/AppPlatform.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryJoinedFiles.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryJoins.hpp"
#include "VelkStudio/Coordination/Core/JoinState.hpp"

namespace velk {

namespace {

// What a join brings back to the main queue.
struct JoinOutcome {
    std::vector<JoinedOutput> outputs;
    // The joined files per root once the join was recorded; none when no
    // library was open or the recording failed.
    std::optional<JoinedLibrary::PathsByRoot> paths;
    bool canceled = false;
    // Carries the error from the worker to the main queue, where reportJoin rethrows it to reach
    // its message. It stays empty after a cancel, which is flagged separately and not reported as
    // an error.
    std::exception_ptr failure;
};

// Tells the user how a join ended. A cancel or a failed export returns early; otherwise files
// exist, and they are shown in the file viewer whether or not the library could record them. It
// changes the model, so it runs on the main queue.
void reportJoin(AppModel& model, const JoinOutcome& outcome) {
    if (outcome.canceled) {
        model.setStatusMessage(std::string(AppModel::joinCanceledSentence));
        return;
    }
    if (outcome.failure) {
        try {
            std::rethrow_exception(outcome.failure);
        } catch (const std::exception& error) {
            model.show(error, std::string(AppModel::joinFailedSentence));
        }
        return;
    }
    if (outcome.paths) {
        model.bumpJoinedLinksRevision();
        // Every joined file in the library is marked, whichever join made it.
        const auto ids = JoinedLibrary::joinedIDs(model.libraryRecords(), *outcome.paths);
        for (const auto id : ids) model.mutate(id, [](SampleRecord& record) { record.isJoined = true; });
        // One edit covers the whole set, so the list is reconsidered once rather than per sample.
        // The named fields let apply decide whether the view has to be rebuilt.
        if (!ids.empty()) model.apply(LibraryEdit("", ids, LibraryField::joined | LibraryField::descriptor));
        model.setStatusMessage("Saved " +
                               Plural::count(std::int64_t(outcome.outputs.size()), "%lld joined file",
                                             "%lld joined files") +
                               ".");
    } else {
        model.setErrorMessage(std::string(AppModel::joinLinksFailedSentence));
        model.setErrorDetail(std::nullopt);
    }
    std::vector<std::filesystem::path> files;
    for (const auto& output : outcome.outputs) files.push_back(output.url);
    model.platform().showInFileViewer(files);
}

}  // namespace

JoinState& AppModel::joinState() { return *services_->join; }

// In map mode a selection made on the map wins over the general action targets. An empty map
// selection falls through to them, as do the other view modes.
std::vector<std::int64_t> AppModel::joinActionTargets() const {
    const auto& selection = *selectionState_;
    if (library_->viewMode() == ViewMode::map && !selection.mapSelectionIDs().empty())
        return selection.mapSelectionIDs();
    return selection.actionTargets();
}

void AppModel::openJoin(const std::vector<std::int64_t>& ids) {
    const std::vector<const SampleRecord*> records = recordsListedFirst(ids);
    // Counts the records found, not the ids passed in. With fewer than two there is nothing to
    // join, and the sheet does not open.
    if (records.size() < 2) return;

    std::vector<JoinSource> sources;
    for (const SampleRecord* record : records) {
        // A trim that keeps too little of the file joins the whole file.
        auto trim = editorState_->trim(record->id);
        if (trim) trim = trim->clamped(record->duration);
        sources.emplace_back(record->url(), trim, record->name, record->id);
    }
    joinState().modifyFlow(
        [&](JoinFlow& flow) { return flow.open(std::move(sources), std::string(JoinNaming::defaultName)); });
}

bool AppModel::showJoin() const { return services_->join->flow().isSheetOpen(); }

void AppModel::setShowJoin(bool show) {
    // This setter can only close the sheet; opening needs sources and goes through openJoin. A
    // request to close a sheet that is already closed is ignored.
    if (show || !showJoin()) return;
    joinState().modifyFlow([](JoinFlow& flow) { flow.dismissSheet(); });
}

void AppModel::joinSheetDismissed() {
    // The flow decides whether this closing leads on to the folder panel. On false nothing more
    // happens.
    if (!joinState().modifyFlow([](JoinFlow& flow) { return flow.sheetClosed(); })) return;
    // The panel opens on the next turn, once the sheet's dismissal is done.
    std::weak_ptr<AppModel> owner = weak_from_this();
    // Both closures hold the model weakly, since it may go away before the next turn or while the
    // panel is open.
    queue_.post([owner] {
        const auto model = owner.lock();
        if (!model) return;
        const FolderPanel panel{std::string(joinFolderPrompt), std::string(joinFolderMessage), std::nullopt, true};
        model->services().joinFolderPanel = panel;
        model->platform().chooseFolder(panel, [owner](std::optional<std::filesystem::path> folder) {
            const auto model = owner.lock();
            if (!model) return;
            // Cleared before the answer is looked at, so the noted panel goes away for a chosen
            // folder and for a cancel alike.
            model->services().joinFolderPanel.reset();
            if (folder) {
                auto start = model->joinState().modifyFlow([](JoinFlow& flow) { return flow.folderChosen(); });
                // The flow may return no start even though a folder was picked, in which case no
                // export begins.
                if (start) model->startJoining(std::move(*start), std::move(*folder));
                return;
            }
            // The sheet comes back as it was.
            model->joinState().modifyFlow([](JoinFlow& flow) { return flow.folderCanceled(); });
        });
    });
}

// Runs the export on a worker and brings the outcome back to the main queue. What the worker needs
// is copied or moved into it beforehand, so it does not touch the model, which is locked again
// only in the posted closure.
void AppModel::startJoining(JoinFlow::Start start, std::filesystem::path folder) {
    JoinState& join = joinState();
    const auto cancel = CancelToken::make();
    // Stored so that a running export can be canceled from outside. The worker has its own copy of
    // the handle, so the reset at the end does not take the token from under it.
    join.cancelToken = cancel;
    LibraryStore* store = services_->store.get();
    const JoinState::Exporter exporter = join.exporter;
    // Read here because start is moved into the worker below.
    const std::int64_t generation = start.generation;
    std::weak_ptr<AppModel> owner = weak_from_this();
    MainQueue& queue = queue_;
    join.task = TaskHandle::run([=, &queue, start = std::move(start), folder = std::move(folder)](const TaskHandle&) {
        JoinOutcome outcome;
        try {
            outcome.outputs = exporter(start.sources, start.plan, start.name, folder, cancel.get());
            if (store) {
                // Without the links the files still stand; the user is told so.
                try {
                    store->joins().recordJoinedOutputs(outcome.outputs, start.sources);
                    outcome.paths = store->joinedFiles().joinedRelativePathsByRoot();
                } catch (const std::exception&) {
                }
            }
        } catch (const CancellationError&) {
            outcome.canceled = true;
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        queue.post([owner, generation, outcome = std::move(outcome)] {
            const auto model = owner.lock();
            if (!model) return;
            // Reported before the generation is checked, so the user hears of an outcome even if
            // another join has begun. Only the clean-up depends on the check: if generation 4
            // reports while 5 is running, the task and token of 5 stay in place.
            reportJoin(*model, outcome);
            JoinState& join = model->joinState();
            const auto* running = std::get_if<JoinFlow::Running>(&join.flow().phase());
            if (!running || running->generation != generation) return;
            join.modifyFlow([&](JoinFlow& flow) { flow.finish(generation); });
            join.task.reset();
            join.cancelToken.reset();
        });
    });
}

}  // namespace velk
