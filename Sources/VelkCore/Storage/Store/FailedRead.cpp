/*
 * Joins the subject and technicalDescription's text for the error into one message at the storage
 * log's error level.
 */
#include "VelkCore/Storage/Store/FailedRead.hpp"

#include <string>

#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

void logFailedRead(std::string_view what, const std::exception& error) {
    Log::storage().error("Could not read " + std::string(what) + ": " + technicalDescription(error));
}

}  // namespace velk
