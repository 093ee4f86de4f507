/*
 * Forwards each call to AppModel's own member, so the full definition is included here, while the
 * header needs no more than a forward declaration.
 */
#include "ModelRoot.hpp"

#include <utility>

#include "VelkStudio/Coordination/AppModel.hpp"

namespace velk::test {

std::shared_ptr<AppModel> makeModel(MainQueue& queue, const ModelParts& parts) {
    return AppModel::make(queue, parts);
}

AppEnvironment environmentOf(AppModel& model) { return model.environment(); }

int updateCheckStarts(const AppModel& model) { return model.updateCheckStarts(); }

int crashReportStarts(const AppModel& model) { return model.crashReportStarts(); }

}  // namespace velk::test
