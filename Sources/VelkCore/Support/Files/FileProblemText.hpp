#pragma once

#include <string>

namespace velk::FileProblemText {

// Why a file could not be read, as a sentence for the user, from the
// system's error number; a general sentence for numbers without one.
std::string reading(int code);

}  // namespace velk::FileProblemText
