#pragma once

#include <string>

namespace velk {

// A new random (version 4) UUID in its standard upper-case text form,
// "XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX", from the kernel's random source.
std::string randomUUIDString();

}  // namespace velk
