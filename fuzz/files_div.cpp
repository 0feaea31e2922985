// Fuzzes the .DIV reader on arbitrary bytes.
#include "files_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzReader(".DIV", data, size);
    return 0;
}
