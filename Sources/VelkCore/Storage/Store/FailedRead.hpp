#pragma once

// The store's readers that answer a database failure with an empty result
// log it first, once, naming what they were reading: an empty list must never
// hide a broken library.

#include <exception>
#include <string_view>
#include <type_traits>

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"

namespace velk {

// One line in the storage log: "Could not read <what>: <error>".
void logFailedRead(std::string_view what, const std::exception& error);

// The result of `read`, or the empty value of its type after logging a DBError.
template <class Read>
std::invoke_result_t<Read&> readOrEmpty(std::string_view what, Read&& read) {
    using Result = std::invoke_result_t<Read&>;
    try {
        return read();
    } catch (const DBError& error) {
        logFailedRead(what, error);
        if constexpr (!std::is_void_v<Result>) return Result{};
    }
}

}  // namespace velk
