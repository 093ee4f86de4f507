/*
 * Builds the application for its caller, who needs StudioApp.hpp too to destroy it.
 */
#include "StudioAppFixture.hpp"

#include "VelkStudio/App/StudioApp.hpp"

namespace velk::test {

std::unique_ptr<StudioApp> makeStudioApp(const ModelParts& parts) {
    return std::make_unique<StudioApp>(parts);
}

}  // namespace velk::test
