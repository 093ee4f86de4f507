#pragma once

#include <exception>
#include <string>

#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

// The main-queue end of a background job's failure: the job caught whatever
// it met (its boundary) and carried it here, where it reaches the error road
// under `sentence`. Any host with `show(error, sentence)` and
// `showFailure(sentence)` takes it; an error that is no std::exception has no
// description, so its line in the errors log says only that.
template <class Host>
void showCarriedFailure(Host& host, const std::exception_ptr& failure, const std::string& sentence) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        host.show(error, sentence);
    } catch (...) {
        Log::errors().error(sentence + " (the error gave no description)");
        host.showFailure(sentence);
    }
}

}  // namespace velk
