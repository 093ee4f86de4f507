#pragma once

#include <stdexcept>
#include <string>

namespace velk {

// Base of every error this system throws. `what()` is the whole user sentence;
// each area derives one class holding its case as an enum.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown by long loops that notice their CancelToken was set.
class CancellationError : public Error {
public:
    CancellationError() : Error("The operation was cancelled.") {}
};

}  // namespace velk
