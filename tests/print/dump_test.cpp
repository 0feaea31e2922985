// The three graphics dumps, byte for byte: small exact fixtures pin the command bytes
// and bit orders, and decoders turn whole dumps of a known screen back into bitmaps
// compared with the screen pixel by pixel. The printer is a file sink.

#include "memory_screen.h"
#include "platform/launch.h"
#include "print/dump.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace platform;
using namespace toolkit;
using namespace print;

namespace fs = std::filesystem;

namespace {

bool SameViewPort(const ViewPort& a, const ViewPort& b) {
    return a.X1 == b.X1 && a.Y1 == b.Y1 && a.X2 == b.X2 && a.Y2 == b.Y2 && a.Clip == b.Clip &&
           a.OriginX == b.OriginX && a.OriginY == b.OriginY;
}

// Reads a byte stream; a mismatch fails the test and stops the decoding.
class Reader {
  public:
    explicit Reader(std::string bytes) : m_bytes(std::move(bytes)) {}
    bool AtEnd() const { return m_pos >= m_bytes.size(); }
    bool Next(std::string_view text) const { return m_bytes.compare(m_pos, text.size(), text) == 0; }
    bool Expect(std::string_view text) {
        if (!Next(text)) {
            ADD_FAILURE() << "expected " << ::testing::PrintToString(std::string(text)) << " at byte "
                          << m_pos;
            return false;
        }
        m_pos += text.size();
        return true;
    }
    bool Byte(unsigned& value) {
        if (AtEnd()) {
            ADD_FAILURE() << "stream ends early";
            return false;
        }
        value = static_cast<unsigned char>(m_bytes[m_pos++]);
        return true;
    }
    std::string Take(std::size_t count) {
        std::string s = m_bytes.substr(m_pos, count);
        m_pos += s.size();
        return s;
    }

  private:
    std::string m_bytes;
    std::size_t m_pos = 0;
};

// A printed bitmap: dots[y][x], with the band headers met on the way.
struct Printed {
    std::vector<std::string> headers;
    std::vector<std::vector<bool>> dots;
};

// ESC "3" 24, then bands of: command, W low, W high, W bytes (bit 7 the top row), CR LF.
Printed DecodeDotMatrix(const std::string& bytes) {
    Printed p;
    Reader r(bytes);
    if (!r.Expect("\x1b"
                  "3"
                  "\x18"))
        return p;
    while (!r.AtEnd()) {
        std::string header = r.Take(2);
        if (header == "\x1b*") header += r.Take(1);
        unsigned low = 0, high = 0;
        if (!r.Byte(low) || !r.Byte(high)) return p;
        p.headers.push_back(header + static_cast<char>(low) + static_cast<char>(high));
        const unsigned width = low + 256 * high;
        std::vector<std::vector<bool>> band(8, std::vector<bool>(width));
        for (unsigned x = 0; x < width; ++x) {
            unsigned b = 0;
            if (!r.Byte(b)) return p;
            for (int k = 0; k < 8; ++k)
                band[k][x] = (b >> (7 - k)) & 1;
        }
        p.dots.insert(p.dots.end(), band.begin(), band.end());
        if (!r.Expect("\r\n")) return p;
    }
    return p;
}

// Set-up, bands of ESC "G" + 4-character count + bytes (bit 0 the top row) + CR LF, end.
Printed DecodeColumns(const std::string& bytes) {
    Printed p;
    Reader r(bytes);
    if (!r.Expect("\r\n"
                  "\x1b"
                  "n"
                  "\x1b"
                  "T16"
                  "\x1b"
                  "e"))
        return p;
    while (r.Next("\x1b"
                  "G")) {
        const std::string header = r.Take(6);
        p.headers.push_back(header);
        const int count = std::stoi(header.substr(2));
        std::vector<std::vector<bool>> band(8, std::vector<bool>(static_cast<std::size_t>(count)));
        for (int x = 0; x < count; ++x) {
            unsigned b = 0;
            if (!r.Byte(b)) return p;
            for (int k = 0; k < 8; ++k)
                band[k][x] = (b >> k) & 1;
        }
        p.dots.insert(p.dots.end(), band.begin(), band.end());
        if (!r.Expect("\r\n")) return p;
    }
    r.Expect("\x1b"
             "c");
    EXPECT_TRUE(r.AtEnd()) << "bytes after the end sequence";
    return p;
}

// Set-up, raster rows of ESC "*b" count "W" and that many bytes, end. Each row comes
// back as the printer lays it out: dot d is bit 7 - d % 8 of byte d / 8.
Printed DecodeRaster(const std::string& bytes) {
    Printed p;
    Reader r(bytes);
    if (!r.Expect("\x1b"
                  "E"
                  "\x1b"
                  "*t100R"
                  "\x1b"
                  "*r0A"))
        return p;
    while (r.Next("\x1b"
                  "*b")) {
        r.Take(3);
        std::string digits;
        while (!r.AtEnd() && !r.Next("W"))
            digits += r.Take(1);
        if (!r.Expect("W")) return p;
        p.headers.push_back(digits);
        const int count = std::stoi(digits);
        std::vector<bool> row;
        for (int i = 0; i < count; ++i) {
            unsigned b = 0;
            if (!r.Byte(b)) return p;
            for (int d = 0; d < 8; ++d)
                row.push_back((b >> (7 - d)) & 1);
        }
        p.dots.push_back(row);
    }
    r.Expect("\x1b"
             "*rB"
             "\f"
             "\x1b"
             "E");
    EXPECT_TRUE(r.AtEnd()) << "bytes after the end sequence";
    return p;
}

using testsupport::ReadFile;

class DumpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.Ok());
        request.Sinks[0] = Output().string();
        screen.FillPattern();
    }
    fs::path Output() const { return root / "printer.out"; }
    // Runs DumpScreen, checks the viewport came back and returns the bytes printed.
    std::string Dump(char kind) {
        request.Kind = kind;
        const ViewPort before = screen.GetViewSettings();
        const PrinterStatus status = DumpScreen(screen, area, request);
        EXPECT_TRUE(status.has_value()) << status.message();
        EXPECT_TRUE(SameViewPort(screen.GetViewSettings(), before)) << "viewport restored";
        std::string bytes = ReadFile(Output());
        fs::remove(Output());
        return bytes;
    }

    const testsupport::ScratchDir scratch{"ondv-dump"};
    const fs::path root = scratch.Path();
    MemoryScreen screen;
    PrintRectangle area; // printed by the 'H' and 'I' dumps
    DumpRequest request; // the default family, on LPT1
};

