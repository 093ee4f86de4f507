#include "StudioAppFixture.hpp"

#include <utility>

#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"

namespace velk::test {

std::unique_ptr<StudioApp> makeStudioApp(const ModelParts& parts) {
    AppModel::Options options;
    parts.fill(options);
    return std::make_unique<StudioApp>(std::move(options));
}

}  // namespace velk::test
