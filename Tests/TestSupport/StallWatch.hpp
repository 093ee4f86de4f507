#pragma once

#include <chrono>

namespace velk::test {

// Tells a wait that nothing can come any more from a wait that is only slow:
// stalled() holds once the program's threads other than the watching one have
// used no processor time for `quiet` on end. Work that a busy machine runs
// slowly (a thread at low priority beside busy cores) keeps using some, so a
// wait given up only on a stall fails at a deadlock, never at the machine's pace.
class StallWatch {
public:
    explicit StallWatch(std::chrono::steady_clock::duration quiet = std::chrono::seconds(20));
    bool stalled();

private:
    std::chrono::steady_clock::duration quiet_;
    std::chrono::nanoseconds used_;
    std::chrono::steady_clock::time_point since_;
};

}  // namespace velk::test
