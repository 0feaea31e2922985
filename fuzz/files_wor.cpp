// Fuzzes the .WOR reader on arbitrary bytes.
#include "files_fuzz.h"

using namespace core;
using namespace files;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzReader(".WOR", data, size);
    return 0;
}
