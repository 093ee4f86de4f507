#pragma once

#include <string>

#include "VelkCore/Support/Error.hpp"

namespace velk {

// A record's JSON form could not be written or read.
class RecordCodingError : public Error {
public:
    enum class Case { invalidJSON, missingField, wrongType, notFinite };

    RecordCodingError(Case which, const std::string& sentence) : Error(sentence), which_(which) {}
    Case which() const { return which_; }

private:
    Case which_;
};

}  // namespace velk
