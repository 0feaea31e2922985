// Decodes any bytes as the text viewer does: the result is valid UTF-8, valid UTF-8
// input is kept as it is, code page 437 text survives the round trip through UTF-8, and
// the viewer's reading of the same bytes as a file holds no carriage return, tab or
// other control character but the line end.

#include "core/charset.h"
#include "util/text_viewer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

using namespace core;
using namespace toolkit;
using namespace windows;
using namespace util;

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

bool ValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n;
        if (b < 0x80)
            n = 0;
        else if (b >= 0xC2 && b < 0xE0)
            n = 1;
        else if (b >= 0xE0 && b < 0xF0)
            n = 2;
        else if (b >= 0xF0 && b < 0xF5)
            n = 3;
        else
            return false;
        if (i + n >= s.size() && n > 0) return false;
        std::uint32_t cp = n == 0 ? b : b & (0x3Fu >> n);
        for (std::size_t k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

std::string ScratchFile() {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/ondivar-fuzz-text-XXXXXX";
    const int fd = mkstemp(pattern.data());
    Check(fd >= 0);
    close(fd);
    return pattern;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string decoded = DecodeLegacyText(bytes);
    Check(ValidUtf8(decoded));
    if (ValidUtf8(bytes)) Check(decoded == bytes);

    const std::string utf8 = Cp437ToUtf8(bytes);
    Check(ValidUtf8(utf8));
    Check(Utf8ToCp437(utf8) == bytes);

    static const std::string path = ScratchFile();
    FILE* f = std::fopen(path.c_str(), "wb");
    Check(f != nullptr);
    Check(std::fwrite(data, 1, size, f) == size);
    std::fclose(f);
    const Expected<std::string> text = ReadTextForViewer(path);
    Check(text.has_value());
    Check(ValidUtf8(*text));
    for (char c : *text) {
        const auto u = static_cast<unsigned char>(c);
        Check(u >= 0x20 || c == '\n');
        Check(u != 0x7F);
    }
    return 0;
}
