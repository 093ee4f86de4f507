// libFuzzer target of the live connection's frame reader and its three
// record decoders, with the checks of the mutation test. Built by the fuzz
// preset:
//   cmake --preset fuzz && cmake --build --preset fuzz
//   build/fuzz/Tools/Fuzz/LiveWireFuzzer -max_total_time=600 CORPUS_DIR
// Every input it finds becomes a case of the mutation test.
#include <cstdio>
#include <cstdlib>

#include "TestSupport/LiveChecks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string fault = velk::test::liveBytesFault(std::span(data, size));
    if (!fault.empty()) {
        std::fprintf(stderr, "Live wire rule broken: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
