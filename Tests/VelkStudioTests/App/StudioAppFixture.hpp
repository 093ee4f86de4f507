#pragma once

// The application made over the parts a test gives, so a window test fills
// none of the root's options itself.

#include <memory>

#include "../Coordination/ModelRoot.hpp"

namespace velk {
class StudioApp;
}

namespace velk::test {

std::unique_ptr<StudioApp> makeStudioApp(const ModelParts& parts);

}  // namespace velk::test
