#include "ModelLibrary.hpp"

#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"

namespace velk::test {

std::shared_ptr<AppModel> ModelLibrary::make(std::vector<std::string> processArguments) {
    arguments = std::move(processArguments);
    model = makeModel(queue);
    return model;
}

AppModel& ModelLibrary::open(std::vector<std::string> processArguments) {
    make(std::move(processArguments))->opening().bootstrap();
    if (!pumpUntil(queue, [&] { return HeadlessModel::hasOpened(*model); }))
        throw std::runtime_error("the library did not open");
    settle();
    return *model;
}

void ModelLibrary::settle() {
    if (!pumpUntil(queue, [&] { return !model->hasRunningJobs() && queue.runPending() == 0; }))
        throw std::runtime_error("the model's background work did not end");
}

std::int64_t ModelLibrary::idOf(const std::string& name) const {
    for (const SampleRecord& record : model->libraryData().sampleByID().records())
        if (record.name == name) return record.id;
    throw std::runtime_error("no sample " + name);
}

std::vector<std::string> ModelLibrary::listedNames() const {
    std::vector<std::string> names;
    for (const std::int32_t row : model->libraryData().visibleRows())
        names.push_back(model->libraryData().recordAt(row).name);
    return names;
}

int ModelLibrary::placeholderCount(const std::string& call) const {
    int count = 0;
    for (const auto& made : model->pendingAreas().placeholderCalls()) count += made == call;
    return count;
}

void TwoSampleModelTest::openTwoSamples(double duration, std::optional<double> rate) {
    library.open();
    // The first snapshot may land a little after the opening ends.
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return model().libraryData().sampleByID().count() == 2; }));
    a = library.idOf("a");
    b = library.idOf("b");
    for (const std::int64_t id : {a, b})
        model().libraryData().mutate(id, [&](SampleRecord& record) {
            record.duration = duration;
            if (rate) record.sampleRate = *rate;
        });
}

std::vector<std::string> undoStepNames(AppModel& model) {
    std::vector<std::string> names;
    for (const auto& step : model.undo().undoList().undoable()) names.push_back(step.name);
    return names;
}

}  // namespace velk::test
