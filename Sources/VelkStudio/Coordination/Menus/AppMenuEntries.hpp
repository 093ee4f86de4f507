#pragma once

namespace velk {

// What the application's own items (Help, updates, the welcome) read.
struct AppMenuFacts {
    bool releaseBuild = false;
    bool updateIdle = true;
    bool welcomeClosed = true;  // the welcome sheet is neither up nor closing
};

}  // namespace velk
