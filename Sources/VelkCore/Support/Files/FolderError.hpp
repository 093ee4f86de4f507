#pragma once

#include <string>

#include "VelkCore/Support/Error.hpp"

namespace velk {

// A folder the program keeps its files in could not be found or made.
class FolderError : public Error {
public:
    enum class Case {
        noHomeFolder,   // neither HOME nor the user database names a home folder
        cannotCreate,   // the folder (or a parent) could not be created
    };

    FolderError(Case which, const std::string& sentence) : Error(sentence), case_(which) {}
    Case which() const noexcept { return case_; }

private:
    Case case_;
};

}  // namespace velk
