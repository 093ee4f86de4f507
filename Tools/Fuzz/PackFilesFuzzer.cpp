// libFuzzer target of the readers of a model pack's files (the safetensors
// header, config.json of the CLAP encoders, vocab.json, merges.txt), with the
// checks of the mutation test. Built by the fuzz preset:
//   cmake --preset fuzz && cmake --build --preset fuzz
//   build/fuzz/Tools/Fuzz/PackFilesFuzzer -runs=100000 CORPUS_DIR
// The first byte of an input picks the reader. Every input it finds becomes
// a case of the mutation test.
#include <cstdio>
#include <cstdlib>

#include "TestSupport/PackFileChecks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string fault = velk::test::packFileFault(std::span(data, size));
    if (!fault.empty()) {
        std::fprintf(stderr, "pack file rule broken: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
