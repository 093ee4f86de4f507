/*
 * Prints one JSON object per path argument, pairing the path with the fingerprint computed for it.
 */
#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelFingerprint.hpp"

namespace {
VELKDEV_COMMAND("model-fingerprint", "PATH...",
                "print the fingerprint of each model folder or file (null when nothing is there)",
                [](const velkdev::Args& args) {
                    return velkdev::forEachInput(args, [](const std::string& path) {
                        // The result may be empty, and it is turned into an explicit JSON null so
                        // that the path still gets its object with both keys.
                        auto value = velk::ModelFingerprint::of(path);
                        return velkdev::Json{{"path", path},
                                             {"fingerprint", value ? velkdev::Json(*value) : velkdev::Json(nullptr)}};
                    });
                });
}  // namespace
