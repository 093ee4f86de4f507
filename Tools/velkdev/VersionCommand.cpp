/*
 * Prints the TESSMERE_VERSION text and, under "kernels", the integer returned by the C function
 * csimd_version.
 */
#include <nlohmann/json.hpp>

#include "Command.hpp"

extern "C" int csimd_version(void);

namespace {
VELKDEV_COMMAND("version", "", "print the build's version numbers", [](const velkdev::Args&) {
    return velkdev::single([] {
        return velkdev::Json{{"version", TESSMERE_VERSION}, {"kernels", csimd_version()}};
    });
});
}  // namespace
