// libFuzzer target: one command call per input through the dispatcher the hosts use
// (see fuzz/harness.hpp for the input format and the prepared gym).
#include <cstddef>
#include <cstdint>

#include "fuzz/harness.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gymfuzz::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gymfuzz::run_input(data, size);
    return 0;
}
