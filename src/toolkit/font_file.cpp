// Readers of the PSF, BDF and PCF bitmap font formats.

#include "toolkit/font_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace toolkit {

namespace {

// The top byte is widened before the shift because a value of 0x80 or more would not fit a signed
// int.
std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Places a glyph bitmap given as rows of bytes (MSB first) into cell rows.
std::vector<std::uint32_t> CellRows(const std::uint8_t* data, int rowBytes, int rows, int width) {
    // Bit 31 of an output word is the leftmost column, the layout that font drawing expects.
    // Column 9 is read from bit 0x40 of the row's second byte. Columns from 32 on are dropped, and
    // rowBytes is the stride, padding included.
    std::vector<std::uint32_t> out(static_cast<std::size_t>(rows), 0);
    for (int y = 0; y < rows; ++y) {
        std::uint32_t bits = 0;
        for (int x = 0; x < width && x < 32; ++x)
            if (data[y * rowBytes + x / 8] & (0x80 >> (x % 8))) bits |= 0x80000000u >> x;
        out[static_cast<std::size_t>(y)] = bits;
    }
    return out;
}

// A cell row moved right by the glyph's offset (left when negative); an offset that
// puts the whole row outside the 32 columns gives an empty row.
std::uint32_t Shifted(std::uint32_t bits, int offset) {
    // Shifting a 32-bit value by 32 or more is undefined in C++, hence the test before the shifts.
    if (offset >= 32 || offset <= -32) return 0;
    return offset >= 0 ? bits >> offset : bits << -offset;
}

// Decodes one UTF-8 sequence of a PSF2 table; returns 0xFFFFFFFF on a bad byte.
char32_t NextUtf8(const std::uint8_t*& p, const std::uint8_t* end) {
    // Needs p < end and consumes at least one byte. A byte that is no continuation is left unread,
    // so an FF or FE marker cutting a sequence short is still seen by the table loop.
    const std::uint8_t b = *p++;
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0) return 0xFFFFFFFF;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    while (extra-- > 0) {
        if (p >= end || (*p & 0xC0) != 0x80) return 0xFFFFFFFF;
        c = (c << 6) | (*p++ & 0x3F);
    }
    return c;
}

// Reads either PSF version into common variables, validates them together, then decodes the glyphs
// and the optional Unicode table. Anything without the version 1 magic is read as version 2, so
// the caller must have checked the magic.
core::Expected<FontGlyphs> ParsePsf(const std::vector<std::uint8_t>& b) {
    FontGlyphs font;
    std::size_t count, charSize, headerSize;
    int width, height;
    bool hasTable, psf2;
    if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
        psf2 = false;
        // In the mode byte, bit 0 selects 512 glyphs and bits 1 and 2 announce a Unicode table.
        // Version 1 glyphs are 8 wide with one byte per row, so the glyph size is also the height.
        count = (b[2] & 1) ? 512 : 256;
        hasTable = (b[2] & 6) != 0;
        charSize = b[3];
        headerSize = 4;
        width = 8;
        height = static_cast<int>(charSize);
    } else {
        if (b.size() < 32) {
            return core::Unexpected("en-tête PSF tronqué");
        }
        psf2 = true;
        headerSize = Le32(&b[8]);
        hasTable = (Le32(&b[12]) & 1) != 0;
        count = Le32(&b[16]);
        charSize = Le32(&b[20]);
        height = static_cast<int>(Le32(&b[24]));
        width = static_cast<int>(Le32(&b[28]));
    }
    const int rowBytes = (width + 7) / 8;
    // The order matters: a positive width and height make the required charSize at least 1, so the
    // division below cannot be by zero, and headerSize is checked before it is subtracted.
    // Dividing instead of multiplying count by charSize avoids overflow.
    if (width <= 0 || width > 32 || height <= 0 || height > 64 || count == 0 || count > 65536 ||
        charSize < static_cast<std::size_t>(rowBytes * height) || headerSize > b.size() ||
        (b.size() - headerSize) / charSize < count) {
        return core::Unexpected("police PSF invalide");
    }
    font.Width = width;
    font.Height = height;
    // A height of 16 gives 14 and a height of 8 gives 7; below 8 the ascent is the whole height.
    font.Ascent = height - height / 8; // PSF has no baseline; a common estimate
    std::vector<std::vector<std::uint32_t>> glyphs(count);
    for (std::size_t i = 0; i < count; ++i)
        glyphs[i] = CellRows(&b[headerSize + i * charSize], rowBytes, height, width);
    // The first glyph to claim a code keeps it; later claims are ignored.
    auto add = [&](std::size_t index, char32_t code) {
        if (index < count && !font.Glyphs.count(code)) font.Glyphs[code] = {glyphs[index], width};
    };
    if (!hasTable) {
        // Tells LoadFontFile that the codes are positions, which it then maps through code page
        // 437.
        font.PositionalOnly = true;
        for (std::size_t i = 0; i < count; ++i)
            add(i, static_cast<char32_t>(i));
        return font;
    }
    const std::uint8_t* p = b.data() + headerSize + count * charSize;
    const std::uint8_t* end = b.data() + b.size();
    // The table has one list per glyph, in glyph order. If it ends early, the remaining glyphs get
    // no code and are left out.
    for (std::size_t i = 0; i < count && p < end; ++i) {
        bool inSequence = false;
        if (!psf2) {
            while (p + 1 < end) {
                const unsigned v = p[0] | (p[1] << 8);
                p += 2;
                if (v == 0xFFFF) break;
                // FFFE starts the sequences of combined characters. A glyph is stored under a
                // single code, so the rest of this list is skipped up to its FFFF.
                if (v == 0xFFFE) {
                    inSequence = true;
                    continue;
                }
                if (!inSequence) add(i, v);
            }
        } else {
            while (p < end) {
                // Version 2 marks the end of a list with FF and the start of a sequence with FE,
                // bytes that never occur in UTF-8, so they are tested before decoding.
                if (*p == 0xFF) {
                    ++p;
                    break;
                }
                if (*p == 0xFE) {
                    ++p;
                    inSequence = true;
                    continue;
                }
                const char32_t c = NextUtf8(p, end);
                if (c != 0xFFFFFFFF && !inSequence) add(i, c);
            }
        }
    }
    return font;
}

