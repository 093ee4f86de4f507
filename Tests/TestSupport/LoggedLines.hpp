#pragma once

#include <functional>
#include <vector>

#include "VelkCore/Support/Logging/Log.hpp"

namespace velk::test {

// The lines the program logged while `body` ran, of any category and level.
std::vector<LogEntry> linesLoggedDuring(const std::function<void()>& body);

}  // namespace velk::test
