// Reading the five formats: the cell rules, the names, the column count, and the
// files that end early, are too large, or change between the two passes.
#include "files/measure_file.h"
#include "files/reader_passes.h"

#include "core/memory_budget.h"

#include "files_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

using namespace core;
using namespace files;

namespace {

// The 14 header lines of a DIF file, up to the names tuple's "BOT".
const char* const kDifHeader[] = {"TABLE", "0,1",  "\"\"", "VECTORS", "0,3",  "\"\"", "TUPLES",
                                  "0,3",   "\"\"", "DATA", "0,0",     "\"\"", "-1,0", "BOT"};

std::string Dif(std::initializer_list<std::string_view> afterHeader) {
    std::string out;
    for (const char* line : kDifHeader)
        out += std::string(line) + "\r\n";
    for (std::string_view line : afterHeader)
        out += std::string(line) + "\r\n";
    return out;
}

class Reader : public ::testing::Test {
  protected:
    // Writes the bytes to a file and loads it with the extension.
    core::Expected<void> Load(std::string_view bytes, std::string_view extension, Series& series) {
        const std::string path = dir.File("MESURE");
        WriteFile(path, bytes);
        return LoadFile(path, series, {extension});
    }
    void SetUp() override { ASSERT_TRUE(dir.Ok()); }
    TempDir dir;
};

double V(const Series& s, SeriesKind k, unsigned i) {
    return static_cast<double>(s.At(k, i).Value());
}
// The Real nearest to a decimal, as a double.
double N(double x) {
    return static_cast<double>(Real(x).Value());
}

TEST_F(Reader, DifNamesValuesAndThirdCells) {
    // Names tuple with three string cells; row 1 with three numbers; row 2 with two;
    // row 3 with four, the fourth skipped.
    const std::string file = Dif(
        {"1,0",     "\"t (s)\"", "1,0",      "\"U (V)\"", "1,0",      "\"I (mA)\"", "-1,0", "BOT", // names
         "0,1.000", "V",         "0,-3.2",   "V",         "0,12.500", "V",          "-1,0", "BOT", // row 1
         "0,2.000", "V",         "0,1.5E-3", "V",         "-1,0",     "BOT",                       // row 2
         "0,3",     "V",         "0,4",      "V",         "0,5",      "V",          "0,99", "V",
         "-1,0",    "EOD"}); // row 3
    Series s;
    ASSERT_TRUE(Load(file, ".DIF", s));
    EXPECT_EQ(s.Count(), 3u);
    EXPECT_EQ(s.Capacity(), 3u);
    EXPECT_EQ(s.ColumnCount, 3u);
    EXPECT_EQ(s.AbscissaName.str(), "t (s)");
    EXPECT_EQ(s.MainName.str(), "U (V)");
    EXPECT_EQ(s.AuxName.str(), "I (mA)");
    EXPECT_DOUBLE_EQ(V(s, AbscissaSeries, 1), N(1.0));
    EXPECT_DOUBLE_EQ(V(s, MainSeries, 1), N(-3.2));
    EXPECT_DOUBLE_EQ(V(s, AuxSeries, 1), N(12.5));
    EXPECT_DOUBLE_EQ(V(s, MainSeries, 2), N(0.0015)); // the exponent form reads
    EXPECT_DOUBLE_EQ(V(s, AuxSeries, 3), N(5.0));     // the fourth cell is skipped
    EXPECT_DOUBLE_EQ(V(s, MainSeries, 0), N(3.0));
    EXPECT_DOUBLE_EQ(V(s, AuxSeries, 0), N(3.0));
}

TEST_F(Reader, DifTwoCellsEverywhereGiveTwoColumns) {
    Series s;
    ASSERT_TRUE(
        Load(Dif({"1,0", "\"x\"", "1,0", "\"y\"", "-1,0", "BOT", "0,1", "V", "0,2", "V", "-1,0", "EOD"}),
             ".DIF", s));
    EXPECT_EQ(s.ColumnCount, 2u);
    EXPECT_EQ(s.Count(), 1u);
    EXPECT_EQ(s.AuxName.str(), "A"); // kept from the series
}

TEST_F(Reader, DivNumberWithBlanksAndComma) {
    Series s;
    ASSERT_TRUE(Load(Dif({"1,0", "\"x\"", "1,0", "\"y\"", "-1,0", "BOT", "0,  12,500", "V", "0,  -0,250", "V",
                          "-1,0", "EOD"}),
                     ".DIV", s));
    EXPECT_DOUBLE_EQ(V(s, AbscissaSeries, 1), N(12.5));
    EXPECT_DOUBLE_EQ(V(s, MainSeries, 1), N(-0.25));
}

TEST_F(Reader, DifNamesCutToTwentyEightAuxToForty) {
    const std::string longName(45, 'n');
    const std::string quoted = "\"" + longName + "\"";
    Series s;
    ASSERT_TRUE(Load(Dif({"1,0", quoted, "1,0", quoted, "1,0", quoted, "-1,0", "EOD"}), ".DIF", s));
    EXPECT_EQ(s.AbscissaName.str(), std::string(28, 'n'));
    EXPECT_EQ(s.MainName.str(), std::string(28, 'n'));
    EXPECT_EQ(s.AuxName.str(), std::string(40, 'n'));
    EXPECT_EQ(s.Count(), 0u);
}

TEST_F(Reader, NamesAreCodePage437) {
    // "é" is the byte 130 in the file.
    Series s;
    ASSERT_TRUE(Load(DosLines({"1,\"Tension \x82lectrique\""}), ".CSV", s));
    EXPECT_EQ(s.MainName.str(), "Tension électrique");
}

// A spreadsheet writes its headers in UTF-8: they read as written, in every format that
// has names, while a name in code page 437 still reads as before.
TEST_F(Reader, NamesWrittenInUtf8ReadAsWritten) {
    struct Case {
        const char* extension;
        std::string content;
    };
    const Case cases[] = {
        {".CSV", DosLines({"1,\"Intensit\xc3\xa9 (mA)\",\"\xc2\xb5s\"", "1,2,3"})},
        {".DIF",
         Dif({"1,0", "\"t\"", "1,0", "\"Intensit\xc3\xa9 (mA)\"", "1,0", "\"\xc2\xb5s\"", "-1,0", "EOD"})},
    };
    for (const Case& c : cases) {
        Series s;
        ASSERT_TRUE(Load(c.content, c.extension, s)) << c.extension;
        EXPECT_EQ(s.MainName.str(), "Intensité (mA)") << c.extension;
        EXPECT_EQ(s.AuxName.str(), "µs") << c.extension;
    }
    Series mixed;
    ASSERT_TRUE(Load(DosLines({"1,\"\x82t\xc3\xa9\""}), ".CSV", mixed));
    EXPECT_EQ(mixed.MainName.str(), "ét├⌐") << "a name that is not UTF-8 as a whole is code page 437";
}

TEST_F(Reader, CsvAndWorCells) {
    // Line 1: count and names; then a full line, an empty second cell, an empty third
    // cell, a line without separator, and a WOR-style four-cell line.
    Series s;
    ASSERT_TRUE(
        Load(DosLines({"9,\"P\",\"A\"", "1.5,2.5,3.5", "2,,4", "3,4,", "no separator here", "5,6,7,8"}),
             ".CSV", s));
    EXPECT_EQ(s.Count(), 5u);
    EXPECT_EQ(s.ColumnCount, 3u);
    EXPECT_EQ(s.MainName.str(), "P");
    EXPECT_EQ(s.AuxName.str(), "A");
    EXPECT_DOUBLE_EQ(V(s, AbscissaSeries, 0), N(5.0)); // the written count is replaced
    EXPECT_DOUBLE_EQ(V(s, AuxSeries, 1), N(3.5));
    EXPECT_DOUBLE_EQ(V(s, MainSeries, 2), N(7.77));
    EXPECT_DOUBLE_EQ(V(s, AuxSeries, 3), N(7.77));
    EXPECT_DOUBLE_EQ(V(s, AbscissaSeries, 4), N(0.0)); // row used up, left as allocated
    EXPECT_DOUBLE_EQ(V(s, AuxSeries, 5), N(7.8));      // "7,8" is the third cell

    Series w;
    ASSERT_TRUE(Load(DosLines({"1;\"P\";\"A\"", "1;2;3;4"}), ".WOR", w));
    EXPECT_DOUBLE_EQ(V(w, AuxSeries, 1), N(34.0));
}

TEST_F(Reader, CsvTwoColumnsCopyMainIntoAux) {
    Series s;
    s.ColumnCount = 3; // whatever the series held before
    ASSERT_TRUE(Load(DosLines({"2,\"P\"", "1,10", "2,20"}), ".CSV", s));
    EXPECT_EQ(s.ColumnCount, 2u);
    EXPECT_DOUBLE_EQ(V(s, AuxSeries, 1), N(10.0));
    EXPECT_DOUBLE_EQ(V(s, AuxSeries, 2), N(20.0));
    EXPECT_EQ(s.AbscissaName.str(), "t (s)"); // not carried by CSV
}

TEST_F(Reader, SpreadsheetLayoutsOfCsvReadTheirPoints) {
    // What spreadsheets save as ".csv" beside our own layout: a French desktop's ";" and
    // decimal commas, a byte order mark and quoted names, tabs, an English header,
    // bare numbers without a header (as the memo file is written), blank lines; each
    // read to its points and names.
    struct Case {
        const char* what;
        std::string bytes;
        const char* extension;
        unsigned count, columns;
        const char *abscissa, *main;
        double lastX, lastP, lastA;
    } cases[] = {
        {"French spreadsheet", "t (s);U (V)\r\n0;1,5\r\n0,5;3,25\r\n", ".CSV", 2, 2, "t (s)", "U (V)", 0.5,
         3.25, 3.25},
        {"byte order mark, quoted", "\xEF\xBB\xBF\"t (s)\";\"Uc é (V)\";\"I (mA)\"\n0;1;2\n1;3;4\n", ".CSV",
         2, 3, "t (s)", "Uc é (V)", 1, 3, 4},
        {"tabs", "t\tU\n0\t1,5E-03\n2\t4\n", ".CSV", 2, 2, "t", "U", 2, 4, 4},
        {"English spreadsheet", "t (s),U (V)\n0,1.5\n1,2.5\n", ".CSV", 2, 2, "t (s)", "U (V)", 1, 2.5, 2.5},
        {"no header", "0;1\n1;3\n2;5\n", ".CSV", 3, 2, "t (s)", "P", 2, 5, 5},
        {"memo file (no header)", "        0.00000,        1.50000\r\n        0.50000,        3.25000\r\n",
         ".CSV", 2, 2, "t (s)", "P", 0.5, 3.25, 3.25},
        {"blank lines", "t;U\n0;1\n\n1;3\n   \n", ".CSV", 2, 2, "t", "U", 1, 3, 3},
        {"WOR with tabs", "t\tU\n0\t1\n3\t7,5\n", ".WOR", 2, 2, "t", "U", 3, 7.5, 7.5},
        {"four columns, the fourth left", "t;U1;U2;U3\n0;1;2,5;9\n1;3;4,5;9\n", ".CSV", 2, 3, "t", "U1", 1, 3,
         4.5},
        {"our own CSV", "2,\"U (V)\"\r\n0,10\r\n2,20\r\n", ".CSV", 2, 2, "t (s)", "U (V)", 2, 20, 20},
    };
    for (const Case& c : cases) {
        Series s;
        ASSERT_TRUE(Load(c.bytes, c.extension, s)) << c.what;
        ASSERT_EQ(s.Count(), c.count) << c.what;
        EXPECT_EQ(s.ColumnCount, c.columns) << c.what;
        EXPECT_EQ(s.AbscissaName.str(), c.abscissa) << c.what;
        EXPECT_EQ(s.MainName.str(), c.main) << c.what;
        EXPECT_DOUBLE_EQ(V(s, AbscissaSeries, 1), N(0)) << c.what;
        EXPECT_DOUBLE_EQ(V(s, AbscissaSeries, c.count), N(c.lastX)) << c.what;
        EXPECT_DOUBLE_EQ(V(s, MainSeries, c.count), N(c.lastP)) << c.what;
        EXPECT_DOUBLE_EQ(V(s, AuxSeries, c.count), N(c.lastA)) << c.what;
    }
}

TEST_F(Reader, LineEndsAndEndOfFileMark) {
    // LF alone, CR alone, no end on the last line, then a Ctrl-Z and garbage after it.
    Series s;
    ASSERT_TRUE(Load("3,\"P\"\n1,2\r3,4\r\n5,6\x1a"
                     "7,8\r\n",
                     ".CSV", s));
    EXPECT_EQ(s.Count(), 3u);
    EXPECT_DOUBLE_EQ(V(s, MainSeries, 3), N(6.0));
}

// The RRR header as the writer makes it, for two or three columns.
std::string RrrHeader(bool three) {
    std::string h =
        DosLines({"EVARISTE REGRESSI 2.0", "mesures", three ? " T P A" : " T P", "temps", "tension"});
    if (three) h += DosLines({"courant"});
    const std::string k = three ? "3" : "2";
    h += DosLines({"\xFB" + k + " EXPR VARIABLE", "", "", "\xFB" + k + " INCERT VARIABLE", "", "",
                   "\xFB" + k + " UNITE VARIABLE", "T", "P", "T", "", "\x7F"});
    return h;
}

TEST_F(Reader, RrrColumnsFollowTheLastDataLine) {
    Series s;
    ASSERT_TRUE(
        Load(RrrHeader(false) + DosLines({"  1.25000000000000E+0001 -2.00000000000000E+0000", "  2 3 4"}),
             ".RRR", s));
    EXPECT_EQ(s.Capacity(), 2u); // sized by the data lines, as the other formats are
    EXPECT_EQ(s.Count(), 2u);
    EXPECT_EQ(s.AbscissaName.str(), "temps");
    EXPECT_EQ(s.MainName.str(), "tension");
    EXPECT_EQ(s.ColumnCount, 3u); // the last line has three tokens
    EXPECT_DOUBLE_EQ(V(s, AbscissaSeries, 1), N(12.5));
    EXPECT_DOUBLE_EQ(V(s, MainSeries, 1), N(-2.0));
    EXPECT_DOUBLE_EQ(V(s, AuxSeries, 2), N(4.0));

    Series t;
    ASSERT_TRUE(Load(RrrHeader(true) + DosLines({"  1 2 3", "  4 5"}), ".RRR", t));
    EXPECT_EQ(t.AuxName.str(), "courant");
    EXPECT_EQ(t.ColumnCount, 2u);

    Series header2;
    ASSERT_TRUE(Load(RrrHeader(false), ".RRR", header2));
    EXPECT_EQ(header2.ColumnCount, 2u); // the byte 251 and the digit 2
    EXPECT_EQ(header2.Count(), 0u);
}

TEST_F(Reader, RrrShortBlankAndLongFiles) {
    // Lines with one token and blank lines; more than 200 lines are all read.
    std::string data = DosLines({"  7", "", " ", "  x 5"});
    for (int i = 1; i <= 300; ++i)
        data += "  " + std::to_string(i) + " 1\r\n";
    Series s;
    ASSERT_TRUE(Load(RrrHeader(false) + data, ".RRR", s));
    EXPECT_EQ(s.Count(), 302u);
    EXPECT_DOUBLE_EQ(V(s, AbscissaSeries, 1), N(7.0));
    EXPECT_DOUBLE_EQ(V(s, MainSeries, 1), N(0.0));
    EXPECT_DOUBLE_EQ(V(s, AbscissaSeries, 2), N(0.0)); // "x" does not read: 0
    EXPECT_DOUBLE_EQ(V(s, MainSeries, 2), N(5.0));
    EXPECT_DOUBLE_EQ(V(s, AbscissaSeries, 200), N(198.0));
    EXPECT_DOUBLE_EQ(V(s, AbscissaSeries, 302), N(300.0));

    // Beyond what a series holds: refused with the count, as the other formats are.
    std::string tooMany;
    for (unsigned i = 0; i <= Series::MaxCapacity; ++i)
        tooMany += "  1 2\r\n";
    Series t;
    const core::Expected<void> r = Load(RrrHeader(false) + tooMany, ".RRR", t);
    EXPECT_EQ(ErrorOf(r), FileError::TooLarge);
    EXPECT_NE(r.message().find("10922 points"), std::string::npos) << r.message();
}

TEST_F(Reader, DifKeywordsReadWithoutCaseAndTrailingBlanks) {
    const std::string file = DosLines(
        {"table", "0,1",  "\"\"", "vectors", "0,2",   "\"\"", "tuples", "0,3",   "\"\"",  "data", "0,0",
         "\"\"",  "-1,0", "bot",  "1,0  ",   "\"t\"", "1,0",  "\"U\"",  "-1,0 ", "bot  ", "0,1",  "v",
         "0,2",   "v",    "-1,0", "Bot",     "0,3",   "v",    "0,4",    "v",     "-1,0",  "eod "});
    Series s;
    ASSERT_TRUE(Load(file, ".DIF", s));
    EXPECT_EQ(s.Count(), 2u);
    EXPECT_EQ(s.ColumnCount, 2u);
    EXPECT_EQ(s.AbscissaName.str(), "t");
    EXPECT_EQ(s.MainName.str(), "U");
    EXPECT_DOUBLE_EQ(V(s, AbscissaSeries, 2), N(3.0));
    EXPECT_DOUBLE_EQ(V(s, MainSeries, 2), N(4.0));
}

TEST_F(Reader, LowerCaseOrUnknownExtensionReadsNothing) {
    for (const char* ext : {".dif", ".csv", ".TXT", ""}) {
        Series s;
        ASSERT_TRUE(Load(DosLines({"1,\"P\"", "1,2"}), ext, s)) << ext;
        EXPECT_TRUE(s.Allocated());
        EXPECT_EQ(s.Count(), 0u) << ext;
        EXPECT_EQ(s.MainName.str(), "P");
    }
}

TEST_F(Reader, DifEndingBeforeEodKeepsTheCompleteRows) {
    // Pins: a DIF or DIV file cut before "EOD", even in the middle of a tuple, is read
    // up to its end instead of looping for ever.
    const std::string names = "1,0\r\n\"x\"\r\n1,0\r\n\"y\"\r\n-1,0\r\nBOT\r\n";
    const struct {
        const char* name;
        std::string tail;
        unsigned rows;
    } cases[] = {
        {"after a tuple", names + "0,1\r\nV\r\n0,2\r\nV\r\n-1,0\r\n", 1},
        {"after the BOT", names + "0,1\r\nV\r\n0,2\r\nV\r\n-1,0\r\nBOT\r\n", 1},
        {"inside a cell", names + "0,1\r\nV\r\n0,2\r\nV\r\n-1,0\r\nBOT\r\n0,3\r\nV\r\n0,4", 1},
        {"after two cells", names + "0,1\r\nV\r\n0,2\r\nV\r\n-1,0\r\nBOT\r\n0,3\r\nV\r\n0,4\r\nV", 2},
        {"after one cell", names + "0,1\r\nV\r\n0,2\r\nV\r\n-1,0\r\nBOT\r\n0,3\r\nV\r\n", 1},
        {"inside a third cell", names + "0,1\r\nV\r\n0,2\r\nV\r\n1,0\r\n", 1},
        {"in the header", "TABLE\r\n0,1\r\n", 0},
        {"right after the header", "", 0},
    };
    for (const auto& c : cases) {
        std::string file;
        if (std::string_view(c.name) != "in the header")
            for (const char* line : kDifHeader)
                file += std::string(line) + "\r\n";
        file += c.tail;
        for (const char* ext : {".DIF", ".DIV"}) {
            Series s;
            ASSERT_TRUE(Load(file, ext, s)) << c.name;
            EXPECT_EQ(s.Count(), c.rows) << c.name << " " << ext;
            EXPECT_EQ(s.Capacity(), c.rows) << c.name << " " << ext;
            if (c.rows >= 1) {
                EXPECT_DOUBLE_EQ(V(s, MainSeries, 1), N(2.0)) << c.name;
            }
        }
    }
}

TEST_F(Reader, DifWithoutNamesTupleOrDataGivesNoPoints) {
    // Pins: "EOD" as the fourteenth line (count -1) gives an empty series, no crash.
    std::string file;
    for (int i = 0; i < 13; ++i)
        file += std::string(kDifHeader[i]) + "\r\n";
    file += "EOD\r\n";
    Series s;
    ASSERT_TRUE(Load(file, ".DIF", s));
    EXPECT_TRUE(s.Allocated());
    EXPECT_EQ(s.Capacity(), 0u);
    EXPECT_EQ(s.Count(), 0u);
}

TEST_F(Reader, TooManyRowsAreRefusedAndTheSeriesKept) {
    // Pins: 10922 rows would overrun a series (the 16-bit size wraps); the file is refused.
    Series s = MakeSeries({{1, 2, 3}});
    std::string csv = "10922,\"P\"\r\n";
    for (int i = 0; i < 10922; ++i)
        csv += "1,2\r\n";
    core::Expected<void> r = Load(csv, ".CSV", s);
    EXPECT_EQ(ErrorOf(r), FileError::TooLarge);
    EXPECT_EQ(r.message(), dir.File("MESURE") + " : Fichier trop grand : 10922 points (10921 au plus)");
    EXPECT_EQ(s.Count(), 1u);
    EXPECT_DOUBLE_EQ(V(s, AuxSeries, 1), N(3.0));

    std::string dif;
    for (const char* line : kDifHeader)
        dif += std::string(line) + "\r\n";
    dif += "1,0\r\n\"x\"\r\n1,0\r\n\"y\"\r\n";
    for (int i = 0; i < 10922; ++i)
        dif += "-1,0\r\nBOT\r\n0,1\r\nV\r\n0,2\r\nV\r\n";
    dif += "-1,0\r\nEOD\r\n";
    r = Load(dif, ".DIF", s);
    EXPECT_EQ(r.message(), dir.File("MESURE") + " : Fichier trop grand : 10922 points (10921 au plus)");

    // The largest series that fits still reads.
    csv = "10921,\"P\"\r\n";
    for (int i = 0; i < 10921; ++i)
        csv += "1,2\r\n";
    ASSERT_TRUE(Load(csv, ".CSV", s));
    EXPECT_EQ(s.Count(), 10921u);
}

TEST_F(Reader, OutOfMemoryIsReportedAndTheSeriesKept) {
    Series s = MakeSeries({{1, 2, 3}});
    const std::size_t budget = MemoryBudget();
    SetMemoryBudget(MemoryInUse() + Series::BytesFor(10));
    std::string csv = "100,\"P\"\r\n";
    for (int i = 0; i < 100; ++i)
        csv += "1,2\r\n";
    const core::Expected<void> r = Load(csv, ".CSV", s);
    SetMemoryBudget(budget);
    EXPECT_EQ(ErrorOf(r), FileError::OutOfMemory);
    EXPECT_EQ(r.message(), "Mémoire insuffisante !");
    EXPECT_EQ(s.Count(), 1u);
    EXPECT_DOUBLE_EQ(V(s, MainSeries, 1), N(2));
}

TEST(ReaderPasses, FillingNeverGoesBeyondTheCountedCapacity) {
    // Pins: a file that grows between the counting and the filling pass is read up to the
    // counted rows; one that shrinks gives the rows it still has.
    const std::string names = "1,0\r\n\"x\"\r\n1,0\r\n\"y\"\r\n";
    std::string shortDif, longDif;
    for (const char* line : kDifHeader)
        shortDif += std::string(line) + "\r\n";
    longDif = shortDif += names;
    for (int i = 0; i < 2; ++i)
        shortDif += "-1,0\r\nBOT\r\n0,1\r\nV\r\n0,2\r\nV\r\n";
    for (int i = 0; i < 50; ++i)
        longDif += "-1,0\r\nBOT\r\n0,1\r\nV\r\n0,2\r\nV\r\n";
    shortDif += "-1,0\r\nEOD\r\n";
    longDif += "-1,0\r\nEOD\r\n";
    std::string shortCsv = "2,\"P\"\r\n1,2\r\n3,4\r\n", longCsv = "50,\"P\",\"A\"\r\n";
    for (int i = 0; i < 50; ++i)
        longCsv += "1,2,3\r\n";

    const struct {
        FileFormat format;
        const std::string& counted;
        const std::string& filled;
        unsigned expected;
    } cases[] = {
        {FileFormat::Dif, shortDif, longDif, 2},
        {FileFormat::Div, longDif, shortDif, 2},
        {FileFormat::Csv, shortCsv, longCsv, 2},
        {FileFormat::Wor, longCsv, shortCsv, 2},
    };
    for (const auto& c : cases) {
        LineReader counter(c.counted);
        const long count = CountRows(c.format, counter);
        Series s;
        ASSERT_TRUE(s.Allocate(static_cast<unsigned>(count)));
        LineReader filler(c.filled);
        EXPECT_EQ(FillRows(c.format, filler, s), c.expected) << static_cast<int>(c.format);
        EXPECT_EQ(s.Count(), c.expected);
        EXPECT_DOUBLE_EQ(V(s, MainSeries, 0), N(c.expected));
    }
}

TEST_F(Reader, FailuresNameTheFileAndLeaveTheSeries) {
    Series s = MakeSeries({{1, 2, 3}, {4, 5, 6}});
    const std::string missing = dir.File("ABSENT.DIF");
    core::Expected<void> r = LoadFile(missing, s, {".DIF"});
    EXPECT_EQ(ErrorOf(r), FileError::NotFound);
    EXPECT_EQ(r.message(), missing + " : fichier introuvable");

    r = LoadFile(dir.Path(), s, {".DIF"});
    EXPECT_EQ(ErrorOf(r), FileError::IsDirectory);
    EXPECT_EQ(r.message(), dir.Path() + " : c'est un répertoire");

    // A pipe is refused at once rather than waited on.
    const std::string fifo = dir.File("TUBE.CSV");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    r = LoadFile(fifo, s, {".CSV"});
    EXPECT_EQ(ErrorOf(r), FileError::NotRegularFile);

    EXPECT_EQ(s.Count(), 2u);
    EXPECT_EQ(s.Capacity(), 2u);
    EXPECT_DOUBLE_EQ(V(s, AuxSeries, 2), N(6.0));
}

} // namespace
