/*
 * Turns each kind of refusal or failure into an error that carries both its sentence and its
 * parts. The named constructors choose the case and fill the slots it uses, and the private
 * constructor makes the sentence from them. The two numbers mean different things by case: a limit
 * for sets and folders, bytes needed and free for space.
 */
#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"

#include <utility>

namespace velk {

namespace {

std::string sendErrorSentence(DeviceSendError::Case which, const std::string& text, std::int64_t first,
                                std::int64_t second) {
    using Case = DeviceSendError::Case;
    switch (which) {
        case Case::invalid:
        case Case::failed: return text;
        case Case::bankExists:
        case Case::exists: return text + " already exists on the stick.";
        case Case::tooManySets: return "The module reads at most " + std::to_string(first) + " bank sets per stick.";
        case Case::folderFull:
            return text + " would hold more than " + std::to_string(first) +
                   " entries, which the module cannot browse.";
        case Case::notEnoughSpace:
            // Bytes are shown as whole kilobytes, rounded down: 2,560 needed and 1,000 free read
            // as 2 KB and 0 KB.
            return "Not enough space on the stick (" + std::to_string(first / 1024) + " KB needed, " +
                   std::to_string(second / 1024) + " KB free).";
        case Case::missing: return text + " is no longer on the stick.";
    }
    return text;
}

}  // namespace

// The base is initialised before the members, so the sentence is made while `text` still holds its
// value; only then is it moved.
DeviceSendError::DeviceSendError(Case which, std::string text, std::int64_t first, std::int64_t second)
    : Error(sendErrorSentence(which, text, first, second)),
      which_(which),
      text_(std::move(text)),
      first_(first),
      second_(second) {}

// Slots a case does not use get the same fixed values each time, which keeps comparison by payload
// meaningful.
DeviceSendError DeviceSendError::invalid(std::string sentence) { return {Case::invalid, std::move(sentence), 0, 0}; }
DeviceSendError DeviceSendError::bankExists(std::string what) { return {Case::bankExists, std::move(what), 0, 0}; }
DeviceSendError DeviceSendError::tooManySets(std::int64_t max) { return {Case::tooManySets, "", max, 0}; }
DeviceSendError DeviceSendError::folderFull(std::string folder, std::int64_t max) {
    return {Case::folderFull, std::move(folder), max, 0};
}
DeviceSendError DeviceSendError::notEnoughSpace(std::int64_t needed, std::int64_t available) {
    return {Case::notEnoughSpace, "", needed, available};
}
DeviceSendError DeviceSendError::exists(std::string what) { return {Case::exists, std::move(what), 0, 0}; }
DeviceSendError DeviceSendError::missing(std::string what) { return {Case::missing, std::move(what), 0, 0}; }
DeviceSendError DeviceSendError::failed(std::string sentence) { return {Case::failed, std::move(sentence), 0, 0}; }

}  // namespace velk
