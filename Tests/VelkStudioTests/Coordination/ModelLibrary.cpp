#include "ModelLibrary.hpp"

#include "VelkStudio/Coordination/Core/Area.hpp"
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
    area<LibraryOpeningCoordinator>(*make(std::move(processArguments))).bootstrap();
    if (!pumpUntil(queue, [&] { return HeadlessModel::hasOpened(*model); }))
        throw std::runtime_error("the library did not open");
    // The library is shown while its file is checked; the test's edits come
    // from the window's thread, which is refused until the check reports.
    if (!pumpUntil(queue, [&] { return HeadlessModel::isWritable(*model); }))
        throw std::runtime_error("the library file's check did not report");
    settle();
    return *model;
}

void ModelLibrary::settle() {
    // The library file's check is background work too: what waits for it
    // (the first pass, the drives) begins when it reports.
    if (!pumpUntil(queue, [&] {
            return !hasRunningJobs(*model) && queue.runPending() == 0 &&
                   (!HeadlessModel::hasOpened(*model) || HeadlessModel::isWritable(*model));
        }))
        throw std::runtime_error("the model's background work did not end");
}

std::int64_t ModelLibrary::idOf(const std::string& name) const {
    for (const SampleRecord& record : area<LibraryDataCoordinator>(*model).sampleByID().records())
        if (record.name == name) return record.id;
    throw std::runtime_error("no sample " + name);
}

std::vector<std::string> ModelLibrary::listedNames() const {
    std::vector<std::string> names;
    for (const std::int32_t row : area<LibraryDataCoordinator>(*model).visibleRows())
        names.push_back(area<LibraryDataCoordinator>(*model).recordAt(row).name);
    return names;
}

int ModelLibrary::placeholderCount(const std::string& call) const {
    int count = 0;
    for (const auto& made : area<PendingAreasCoordinator>(*model).placeholderCalls()) count += made == call;
    return count;
}

void TwoSampleModelTest::openTwoSamples(double duration, std::optional<double> rate) {
    library.open();
    // The first snapshot may land a little after the opening ends.
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return area<LibraryDataCoordinator>(model()).sampleByID().count() == 2; }));
    a = library.idOf("a");
    b = library.idOf("b");
    for (const std::int64_t id : {a, b})
        area<LibraryDataCoordinator>(model()).mutate(id, [&](SampleRecord& record) {
            record.duration = duration;
            if (rate) record.sampleRate = *rate;
        });
}

std::vector<std::string> undoStepNames(AppModel& model) {
    std::vector<std::string> names;
    for (const auto& step : area<UndoCoordinator>(model).undoList().undoable()) names.push_back(step.name);
    return names;
}

}  // namespace velk::test
