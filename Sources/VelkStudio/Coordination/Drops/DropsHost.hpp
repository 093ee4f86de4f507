#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class AppModel;

// What drops on the window need of the application model. The model implements it; tests may give a double.
class DropsHost : public ModelHost {
public:
    // The library's samples among the files join the collection.
    virtual void dropOnCollection(std::int64_t collectionID, const std::vector<std::filesystem::path>& files) = 0;
};

// The application model's side (DropsLink.cpp).
std::unique_ptr<DropsHost> makeDropsHost(AppModel& model);

}  // namespace velk
