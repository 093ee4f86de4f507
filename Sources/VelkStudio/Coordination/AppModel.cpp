#include "VelkStudio/Coordination/AppModel.hpp"

#include <cstdlib>
#include <exception>

#include "VelkCore/Features/Library/Library/Filtering/LibraryOrder.hpp"
#include "VelkCore/Features/Search/Recording/AudioInput.hpp"
#include "VelkCore/Features/Library/Library/Table/SampleTable.hpp"
#include "VelkCore/State/Library/LibrarySnapshot.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Files/LibraryLocation.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkStudio/Coordination/Core/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"

namespace velk {

bool EffectsWorkbench::isSnapshotOrPerfRun() {
    return std::getenv("TESSMERE_SNAPSHOT") || std::getenv("TESSMERE_PERF") || std::getenv("TESSMERE_PERF_CHROME");
}

std::shared_ptr<AppModel> AppModel::make(MainQueue& queue, Options options) {
    return std::shared_ptr<AppModel>(new AppModel(queue, std::move(options)));
}

AppModel::AppModel(MainQueue& queue, Options options)
    : queue_(queue),
      dataFolder_(options.dataFolder.value_or(std::filesystem::path())),
      services_(std::make_unique<AppServices>(queue)),
      cache_(std::make_unique<LibraryCache>()),
      library_(std::make_unique<LibraryState>()),
      effects_(options.effects ? std::move(options.effects) : std::make_shared<RecordingEffectsWorkbench>()),
      platform_(options.platform ? std::move(options.platform) : std::make_shared<RecordingAppPlatform>()),
      preferences_(options.preferences ? std::move(options.preferences) : std::make_shared<InMemoryPreferences>()),
      player_(options.player ? std::move(options.player) : std::make_shared<RecordingSamplePlayer>()),
      drumMachine_(std::move(options.drumMachine)) {
    // The stored settings are read in this order; no side effect runs while
    // the model is made.
    exportManualLabelsOnly_.set(preferences_->boolValue(exportManualOnlyKey).value_or(false));
    contributionEnabled_.set(preferences_->boolValue(contributionKey).value_or(false));
    volume_.set(savedVolume(*preferences_));

    player_->setVolume(volume_.untracked());
    library_->onInputsChanged([this] { inputsChanged(); });
    library_->onViewModeChanged([this](ViewMode from, ViewMode to) { viewModeSwitch(from, to); });
}

AppModel::~AppModel() = default;

void AppModel::bootstrap() {
    const auto claim = phase_.beginOpening();
    if (!claim) return;
    services_->openClaim = claim;
    ++libraryOpens_;
    // One build at a time; start-up holds the open claim, so this one runs.
    (void)cache_->snapshotRequests.request();
    const LibrarySortChoice sort = library_->inputs().sort;
    const auto folder = dataFolder_;
    struct Opened {
        std::unique_ptr<LibraryStore> store;
        std::shared_ptr<const LibrarySnapshot> snapshot;
        std::string problem;
    };
    std::weak_ptr<AppModel> owner = weak_from_this();
    MainQueue& queue = queue_;
    // Opening may migrate the database and reads every row: never on the
    // main thread.
    cache_->snapshotTask = TaskHandle::run([owner, &queue, claim, sort, folder](const TaskHandle&) {
        auto opened = std::make_shared<Opened>();
        try {
            const auto file = folder.empty() ? LibraryLocation::databaseURL() : folder / "library.sqlite";
            opened->store = std::make_unique<LibraryStore>(file);
            const auto roots = opened->store->roots();
            opened->snapshot = std::make_shared<const LibrarySnapshot>(
                LibrarySnapshot::build(*opened->store, roots, false, sort, 0));
        } catch (const std::exception& error) {
            opened->problem = error.what();
        }
        queue.post([owner, opened, claim] {
            const auto model = owner.lock();
            if (!model) return;
            model->cache_->snapshotRequests.finish();
            if (!opened->store || !opened->snapshot) {
                model->phase_.failed();
                model->openFailed.emit(opened->problem);
                return;
            }
            if (!model->phase_.opened(*claim)) return;
            model->services_->store = std::move(opened->store);
            model->services_->openClaim.reset();
            model->snapshot_ = opened->snapshot;
            model->order_ = model->snapshot_->order;
            ++model->cache_->dataVersion;
            model->publish();
        });
    });
}

void AppModel::mainWindowReady() {
    if (!services_->store) bootstrap();
    // Update checks and crash reports are started once per run.
    if (updateCheckStarts_ == 0) ++updateCheckStarts_;
    if (crashReportStarts_ == 0) ++crashReportStarts_;
    if (!EffectsWorkbench::isSnapshotOrPerfRun()) effects_->readCatalog(true);
}

void AppModel::inputsChanged() {
    if (!snapshot_) return;
    const auto& sort = library_->inputs().sort;
    order_ = LibraryOrder::make(snapshot_->table, snapshot_->columns, sort);
    ++cache_->orderRevision;
    publish();
}

void AppModel::publish() {
    const auto& snapshot = *snapshot_;
    // The order the list keeps is part of what a built list is reused for.
    LibraryInputs inputs = library_->inputs();
    inputs.orderRevision = cache_->orderRevision;
    const auto& view = cache_->libraryViewMemo.view(cache_->dataVersion, inputs, [&] {
        return LibraryView::build(inputs, snapshot.columns, snapshot.table, snapshot.libraryRows, snapshot.counts,
                                  nullptr, &order_);
    });
    setVisibleRows(view.rows);
    listChanged.emit();
}

const SampleRecord& AppModel::recordAt(std::int32_t row) const {
    return *snapshot_->table.recordAt(row);
}

std::string AppModel::statusLine() const {
    const std::int64_t total = snapshot_ ? snapshot_->columns.libraryCount() : 0;
    return SampleCount::summary(static_cast<std::int64_t>(visibleRows_.untracked().size()), total);
}

}  // namespace velk
