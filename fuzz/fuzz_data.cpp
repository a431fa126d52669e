// libFuzzer target: arbitrary text as designer data.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzentry::loadData(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
