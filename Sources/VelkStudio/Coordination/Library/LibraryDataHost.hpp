#pragma once

#include <memory>

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class AppModel;
struct LibraryEdit;

// What the library's data needs of the rest of the application model.
class LibraryDataHost : public ModelHost {
public:
    // Folder watching follows the added folders' paths.
    virtual void restartWatcher() = 0;
    // What an in-memory record edit forces on the lists, counts and order.
    virtual void apply(const LibraryEdit& edit) = 0;
    // Changed categories may make recordings field recordings, or not.
    virtual void checkFieldRecordings() = 0;
};

// The application model's side (LibraryDataLink.cpp).
std::unique_ptr<LibraryDataHost> makeLibraryDataHost(AppModel& model);

}  // namespace velk
