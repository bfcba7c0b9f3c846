// The libFuzzer program of one target: VZ_FUZZ_ENTRY names its entry function.
#include <cstddef>
#include <cstdint>

#include "fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return VZ_FUZZ_ENTRY(data, size); }