// Collects the characters as raw rows first and places them in cells after the whole file is read,
// because their position depends on the font's ascent and height.
core::Expected<FontGlyphs> ParseBdf(const std::vector<std::uint8_t>& b) {
    FontGlyphs font;
    std::istringstream in(std::string(b.begin(), b.end()));
    std::string line;
    int boxW = 0, boxH = 0, boxX = 0, boxY = 0, ascent = -1, descent = -1;
    std::vector<std::pair<char32_t, FontGlyphs::Glyph>> pending;
    // The offsets xo and yo place the bitmap's lower left corner relative to the origin on the
    // baseline. A code of -1 means the character has no encoding and is skipped later.
    struct Raw {
        long code;
        int advance, w, h, xo, yo;
        std::vector<std::uint32_t> rows;
    };
    std::vector<Raw> raws;
    Raw cur{};
    bool inChar = false, inBitmap = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string key;
        words >> key;
        // Must come before the keyword tests: between BITMAP and ENDCHAR each line is a row of hex
        // digits, not a keyword.
        if (inBitmap) {
            if (key == "ENDCHAR") {
                inBitmap = inChar = false;
                raws.push_back(cur);
                continue;
            }
            std::uint32_t bits = 0;
            const std::string hex = key;
            // Digits fill the word from the left, so "3C" becomes 0x3C000000 with bit 31 as column
            // 0. Digits past the eighth lie beyond column 32 and are dropped; a character that is
            // not hex counts as 0.
            for (std::size_t i = 0; i < hex.size() && i < 8; ++i) {
                const char c = hex[i];
                const int v = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : 0;
                bits |= static_cast<std::uint32_t>(v) << (28 - 4 * i);
            }
            cur.rows.push_back(bits);
            continue;
        }
        if (key == "FONTBOUNDINGBOX")
            words >> boxW >> boxH >> boxX >> boxY;
        else if (key == "FONT_ASCENT")
            words >> ascent;
        else if (key == "FONT_DESCENT")
            words >> descent;
        else if (key == "STARTCHAR") {
            inChar = true;
            // The font's bounding box stands in for a missing DWIDTH or BBX; this works only if
            // FONTBOUNDINGBOX came earlier in the file.
            cur = Raw{-1, boxW, boxW, boxH, boxX, boxY, {}};
        } else if (inChar && key == "ENCODING")
            words >> cur.code;
        else if (inChar && key == "DWIDTH")
            words >> cur.advance;
        else if (inChar && key == "BBX")
            words >> cur.w >> cur.h >> cur.xo >> cur.yo;
        else if (inChar && key == "BITMAP")
            inBitmap = true;
    }
    if (boxW <= 0 || boxH <= 0) {
        return core::Unexpected("police BDF invalide");
    }
    // Without the properties the box gives both: a height of 16 with a y offset of -4 means ascent
    // 12 and descent 4. The offset is negative for a box that reaches below the baseline.
    if (ascent < 0) ascent = boxH + boxY;
    if (descent < 0) descent = -boxY;
    font.Height = ascent + descent;
    font.Ascent = ascent;
    font.Width = 0;
    if (font.Height <= 0 || font.Height > 64) {
        return core::Unexpected("police BDF invalide");
    }
    for (const Raw& r : raws) {
        if (r.code < 0) continue;
        FontGlyphs::Glyph g;
        g.Rows.assign(static_cast<std::size_t>(font.Height), 0);
        g.Advance = std::clamp(r.advance, 0, 32);
        // Cell row of the bitmap's first row. With ascent 12, a 9-row glyph standing on the
        // baseline starts at row 3, and one whose yo is -3 starts at row 6. Rows falling outside
        // the cell are dropped below.
        const int top = ascent - (r.yo + r.h);
        for (int y = 0; y < r.h && y < static_cast<int>(r.rows.size()); ++y) {
            const int cy = top + y;
            if (cy < 0 || cy >= font.Height) continue;
            const std::uint32_t bits = r.rows[static_cast<std::size_t>(y)];
            g.Rows[static_cast<std::size_t>(cy)] = Shifted(bits, r.xo);
        }
        font.Width = std::max(font.Width, g.Advance);
        // A code that appears twice keeps its last glyph, unlike in ParsePsf.
        font.Glyphs[static_cast<char32_t>(r.code)] = g;
    }
    if (font.Glyphs.empty()) {
        return core::Unexpected("police BDF sans caractère");
    }
    return font;
}

