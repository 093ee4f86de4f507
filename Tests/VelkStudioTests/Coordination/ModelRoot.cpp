#include "ModelRoot.hpp"

#include "VelkStudio/Coordination/AppModel.hpp"

namespace velk::test {

std::shared_ptr<AppModel> makeModel(MainQueue& queue, const ModelParts& parts) {
    AppModel::Options options;
    options.dataFolder = parts.dataFolder;
    options.platform = parts.platform;
    options.preferences = parts.preferences;
    options.player = parts.player;
    options.effects = parts.effects;
    options.drumMachine = parts.drumMachine;
    options.arguments = parts.arguments;
    options.indexingWork = parts.indexingWork;
    options.now = parts.now;
    return AppModel::make(queue, std::move(options));
}

bool hasRunningJobs(const AppModel& model) { return model.hasRunningJobs(); }

AppEnvironment environmentOf(AppModel& model) { return model.environment(); }

int updateCheckStarts(const AppModel& model) { return model.updateCheckStarts(); }

int crashReportStarts(const AppModel& model) { return model.crashReportStarts(); }

}  // namespace velk::test
