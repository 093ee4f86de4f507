#pragma once

#include <cstdint>
#include <string>

#include "VelkCore/Support/Error.hpp"

namespace velk {

// What went wrong sending to a sampler's drive, editing its card or setting
// it up. `what()` is the whole user sentence; two errors are equal when their
// case and payload are.
class DeviceExportError : public Error {
public:
    enum class Case { invalid, bankExists, tooManySets, folderFull, notEnoughSpace, exists, missing, failed };

    // A refused request, before anything was written.
    static DeviceExportError invalid(std::string sentence);
    static DeviceExportError bankExists(std::string what);
    static DeviceExportError tooManySets(std::int64_t max);
    static DeviceExportError folderFull(std::string folder, std::int64_t max);
    static DeviceExportError notEnoughSpace(std::int64_t needed, std::int64_t available);
    static DeviceExportError exists(std::string what);
    static DeviceExportError missing(std::string what);
    // Something went wrong while writing.
    static DeviceExportError failed(std::string sentence);

    Case which() const { return which_; }
    // The sentence, the thing named or the folder; empty for the counts only.
    const std::string& text() const { return text_; }
    std::int64_t max() const { return first_; }
    std::int64_t needed() const { return first_; }
    std::int64_t available() const { return second_; }

    bool operator==(const DeviceExportError& other) const {
        return which_ == other.which_ && text_ == other.text_ && first_ == other.first_ && second_ == other.second_;
    }

private:
    DeviceExportError(Case which, std::string text, std::int64_t first, std::int64_t second);

    Case which_;
    std::string text_;
    std::int64_t first_ = 0;
    std::int64_t second_ = 0;
};

}  // namespace velk