// A cursor over the file with a sticky error flag: a read past the end returns 0 and clears ok, so
// callers can make several reads and test ok once. It holds a reference, so the bytes must outlive
// it.
struct PcfReader {
    const std::vector<std::uint8_t>& b;
    std::size_t pos = 0;
    bool bigEndian = false;
    bool ok = true;
    std::uint32_t U32() {
        if (pos + 4 > b.size()) {
            ok = false;
            return 0;
        }
        const std::uint8_t* p = &b[pos];
        pos += 4;
        return bigEndian ? (static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]) : Le32(p);
    }
    // Sign-extends, as metrics can be negative; callers that want an unsigned count or index mask
    // the result with 0xFFFF.
    int S16() {
        if (pos + 2 > b.size()) {
            ok = false;
            return 0;
        }
        const std::uint8_t* p = &b[pos];
        pos += 2;
        return static_cast<std::int16_t>(bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
    }
    int U8() {
        if (pos >= b.size()) {
            ok = false;
            return 0;
        }
        return b[pos++];
    }
    // Moves to a table and reads its format word, which is little-endian whatever the table uses;
    // bit 2 then sets the byte order for the following reads. Call it before reading from a table,
    // or the previous table's order stays in force.
    std::uint32_t Format(std::size_t offset) {
        pos = offset;
        bigEndian = false;
        const std::uint32_t f = U32();
        bigEndian = (f & 4) != 0;
        return f;
    }
};

