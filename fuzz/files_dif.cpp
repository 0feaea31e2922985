// Fuzzes the .DIF reader on arbitrary bytes.
#include "files_fuzz.h"

using namespace core;
using namespace files;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzReader(".DIF", data, size);
    return 0;
}
