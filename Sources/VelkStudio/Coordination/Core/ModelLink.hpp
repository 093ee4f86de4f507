#pragma once

// Included only by the model's own adaptor sources: it reaches the model's
// private members.

#include <memory>
#include <string>
#include <utility>

#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {

// The model's side of one or more area host interfaces, each deriving from
// ModelHost: the shared members are answered here once; an area's adaptor
// derives from ModelLink<ItsHost...> and adds only its own.
template <class... Hosts>
class ModelLink : public Hosts... {
public:
    explicit ModelLink(AppModel& model) : model_(model) {}

    std::weak_ptr<void> lifetime() override { return model_.weak_from_this(); }
    MainQueue& queue() override { return model_.queue(); }
    AppPlatform& platform() override { return model_.platform(); }
    Preferences& preferences() override { return model_.preferences(); }
    LibraryStore* store() override { return model_.services().store.get(); }
    LibraryState& library() override { return model_.library(); }
    SelectionState& selectionState() override { return model_.selectionState(); }
    const SampleTable& samples() const override { return area<LibraryDataCoordinator>(model_).sampleByID(); }
    std::optional<std::int64_t> selectedID() const override { return model_.selectionState().selectedID(); }
    void holdStoreTask(TaskHandle task) override { model_.holdStoreTask(std::move(task)); }
    void record(UndoStep step) override { area<UndoCoordinator>(model_).record(std::move(step)); }
    void show(const std::exception& error, const std::string& sentence) override {
        area<MessagesCoordinator>(model_).show(error, sentence);
    }
    void showFailure(const std::string& sentence) override { area<MessagesCoordinator>(model_).showFailure(sentence); }
    void setStatusMessage(std::string text) override {
        area<MessagesCoordinator>(model_).setStatusMessage(std::move(text));
    }

protected:
    AppModel& model_;
};

}  // namespace velk
