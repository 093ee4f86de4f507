#pragma once

// The few calls the tests make on the model's root itself, defined in one
// file, so a test includes only the areas it uses and `class AppModel;`.

#include <memory>

#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class AppModel;
class MainQueue;
struct AppEnvironment;

}  // namespace velk

namespace velk::test {

// What a test gives the model it makes; each part left empty takes the
// model's own default.
using ModelParts = AppModelOptions;

std::shared_ptr<AppModel> makeModel(MainQueue& queue, const ModelParts& parts);

// The model and its state objects, as the windows get them.
AppEnvironment environmentOf(AppModel& model);

// How often the model started the update check and the crash-report service.
int updateCheckStarts(const AppModel& model);
int crashReportStarts(const AppModel& model);

}  // namespace velk::test