// Finds the tables through the directory, then reads metrics, bitmaps and encodings. One glyph
// index links all three: the encoding gives the index, which selects both the metric and the
// bitmap offset.
core::Expected<FontGlyphs> ParsePcf(const std::vector<std::uint8_t>& b) {
    FontGlyphs font;
    PcfReader r{b};
    r.pos = 4;
    const std::uint32_t tables = r.U32();
    std::map<std::uint32_t, std::size_t> offsets;
    // Each directory entry is four little-endian words. The limit of 64 bounds the work when the
    // count is absurd.
    for (std::uint32_t i = 0; i < tables && i < 64 && r.ok; ++i) {
        const std::uint32_t type = r.U32();
        r.U32(); // format (repeated at the table)
        r.U32(); // size
        offsets[type] = r.U32();
    }
    const std::uint32_t kAccel = 1 << 1, kMetrics = 1 << 2, kBitmaps = 1 << 3, kEncodings = 1 << 5,
                        kBdfAccel = 1 << 8;
    if (!r.ok || !offsets.count(kMetrics) || !offsets.count(kBitmaps) || !offsets.count(kEncodings)) {
        return core::Unexpected("police PCF invalide");
    }
    int fontAscent = 0, fontDescent = 0;
    // The BDF accelerator table is preferred when both are present. Either may be absent, leaving
    // both values 0 for the fallback further down.
    const std::uint32_t accel = offsets.count(kBdfAccel) ? kBdfAccel : kAccel;
    if (offsets.count(accel)) {
        r.Format(offsets[accel]);
        // Skips the flag bytes that precede the ascent and descent.
        r.pos += 8;
        fontAscent = static_cast<int>(r.U32());
        fontDescent = static_cast<int>(r.U32());
    }
    struct Metric {
        int lsb, rsb, width, ascent, descent;
    };
    std::vector<Metric> metrics;
    {
        const std::uint32_t f = r.Format(offsets[kMetrics]);
        // Compressed metrics have a 16-bit count and one byte per value, biased by 0x80: byte 0x86
        // means 6. The other form has a 32-bit count and 16-bit values.
        if (f & 0x100) {
            const int n = r.S16() & 0xFFFF;
            for (int i = 0; i < n && r.ok; ++i) {
                Metric m;
                m.lsb = r.U8() - 0x80;
                m.rsb = r.U8() - 0x80;
                m.width = r.U8() - 0x80;
                m.ascent = r.U8() - 0x80;
                m.descent = r.U8() - 0x80;
                metrics.push_back(m);
            }
        } else {
            const std::uint32_t n = r.U32();
            for (std::uint32_t i = 0; i < n && i < 65536 && r.ok; ++i) {
                Metric m;
                m.lsb = r.S16();
                m.rsb = r.S16();
                m.width = r.S16();
                m.ascent = r.S16();
                m.descent = r.S16();
                // The attributes field is unused but must be read to reach the next metric.
                r.S16();
                metrics.push_back(m);
            }
        }
    }
    const std::uint32_t bf = r.Format(offsets[kBitmaps]);
    const std::uint32_t glyphCount = r.U32();
    // An index is later checked only against glyphCount before it is used on metrics, so the two
    // sizes must be equal.
    if (!r.ok || glyphCount != metrics.size()) {
        return core::Unexpected("police PCF invalide");
    }
    std::vector<std::uint32_t> glyphOffsets(glyphCount);
    for (auto& o : glyphOffsets)
        o = r.U32();
    // The file gives the data size for each of the four possible row paddings. All four are read
    // to reach the bitmap data, but only the one chosen by the format applies.
    std::uint32_t sizes[4];
    for (auto& s : sizes)
        s = r.U32();
    const std::size_t dataStart = r.pos;
    // Rows are padded to a multiple of pad bytes, and unit is the number of bytes in a scan unit;
    // both are 1, 2, 4 or 8.
    const int pad = 1 << (bf & 3);
    const int unit = 1 << ((bf >> 4) & 3);
    const bool msbBit = (bf & 8) != 0, msbByte = (bf & 4) != 0;
    if (!r.ok || dataStart + sizes[bf & 3] > b.size()) {
        return core::Unexpected("police PCF tronquée");
    }
    // With no usable accelerator values, the cell is made tall enough for the tallest and the
    // deepest glyph.
    if (fontAscent == 0 && fontDescent == 0)
        for (const Metric& m : metrics) {
            fontAscent = std::max(fontAscent, m.ascent);
            fontDescent = std::max(fontDescent, m.descent);
        }
    font.Ascent = fontAscent;
    font.Height = fontAscent + fontDescent;
    if (font.Height <= 0 || font.Height > 64) {
        return core::Unexpected("police PCF invalide");
    }

    r.Format(offsets[kEncodings]);
    // The declarators are evaluated from left to right, which matches the file: the low byte's
    // range comes before the high byte's.
    const int min2 = r.S16(), max2 = r.S16(), min1 = r.S16(), max1 = r.S16();
    r.S16(); // default char
    font.Width = 0;
    for (int b1 = min1; b1 <= max1 && r.ok; ++b1) {
        for (int b2 = min2; b2 <= max2 && r.ok; ++b2) {
            // The index must be read even for a code that is then skipped, since the table has an
            // entry for each code in the range. 0xFFFF marks a code without a glyph.
            const int index = r.S16() & 0xFFFF;
            if (index == 0xFFFF || index >= static_cast<int>(glyphCount)) continue;
            const Metric& m = metrics[static_cast<std::size_t>(index)];
            const int w = m.rsb - m.lsb, h = m.ascent + m.descent;
            // Rounds the row's bytes up to the padding: a width of 10 needs 2 bytes, which become
            // 4 when pad is 4.
            const int rowBytes = ((w + 7) / 8 + pad - 1) / pad * pad;
            const std::size_t start = dataStart + glyphOffsets[static_cast<std::size_t>(index)];
            // Negative sizes are rejected before the product is converted to an unsigned type,
            // where they would turn huge.
            if (w < 0 || h < 0 || start + static_cast<std::size_t>(rowBytes * h) > b.size()) continue;
            std::vector<std::uint8_t> rows(b.begin() + static_cast<long>(start),
                                           b.begin() + static_cast<long>(start) + rowBytes * h);
            // CellRows expects the leftmost pixel in the top bit, so files with the opposite bit
            // order have each byte mirrored: 0x01 becomes 0x80.
            if (!msbBit)
                for (auto& byte : rows) {
                    std::uint8_t v = 0;
                    for (int k = 0; k < 8; ++k)
                        if (byte & (1 << k)) v |= static_cast<std::uint8_t>(0x80 >> k);
                    byte = v;
                }
            // When bit and byte order differ, the bytes within a scan unit are stored backwards
            // relative to the pixels, so each unit is reversed to put them back in order from left
            // to right.
            if (msbBit != msbByte && unit > 1)
                for (std::size_t k = 0; k + static_cast<std::size_t>(unit) <= rows.size();
                     k += static_cast<std::size_t>(unit))
                    std::reverse(rows.begin() + static_cast<long>(k),
                                 rows.begin() + static_cast<long>(k) + unit);
            FontGlyphs::Glyph g;
            g.Advance = std::clamp(m.width, 0, 32);
            g.Rows.assign(static_cast<std::size_t>(font.Height), 0);
            const std::vector<std::uint32_t> cell = CellRows(rows.data(), rowBytes, h, w);
            const int top = fontAscent - m.ascent;
            for (int y = 0; y < h; ++y) {
                const int cy = top + y;
                if (cy < 0 || cy >= font.Height) continue;
                const std::uint32_t bits = cell[static_cast<std::size_t>(y)];
                // The left bearing moves the ink from the bitmap's edge to its place in the cell;
                // a negative one loses the columns left of the origin.
                g.Rows[static_cast<std::size_t>(cy)] = Shifted(bits, m.lsb);
            }
            font.Width = std::max(font.Width, g.Advance);
            // The high byte is b1, so 0x20 and 0xAC give code 0x20AC; single-byte fonts have b1 =
            // 0.
            font.Glyphs[static_cast<char32_t>(b1 << 8 | b2)] = g;
        }
    }
    if (font.Glyphs.empty()) {
        return core::Unexpected("police PCF sans caractère");
    }
    return font;
}

} // namespace

