#include "VelkCore/Support/Concurrency/StopCheck.hpp"

namespace velk {

namespace {

// Named apart from Observed.cpp's read scope, which a unity batch may hold too.
thread_local const std::function<bool()>* innermostStopCheck = nullptr;

}  // namespace

StopCheck::StopCheck(const std::function<bool()>* asks) : outer_(innermostStopCheck) { innermostStopCheck = asks; }

StopCheck::~StopCheck() { innermostStopCheck = outer_; }

const std::function<bool()>* StopCheck::current() { return innermostStopCheck; }

}  // namespace velk
