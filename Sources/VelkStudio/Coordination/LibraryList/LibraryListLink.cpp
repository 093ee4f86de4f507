// The application model as the library list sees it.

#include "VelkStudio/Coordination/LibraryList/LibraryListCoordinator.hpp"

#include <memory>
#include <unordered_set>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoins.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Composition/Library/KeyRegistry.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/PoolOutline/PoolOutlineCoordinator.hpp"
#include "VelkStudio/Coordination/SampleMenu/SampleMenuCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"

namespace velk {

namespace {

// Connects the sample list to the application by looking up the responsible area of AppModel for
// each request. Reads flow one way: inputs gathers the revisions, selection, pool and sort that an
// update compares, while visibleList and library supply the rows. User actions flow the other way,
// to focus, playback, menus, the pool outline or the library's sort order. Apart from the model
// reference, its only state is the joined parts reader, made on demand and closed on destruction.
class AppListModel final : public ListModel {
public:
    explicit AppListModel(AppModel& model) : model_(model) {}
    ~AppListModel() override {
        // A background job may still share the reader, whose read function holds a plain pointer
        // to the store. Closing waits for a read under way and makes later ones answer none, so
        // this has to happen before the store is destroyed.
        if (reader_) reader_->close();
    }

    ListInputs inputs() const override {
        ListInputs inputs;
        const LibraryDataCoordinator& data = this->data();
        inputs.listViewRevision = data.listViewRevision();
        inputs.recordChangeRevision = data.recordChangeRevision();
        inputs.joinedLinksRevision = data.joinedLinksRevision();
        inputs.selection = area<SelectionState>(model_).selectedIDs();
        const auto& tracks = area<DrumState>(model_).pattern().tracks;
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            // emplace keeps the first entry for a key, so a sample on several tracks shows its
            // lowest number: tracks holding samples 7, 9, 7 give 7 → 1 and 9 → 2.
            inputs.drumTracks.emplace(tracks[i].sampleID, static_cast<int>(i) + 1);
        }
        inputs.segmentMatches = area<SearchCoordinator>(model_).segmentMatches();
        inputs.pool = area<PoolOutlineCoordinator>(model_).poolLayout();
        inputs.sort = data.listView().sort;
        inputs.shuffleSeed = data.listView().shuffleSeed;
        return inputs;
    }
    SampleRowList visibleList() const override {
        const LibraryDataCoordinator& data = this->data();
        // Rows and table are taken in the same call, so the ids are looked up in the table that
        // belongs to them.
        return SampleRowList(data.visibleRows(), data.sampleByID());
    }
    SampleTable library() const override { return data().sampleByID(); }
    std::unordered_set<std::int64_t> unavailableRootIDs() const override {
        const auto& unavailable = data().unavailableRootIDs();
        return {unavailable.begin(), unavailable.end()};
    }
    std::set<std::int64_t> takeRecordChanges() override {
        std::set<std::int64_t> changed;
        // The swap empties the cache's set while handing it over. A second call returns nothing
        // until more records change, so a caller that drops the result loses those changes.
        changed.swap(area<LibraryCache>(model_).recordChanges);
        return changed;
    }
    SelectionState& selection() override { return area<SelectionState>(model_); }
    void select(std::optional<std::int64_t> id, bool play, bool keepSweep, bool keepSelection) override {
        // Goes through the focus area instead of writing to SelectionState directly, since playing
        // and the sweep are decided along with the selection.
        area<FocusCoordinator>(model_).select(id, play, keepSweep, keepSelection);
    }
    PoolPlacement poolPlacement(const std::string& drive) const override {
        const std::optional<DeviceDrive> connected = area<DevicesState>(model_).drive(drive);
        // The fallback takes the first built-in profile by index and so needs that list to be
        // non-empty.
        return poolPlacementOf(connected ? connected->device : DeviceProfile::builtIn()[0]);
    }
    void placeStartMarker(double seconds) override { area<PlaybackCoordinator>(model_).placeStartMarker(seconds); }
    void registerGrabs(const std::vector<std::int64_t>& ids) override {
        area<PlaybackCoordinator>(model_).registerGrabs(ids);
    }
    KeyContext keyContext() const override { return area<SidebarCoordinator>(model_).sampleKeyContext(); }
    std::size_t cueCount() const override { return area<EditorState>(model_).cues().size(); }
    void performKey(const KeyRoute& route) override { KeyRegistry::perform(model_, route, nullptr); }
    std::vector<SampleMenuEntry> sampleMenu(const std::vector<std::int64_t>& ids) override {
        return area<SampleMenuCoordinator>(model_).entries(ids);
    }
    std::optional<SampleMenuEntry> removeFromLibraryEntry(const std::vector<std::int64_t>& ids) override {
        return area<SampleMenuCoordinator>(model_).removeFromLibraryEntry(ids);
    }
    std::vector<SampleMenuEntry> poolFolderMenu(const PoolLayout& pool, const std::vector<std::string>& path) override {
        // Drive, path and set together name the folder; togglePoolFolder passes the same three, so
        // the menu and the disclosure address the same one.
        return area<PoolOutlineCoordinator>(model_).poolFolderMenu(pool.drive, path, pool.set);
    }
    void togglePoolFolder(const PoolLayout& pool, const std::vector<std::string>& path) override {
        area<PoolOutlineCoordinator>(model_).togglePoolFolder(pool.drive, path, pool.set);
    }
    void setSort(const LibrarySortChoice& sort) override {
        SortDescriptor descriptor;
        // The column travels as its text name, and the one-element list makes it the whole sort
        // order. The list itself is not touched here: the new sort comes back through inputs.
        descriptor.key = std::string(toString(sort.column));
        descriptor.ascending = sort.ascending;
        data().setSortOrder({descriptor});
    }
    std::shared_ptr<JoinedPartsReader> joinedPartsReader() override {
        if (!reader_) {
            LibraryStore* store = area<AppServices>(model_).store.get();
            // The null result is not remembered, so a later call tries again once a store is open.
            if (!store) return nullptr;
            // Made once and then shared by every caller, which lets the destructor stop all reads
            // with one close. The lambda captures the store pointer without owning it.
            reader_ = std::make_shared<JoinedPartsReader>(
                [store](const std::filesystem::path& url) { return store->joins().joinedParts(url); });
        }
        return reader_;
    }

private:
    // Const, yet it returns a mutable reference, so the const readers and setSort can share it.
    LibraryDataCoordinator& data() const { return area<LibraryDataCoordinator>(model_); }

    // Not owned; the model has to outlive this object, whose calls all go through it.
    AppModel& model_;
    // Empty until parts are first asked for with a store open.
    std::shared_ptr<JoinedPartsReader> reader_;
};

}  // namespace

std::unique_ptr<ListModel> ListModel::of(AppModel& model) {
    // The caller owns the result but not the model behind it.
    return std::make_unique<AppListModel>(model);
}

}  // namespace velk