TEST_F(DumpTest, DotMatrixBytesOfOneRow) {
    // Four pixels on one row; paper 0 here, so 15 prints.
    screen.Set(0, 0, 0);
    screen.Set(1, 0, 15);
    screen.Set(2, 0, 3);
    screen.Set(3, 0, 0);
    screen.SetViewPort(0, 0, 3, 0);
    const struct {
        int mode;
        std::string command; // empty: nothing at all is printed
    } cases[] = {
        {-1, "\x1b"
             "K"},
        {-2, "\x1b"
             "L"},
        {-3, "\x1b"
             "Y"},
        {-4, "\x1b"
             "Z"},
        {0, std::string("\x1b*\x00", 3)},
        {1, "\x1b*\x01"},
        {5, "\x1b*\x05"},
        {7, "\x1b*\x07"},
        {8, ""},
        {-5, ""},
        {100, ""},
    };
    for (const auto& c : cases) {
        const PrinterStatus status = DumpDotMatrix(screen, c.mode, 0, request);
        EXPECT_TRUE(status.has_value()) << c.mode << ": " << status.message();
        if (c.command.empty()) {
            EXPECT_FALSE(fs::exists(Output())) << "mode " << c.mode << " prints nothing";
            continue;
        }
        const std::string expected = "\x1b"
                                     "3"
                                     "\x18"                                   // line spacing 24/216 inch
                                     + c.command + std::string("\x04\x00", 2) // 4 columns
                                     + std::string("\x00\x80\x80\x00", 4)     // bit 7 = row 0
                                     + "\r\n";
        EXPECT_EQ(ReadFile(Output()), expected) << "mode " << c.mode;
        fs::remove(Output());
    }
}

