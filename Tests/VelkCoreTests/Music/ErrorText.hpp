#pragma once

#include <exception>
#include <functional>
#include <string>

namespace velk::test {

// The sentence `run` throws, or an empty text when it returns.
inline std::string messageOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

}  // namespace velk::test
