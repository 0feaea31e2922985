// Fuzzes the .DIF reader on arbitrary bytes.
#include "files_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzReader(".DIF", data, size);
    return 0;
}
