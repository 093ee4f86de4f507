#pragma once

#include <string>
#include <string_view>

#include "VelkCore/Support/Error.hpp"

namespace velk {

// A failed system call, with its error number. The sentence names the call
// and the system's text for the number; paths are left out of it.
class PosixError : public Error {
public:
    PosixError(std::string_view call, int code);

    int code() const noexcept { return code_; }

private:
    int code_;
};

}  // namespace velk
