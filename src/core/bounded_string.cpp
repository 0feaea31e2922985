/*
 * Counts and cuts UTF-8 text by code points, taking every byte outside the 10xxxxxx pattern as the
 * start of a character.
 */
#include "core/bounded_string.h"

namespace core {

namespace {
bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}
} // namespace

std::size_t Utf8Length(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if (!IsContinuation(c)) ++n;
    return n;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t count) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsContinuation(static_cast<unsigned char>(text[i]))) {
            // Stopping at the next start byte keeps the last character's continuation bytes: "éa"
            // with count 1 returns 2 bytes.
            if (chars == count) return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

} // namespace core
