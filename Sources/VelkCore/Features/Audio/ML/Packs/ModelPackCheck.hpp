#pragma once

// What can be told of an installed model without the model runtime: its
// folder is there and was not skipped after a crash, its io.json is valid,
// and for a published checkpoint its config.json reads and its weights'
// header is whole, with the tensor groups the architecture builds on. No
// weight is read and the runtime module is not opened, so a library opens
// with the pack at the cost of a few small reads; the model itself loads at
// its first prediction.

#include <string>

namespace velk::ModelPackCheck {

// Throws ModelLoadError as ModelLocator::load would for the same fault
// (notFound, skippedAfterCrash, failed naming the file).
void check(const std::string& name);

}  // namespace velk::ModelPackCheck
