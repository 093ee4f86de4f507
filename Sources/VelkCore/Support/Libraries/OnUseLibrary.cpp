/*
 * Wraps dlopen and dlsym so that a missing library or function becomes a sentence in the Opening's
 * problem rather than a failed start. The handle that open stores is the one find searches.
 */
#include "VelkCore/Support/Libraries/OnUseLibrary.hpp"

#include <dlfcn.h>

#include "VelkCore/Support/Logging/Log.hpp"

namespace velk::onUse {

Opening open(const char* soname, const char* what) {
    Opening library{soname, what, ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL), {}};
    if (!library.handle) {
        // dlerror clears its message once read, so the one result is kept and used twice.
        const char* why = ::dlerror();
        library.problem = std::string(what) + " " + soname + " could not be opened (" +
                          (why ? why : "no reason given") + "). Install it to use this.";
    }
    return library;
}

void* find(Opening& library, const char* symbol) {
    void* found = ::dlsym(library.handle, symbol);
    if (!found && library.problem.empty())
        library.problem = std::string(library.what) + " " + library.soname + " has no " + symbol +
                          ": it is older than this program needs.";
    return found;
}

void logProblem(const std::string& problem) { Log::errors().notice(problem); }

}  // namespace velk::onUse
