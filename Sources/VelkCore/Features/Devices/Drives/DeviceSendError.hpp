#pragma once

#include <cstdint>
#include <string>

#include "VelkCore/Support/Error.hpp"

namespace velk {

// What went wrong sending to a sampler's drive, editing its card or setting
// it up. `what()` is the whole user sentence; two errors are equal when their
// case and payload are.
class DeviceSendError : public Error {
public:
    enum class Case { invalid, bankExists, tooManySets, folderFull, notEnoughSpace, exists, missing, failed };

    // A refused request, before anything was written.
    static DeviceSendError invalid(std::string sentence);
    static DeviceSendError bankExists(std::string what);
    static DeviceSendError tooManySets(std::int64_t max);
    static DeviceSendError folderFull(std::string folder, std::int64_t max);
    static DeviceSendError notEnoughSpace(std::int64_t needed, std::int64_t available);
    static DeviceSendError exists(std::string what);
    static DeviceSendError missing(std::string what);
    // Something went wrong while writing.
    static DeviceSendError failed(std::string sentence);

    Case which() const { return which_; }
    // The sentence, the thing named or the folder; empty for the counts only.
    const std::string& text() const { return text_; }
    std::int64_t max() const { return first_; }
    std::int64_t needed() const { return first_; }
    std::int64_t available() const { return second_; }

    bool operator==(const DeviceSendError& other) const {
        return which_ == other.which_ && text_ == other.text_ && first_ == other.first_ && second_ == other.second_;
    }

private:
    DeviceSendError(Case which, std::string text, std::int64_t first, std::int64_t second);

    Case which_;
    std::string text_;
    std::int64_t first_ = 0;
    std::int64_t second_ = 0;
};

}  // namespace velk
