/*
 * Keeps a send's remarks in the order they were added, with each method holding the mutex for its
 * whole run so that threads can add while another reads.
 */
#include "VelkCore/Features/Devices/Sending/DeviceSendNotes.hpp"

#include <utility>

namespace velk {

void DeviceSendNotes::add(std::string note) {
    const std::lock_guard guard(lock_);
    stored_.push_back(std::move(note));
}

std::vector<std::string> DeviceSendNotes::all() const {
    const std::lock_guard guard(lock_);
    // The copy is made before the guard lets go of the lock.
    return stored_;
}

std::optional<std::string> DeviceSendNotes::summary() const {
    const std::lock_guard guard(lock_);
    if (stored_.empty()) return std::nullopt;
    std::string joined = stored_.front();
    for (std::size_t i = 1; i < stored_.size(); ++i) {
        joined += '\n';
        joined += stored_[i];
    }
    return joined;
}

}  // namespace velk
