/*
 * Converts between UTF-8 and code page 437 one character at a time, so a character that fails
 * costs one '?' and not the rest of the text. Decoding looks bytes up in a table built once and
 * then only read, while encoding goes through the iconv descriptor kept in CoreState, under its
 * lock. Utf8SequenceLength tells both the encoder and the legacy decoder whether a valid sequence
 * starts at a position, and both step one byte forward when none does.
 */
#include "core/charset.h"

#include "core/core_state.h"

#include <array>
#include <cerrno>
#include <iconv.h>
#include <mutex>

namespace core {

namespace {

// The 256 code page 437 characters as UTF-8, built once through iconv.
const std::array<std::string, 256>& Cp437Table() {
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> t;
        iconv_t cd = iconv_open("UTF-8", "CP437");
        for (int b = 0; b < 256; ++b) {
            // Bytes below 128 map to themselves without iconv, so ASCII survives even when the
            // converter cannot be opened; the upper half then becomes '?'.
            if (b < 128 || cd == reinterpret_cast<iconv_t>(-1)) {
                t[b] = std::string(1, static_cast<char>(b < 128 ? b : '?'));
                continue;
            }
            char in = static_cast<char>(b);
            char out[8];
            char* inp = &in;
            char* outp = out;
            size_t inLeft = 1, outLeft = sizeof out;
            if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1))
                t[b] = "?";
            else
                t[b] = std::string(out, outp);
        }
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
        return t;
    }();
    return table;
}

// Length of the valid UTF-8 sequence starting at text[i], or 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else
        return 0;
    // A sequence cut off by the end of the text is refused before the loop can read past it.
    if (i + len > text.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto d = static_cast<unsigned char>(text[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 starts with 3, then 3 * 64 + 0x29 = 0xE9,
        // which is é.
        cp = (cp << 6) | (d & 0x3F);
    }
    // Reject overlong forms, surrogates and values beyond Unicode.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return 0;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
    return len;
}

} // namespace

std::string Cp437ToUtf8(std::string_view cp437) {
    const auto& table = Cp437Table();
    std::string out;
    out.reserve(cp437.size());
    for (unsigned char b : cp437)
        out += table[b];
    return out;
}

std::string Utf8ToCp437(std::string_view utf8) {
    CoreState& core = Core();
    std::lock_guard lock(core.Cp437Lock);
    if (!core.Cp437Opened) {
        core.Cp437Converter = iconv_open("CP437", "UTF-8");
        // Set even when the opening failed, so iconv_open is tried once and later calls go
        // straight to '?'.
        core.Cp437Opened = true;
    }
    const iconv_t cd = core.Cp437Converter;
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        const std::size_t len = Utf8SequenceLength(utf8, i);
        if (len == 0) {
            out += '?';
            ++i;
            continue;
        }
        char buffer[4];
        char* inp = const_cast<char*>(utf8.data() + i);
        char* outp = buffer;
        size_t inLeft = len, outLeft = sizeof buffer;
        if (cd == reinterpret_cast<iconv_t>(-1) ||
            iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1) || outp == buffer) {
            out += '?';
            // The descriptor is shared by later calls; null arguments put it back in its initial
            // state after a failure.
            if (cd != reinterpret_cast<iconv_t>(-1)) iconv(cd, nullptr, nullptr, nullptr, nullptr);
        } else {
            out.append(buffer, outp);
        }
        i += len;
    }
    return out;
}

std::string DecodeLegacyText(std::string_view bytes) {
    const auto& table = Cp437Table();
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t len = Utf8SequenceLength(bytes, i);
        if (len == 0) {
            // A lone 0x82 cannot start a sequence and reads as é from the table, while the pair C3
            // A9 is valid and stays as it is.
            out += table[static_cast<unsigned char>(bytes[i])];
            ++i;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

} // namespace core