TEST_F(DumpTest, DefaultDumpPrintsTheViewportInBands) {
    // The default dump treats 15 as paper whatever PaperColour says.
    request.PaperColour = 7;
    const struct {
        int x1, y1, x2, y2;
        std::size_t bands;
        std::string header;
    } cases[] = {
        {0, 0, 639, 349, 44, "\x1b*\x01\x80\x02"}, // last band: rows 344..349
        {0, 100, 639, 449, 44, "\x1b*\x01\x80\x02"},
        {10, 5, 109, 13, 2, std::string("\x1b*\x01\x64\x00", 5)}, // 9 rows: the second band has one
        {0, 0, 639, 479, 60, "\x1b*\x01\x80\x02"},
    };
    for (const auto& c : cases) {
        screen.SetViewPort(c.x1, c.y1, c.x2, c.y2);
        const Printed p = DecodeDotMatrix(Dump('E'));
        ASSERT_EQ(p.headers.size(), c.bands) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
        for (const std::string& h : p.headers)
            EXPECT_EQ(h, c.header);
        const int lastRow = c.y2 - c.y1;
        long mismatches = 0;
        for (std::size_t y = 0; y < p.dots.size(); ++y)
            for (int x = 0; x <= c.x2 - c.x1; ++x) {
                const bool ink =
                    static_cast<int>(y) <= lastRow && screen.At(c.x1 + x, c.y1 + static_cast<int>(y)) != 15;
                if (p.dots[y][static_cast<std::size_t>(x)] != ink) ++mismatches;
            }
        EXPECT_EQ(mismatches, 0) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
    }
}

TEST_F(DumpTest, ColumnAndRasterBytesOfOneGroup) {
    // Column 0: ink on rows 1..7; column 1: ink on row 7 only.
    for (int y = 0; y < 8; ++y) {
        screen.Set(0, y, y == 0 ? 15 : 4);
        screen.Set(1, y, y == 7 ? 4 : 15);
    }
    area = {0, 0, 1, 7};
    EXPECT_EQ(Dump('I'), std::string("\r\n\x1bn\x1bT16\x1b"
                                     "e")  // set-up
                             + "\x1bG   2" // band of 2 columns
                             + "\xFE\x80"  // bit 0 = top row
                             + "\r\n" +
                             "\x1b"
                             "c"); // end
    EXPECT_EQ(Dump('H'), std::string("\x1b"
                                     "E\x1b*t100R\x1b*r0A") // set-up
                             + "\x1b*b1W\xFE"               // column 0
                             + "\x1b*b1W\x80"               // column 1
                             + "\x1b*rB\f\x1b"
                               "E"); // end
}

TEST_F(DumpTest, ColumnDumpPrintsTheAreaInBands) {
    screen.SetViewPort(100, 100, 200, 200); // DumpScreen prints screen coordinates
    const struct {
        PrintRectangle area;
        int paper;
        std::size_t bands;
        std::string header;
    } cases[] = {
        {{0, 0, 639, 349}, 15, 44, "\x1bG 640"},
        {{0, 0, 639, 349}, 7, 44, "\x1bG 640"},
        {{5, 3, 14, 17}, 15, 3, "\x1bG  10"},
        {{300, 470, 300, 479}, 15, 2, "\x1bG   1"},
    };
    for (const auto& c : cases) {
        area = c.area;
        request.PaperColour = static_cast<std::uint8_t>(c.paper);
        const Printed p = DecodeColumns(Dump('I'));
        ASSERT_EQ(p.headers.size(), c.bands) << c.area.X1 << "," << c.area.Y1;
        for (const std::string& h : p.headers)
            EXPECT_EQ(h, c.header);
        // Each band holds the 8 screen rows 8b..8b+7, rows outside the area included.
        const int top = 8 * (c.area.Y1 / 8);
        long mismatches = 0;
        for (std::size_t y = 0; y < p.dots.size(); ++y)
            for (int x = c.area.X1; x <= c.area.X2; ++x)
                if (p.dots[y][static_cast<std::size_t>(x - c.area.X1)] !=
                    (screen.At(x, top + static_cast<int>(y)) != c.paper))
                    ++mismatches;
        EXPECT_EQ(mismatches, 0) << c.area.X1 << "," << c.area.Y1 << " paper " << c.paper;
    }
}

