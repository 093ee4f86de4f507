/*
 * Computes a fingerprint for each input path and returns it with the path as one JSON object.
 */
#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"

namespace {
VELKDEV_COMMAND("fingerprint", "FILE...", "print the content fingerprint of each file (null when it has none)",
                [](const velkdev::Args& args) {
                    return velkdev::forEachInput(args, [](const std::string& path) {
                        // Having no fingerprint is a normal result here, so it becomes a JSON null
                        // and not an error.
                        auto value = velk::FileFingerprint::compute(path);
                        return velkdev::Json{{"path", path},
                                             {"fingerprint", value ? velkdev::Json(*value) : velkdev::Json(nullptr)}};
                    });
                });
}  // namespace
