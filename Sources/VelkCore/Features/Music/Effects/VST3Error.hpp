#pragma once

#include <string>

#include "VelkCore/Support/Error.hpp"

namespace velk {

// The error of every plug-in operation: one case carrying a whole user
// sentence, which is its description unchanged.
class VST3Error : public Error {
public:
    enum class Case { message };

    static VST3Error message(const std::string& sentence) { return VST3Error(sentence); }
    Case errorCase() const noexcept { return Case::message; }

private:
    explicit VST3Error(const std::string& sentence) : Error(sentence) {}
};

}  // namespace velk
