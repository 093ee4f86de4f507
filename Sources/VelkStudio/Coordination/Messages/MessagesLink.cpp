// The application model as the host of the status line and the error road.

#include "VelkCore/Features/App/Diagnostics/DiagnosticsReport.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryColumns.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesHost.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"

namespace velk {

class MessagesLink final : public MessagesHost {
public:
    explicit MessagesLink(AppModel& model) : model_(model) {}

    std::weak_ptr<void> lifetime() override { return model_.weak_from_this(); }
    MainQueue& queue() override { return model_.queue(); }
    AppPlatform& platform() override { return model_.platform(); }
    void holdStoreTask(TaskHandle task) override { model_.holdStoreTask(std::move(task)); }

    LibrarySummary librarySummary() const override {
        const LibraryDataCoordinator& data = area<LibraryDataCoordinator>(model_);
        LibrarySummary library;
        library.files = model_.cache().filterColumns.libraryCount();
        library.folders = static_cast<std::int64_t>(data.roots().size());
        library.unreadable = data.failedCount();
        for (const auto& record : data.libraryRecords())
            if (record.isFieldRecording()) ++library.fieldRecordings;
        return library;
    }

    std::optional<std::string> embeddingVersion() const override {
        if (const auto provider = model_.modelState().embedder()) return provider->version();
        if (model_.services().store) return model_.services().store->meta("model_version");
        return std::nullopt;
    }

private:
    AppModel& model_;
};

// Before the areas that may show an error while they are made or go, and gone
// after them: every other area's error road ends here. The areas ranked below
// it (the library's data and opening, the sidebar, drums, inspector, toolbar,
// window, playback, the editor and the drops) tell nothing while made or going
// and reach it only when used.
VELK_MADE_AREA(MessagesCoordinator, 0, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<MessagesCoordinator>(std::make_unique<MessagesLink>(model));
})

}  // namespace velk
