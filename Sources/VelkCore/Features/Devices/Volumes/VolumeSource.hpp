#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velk {

// What the system says of one mounted volume, each fact possibly unknown.
struct VolumeFacts {
    std::filesystem::path mountPath;
    std::optional<std::string> name;
    std::optional<std::string> formatDescription;
    std::optional<bool> isInternal;
    std::optional<bool> isRemovable;
    std::optional<bool> isEjectable;
    std::optional<bool> isLocal;
    std::optional<std::int64_t> capacity;
    std::optional<std::int64_t> available;
    std::optional<std::string> uuid;
    // The three texts the SD-card test reads.
    std::optional<std::string> deviceProtocol;
    std::optional<std::string> model;
    std::optional<std::string> mediaName;

    bool operator==(const VolumeFacts&) const = default;
};

// The mounted volumes, hidden ones left out, in the system's order.
class VolumeSource {
public:
    virtual ~VolumeSource() = default;
    virtual std::vector<VolumeFacts> volumes() = 0;
    // The folders removable media are mounted in; only volumes below them count.
    virtual std::vector<std::filesystem::path> mediaRoots() const = 0;
};

}  // namespace velk