// On failure, bytes may be left unchanged or hold partial data, so use it only when the result is
// true.
bool ReadFontFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
    gzFile file = gzopen(path.c_str(), "rb"); // reads plain files unchanged too
    if (!file) return false;
    bytes.clear();
    std::uint8_t buffer[65536];
    int n;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
        // The limit of 64 MiB applies to the decompressed size, so a small compressed file cannot
        // fill memory.
        if (bytes.size() > 64u << 20) {
            gzclose(file);
            return false;
        }
    }
    // gzread returns 0 at the end of the data and a negative number on an error, such as a damaged
    // stream.
    const bool ok = n == 0;
    gzclose(file);
    return ok;
}

// Chooses the parser by the leading bytes, not by the file name, and checks the length before each
// comparison. A file of 2 or 3 bytes with the version 1 magic still reaches ParsePsf, which
// rejects it as truncated.
core::Expected<FontGlyphs> ParseFontBytes(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() >= 2 && bytes[0] == 0x36 && bytes[1] == 0x04) return ParsePsf(bytes);
    if (bytes.size() >= 4 && bytes[0] == 0x72 && bytes[1] == 0xb5 && bytes[2] == 0x4a && bytes[3] == 0x86)
        return ParsePsf(bytes);
    if (bytes.size() >= 9 && std::memcmp(bytes.data(), "STARTFONT", 9) == 0) return ParseBdf(bytes);
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "\1fcp", 4) == 0) return ParsePcf(bytes);
    return core::Unexpected("format de police inconnu");
}

} // namespace toolkit
