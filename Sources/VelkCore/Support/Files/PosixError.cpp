#include "VelkCore/Support/Files/PosixError.hpp"

#include <cstring>

namespace velk {

namespace {
std::string sentence(std::string_view call, int code) {
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not be the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    std::string out(call);
    out += " failed: ";
    out += text;
    return out;
}
}  // namespace

PosixError::PosixError(std::string_view call, int code) : Error(sentence(call, code)), code_(code) {}

}  // namespace velk
