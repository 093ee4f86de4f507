#include "VelkCore/Support/Concurrency/StopCheck.hpp"

namespace velk {

namespace {

thread_local const std::function<bool()>* innermost = nullptr;

}  // namespace

StopCheck::StopCheck(const std::function<bool()>* asks) : outer_(innermost) { innermost = asks; }

StopCheck::~StopCheck() { innermost = outer_; }

const std::function<bool()>* StopCheck::current() { return innermost; }

}  // namespace velk
