#pragma once

#include <string>

#include "VelkCore/Support/Error.hpp"

namespace velk {

// A custom profile's JSON could not be read. `what()` is the sentence shown
// for the file; `path` is where in the document it went wrong
// ("banks.slotsPerBank", "recognition.markers[2]"), empty for invalidJSON.
class DeviceProfileError : public Error {
public:
    enum class Case { invalidJSON, missingField, wrongType };

    DeviceProfileError(Case which, std::string path);
    Case which() const { return which_; }
    const std::string& path() const { return path_; }

private:
    Case which_;
    std::string path_;
};

}  // namespace velk
