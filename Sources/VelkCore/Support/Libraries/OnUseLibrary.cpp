#include "VelkCore/Support/Libraries/OnUseLibrary.hpp"

#include <dlfcn.h>

namespace velk::onUse {

Opening open(const char* soname, const char* what) {
    Opening library;
    library.handle = ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (!library.handle) {
        const char* why = ::dlerror();
        library.problem = std::string(what) + " " + soname + " could not be opened (" +
                          (why ? why : "no reason given") + "). Install it to use this.";
    }
    return library;
}

void* find(Opening& library, const char* symbol, const char* soname, const char* what) {
    void* found = ::dlsym(library.handle, symbol);
    if (!found && library.problem.empty())
        library.problem = std::string(what) + " " + soname + " has no " + symbol + ": it is older than this program needs.";
    return found;
}

}  // namespace velk::onUse