TEST_F(DumpTest, RasterDumpTurnsTheAreaAQuarterTurn) {
    screen.SetViewPort(100, 100, 200, 200);
    const struct {
        PrintRectangle area;
        int paper;
        int firstGroup, lastGroup; // the complete 8-row groups inside the area
    } cases[] = {
        {{0, 0, 639, 349}, 15, 0, 42}, // 43 bytes a row: rows 344..349 are not printed
        {{0, 0, 639, 349}, 7, 0, 42},
        {{2, 3, 5, 23}, 15, 1, 2},
        {{0, 3, 1, 9}, 15, 1, 0}, // no complete group: empty rows
    };
    for (const auto& c : cases) {
        area = c.area;
        request.PaperColour = static_cast<std::uint8_t>(c.paper);
        const Printed p = DecodeRaster(Dump('H'));
        const int groups = std::max(0, c.lastGroup - c.firstGroup + 1);
        ASSERT_EQ(p.dots.size(), static_cast<std::size_t>(c.area.X2 - c.area.X1 + 1)) << c.area.Y1;
        for (const std::string& h : p.headers)
            EXPECT_EQ(h, std::to_string(groups));
        // Raster row r is screen column X1 + r, read from the bottom group up; dot d
        // of the row is screen row 8 * lastGroup + 7 - d.
        long mismatches = 0;
        for (std::size_t r = 0; r < p.dots.size(); ++r) {
            ASSERT_EQ(p.dots[r].size(), static_cast<std::size_t>(8 * groups));
            for (int d = 0; d < 8 * groups; ++d) {
                const int x = c.area.X1 + static_cast<int>(r);
                const int y = 8 * c.lastGroup + 7 - d;
                if (p.dots[r][static_cast<std::size_t>(d)] != (screen.At(x, y) != c.paper)) ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0) << c.area.X1 << "," << c.area.Y1 << " paper " << c.paper;
    }
}

TEST_F(DumpTest, PrinterFailureStopsTheDumpWithAMessage) {
    const fs::path quits = root / "quits";
    std::ofstream(quits) << "#!/bin/sh\nexit 0\n"; // a print command that reads nothing
    fs::permissions(quits, fs::perms::owner_all);
    const std::string quitsSink = "|" + quits.string();
    area = {0, 0, 639, 349};
    screen.SetViewPort(0, 0, 639, 349);
    const long fullDumpReads = 640L * 352;

    const struct {
        char kind;
        std::string sink;
        int code;
        std::string message;
    } cases[] = {
        {'E', "/dev/full", 159, "Erreur d'impression 159 sur LPT1 : plus de papier (disque plein)~/dev/full"},
        {'H', "/dev/full", 159, "Erreur d'impression 159 sur LPT1 : plus de papier (disque plein)~/dev/full"},
        {'I', "/dev/full", 159, "Erreur d'impression 159 sur LPT1 : plus de papier (disque plein)~/dev/full"},
        {'E', quitsSink, 160,
         "Erreur d'impression 160 sur LPT1 : l'imprimante ne répond pas (la commande ne lit plus)~" +
             quits.string()},
        {'H', quitsSink, 160,
         "Erreur d'impression 160 sur LPT1 : l'imprimante ne répond pas (la commande ne lit plus)~" +
             quits.string()},
        {'I', quitsSink, 160,
         "Erreur d'impression 160 sur LPT1 : l'imprimante ne répond pas (la commande ne lit plus)~" +
             quits.string()},
        {'E', (root / "none" / "x").string(), 2,
         "imprimante indisponible : LPT1 (introuvable)~" + (root / "none" / "x").string()},
        // LPT1 with no sink named is lp when lp is installed.
        {'H', "", 2,
         [] {
             std::string lp = "lp";
             return std::string("imprimante indisponible : LPT1 (") +
                    (FindProgramInPath(lp) ? "la file d'impression lp n'accepte pas de travaux)"
                                           : "aucune sortie définie)");
         }()},
    };
    for (const auto& c : cases) {
        request.Kind = c.kind;
        request.Sinks[0] = c.sink;
        const ViewPort before = screen.GetViewSettings();
        screen.reads = 0;
        const PrinterStatus status = DumpScreen(screen, area, request);
        ASSERT_FALSE(status.has_value()) << c.kind << " " << c.sink;
        EXPECT_EQ(status.error().Code, c.code) << c.kind << " " << c.sink;
        EXPECT_EQ(status.message(), c.message) << c.kind << " " << c.sink;
        EXPECT_TRUE(SameViewPort(screen.GetViewSettings(), before));
        // A sink that refuses at once stops the dump there; a command that goes away is
        // seen when the job is delivered, since writing never waits for it.
        if (c.sink != quitsSink) {
            EXPECT_LT(screen.reads, fullDumpReads / 2)
                << "the dump stops at the failure: " << c.kind << " " << c.sink;
        }
    }

    // The program's channel prints again afterwards.
    request.Sinks[0] = Output().string();
    EXPECT_FALSE(DecodeDotMatrix(Dump('E')).headers.empty());
}

} // namespace
