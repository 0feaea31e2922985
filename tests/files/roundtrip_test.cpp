// What SaveFile writes, LoadFile reads back: count, values to the written decimals,
// ColumnCount and the names each format carries, in every format.
#include "files/measure_file.h"

#include "files_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace core;
using namespace files;

namespace {

// Two series, five formats and three decimal settings make 30 round trips. A path is reused for
// the three settings of a format, so later saves replace an existing file, and each load fills a
// new Series so that nothing from an earlier one can satisfy the checks.
TEST(RoundTrip, EveryFormatReadsBackWhatItWrote) {
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    Series three =
        MakeSeries({{0, 1.25, -3.5}, {0.5, -1234.567, 0.001}, {1, 98765.4321, 12.5}, {1.5, -0.0004, 7}}, 3,
                   "durée (s)", "tension (V)", "intensité");
    // The third value of each point is only a filler: with two columns the comparison stops before
    // it, since a two-column CSV loads with the main column copied into the auxiliary one.
    Series two = MakeSeries({{0, 1, 0}, {1, -2.5, 0}, {2, 3.14159, 0}}, 2, "t", "U");
    const char* formats[] = {".DIF", ".DIV", ".CSV", ".WOR", ".RRR"};
    for (const Series* original : {&three, &two}) {
        for (const char* ext : formats) {
            for (unsigned decimals : {0u, 3u, 6u}) {
                const std::string path = dir.File(std::string("MESURE") + ext);
                ASSERT_TRUE(SaveFile(path, *original, {ext, decimals})) << ext;
                Series back;
                ASSERT_TRUE(LoadFile(path, back, {ext})) << ext;
                const std::string where = std::string(ext) + " decimals " + std::to_string(decimals) +
                                          " columns " + std::to_string(original->ColumnCount);
                ASSERT_EQ(back.Count(), original->Count()) << where;
                EXPECT_EQ(back.ColumnCount, original->ColumnCount) << where;
                EXPECT_EQ(back.MainName, original->MainName) << where;
                const bool rrr = std::string_view(ext) == ".RRR";
                const bool csv = std::string_view(ext) == ".CSV" || std::string_view(ext) == ".WOR";
                // The header line of these two formats holds the count, the main name and the
                // auxiliary name, so the abscissa name has nowhere to be kept.
                if (!csv) {
                    EXPECT_EQ(back.AbscissaName, original->AbscissaName) << where;
                }
                if (original->ColumnCount == 3) {
                    EXPECT_EQ(back.AuxName, original->AuxName) << where;
                }
                const unsigned columns = original->ColumnCount;
                // Points are numbered from 1; index 0 of a column holds the count.
                for (unsigned i = 1; i <= original->Count(); ++i)
                    for (unsigned c = 0; c < columns; ++c) {
                        // The cast relies on the enum numbering the columns from 0 in the order
                        // abscissa, main, auxiliary.
                        const auto k = static_cast<SeriesKind>(c);
                        const double want = static_cast<double>(original->At(k, i).Value());
                        // RRR keeps 15 digits whatever the decimals (the Real's 12 remain);
                        // the others are within half a unit of the last decimal written.
                        const double tolerance = rrr ? 1e-11 * std::max(1.0, std::fabs(want))
                                                     : 0.5 * std::pow(10.0, -double(decimals)) + 1e-9;
                        // With 3 decimals the bound is 0.0005 plus 1e-9, so -0.0004 may come back
                        // as 0; with 0 decimals it is 0.5, so -3.5 passes as -3 or -4. The 1e-9
                        // absorbs binary error in such halfway cases. For .RRR the bound grows
                        // with the value: about 1e-6 for 98765.4321.
                        EXPECT_NEAR(static_cast<double>(back.At(k, i).Value()), want, tolerance)
                            << where << " point " << i << " column " << c;
                    }
            }
        }
    }
}

TEST(RoundTrip, CsvAndWorNamesHoldingTheSeparatorOrFortyCharactersReadBackWhole) {
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    const std::string forty(40, 'n');
    for (const char* ext : {".CSV", ".WOR"}) {
        for (unsigned columns : {2u, 3u}) {
            // The main name contains both the comma that separates CSV cells and the semicolon
            // that separates WOR cells, so one name tests the quoting in both formats.
            Series s = MakeSeries({{1, 2, 3}}, columns, "t", "U, V; W", forty);
            const std::string path = dir.File(std::string("NOMS") + ext);
            ASSERT_TRUE(SaveFile(path, s, {ext, 3})) << ext;
            Series back;
            ASSERT_TRUE(LoadFile(path, back, {ext})) << ext;
            const std::string where = std::string(ext) + " columns " + std::to_string(columns);
            EXPECT_EQ(back.ColumnCount, columns) << where;
            EXPECT_EQ(back.MainName.str(), "U, V; W") << where;
            if (columns == 3) {
                EXPECT_EQ(back.AuxName.str(), forty) << where;
            }
            // If the header line were taken for a point, 2.0 would no longer be at index 1.
            EXPECT_DOUBLE_EQ(static_cast<double>(back.P(1).Value()), 2.0) << where;
        }
    }
}

TEST(RoundTrip, LongFilesReadBackWhole) {
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    // MaxCapacity is 10921, the largest count the reader accepts.
    for (unsigned count : {1200u, Series::MaxCapacity}) {
        Series s;
        ASSERT_TRUE(s.Allocate(count));
        for (unsigned i = 1; i <= count; ++i) {
            s.X(i) = 0.01 * i;
            // Abscissas and main values need at most two decimals, so saving with 3 loses nothing:
            // point 10921 holds 109.21 and 57 - 48.5 = 8.5.
            s.P(i) = static_cast<double>(i % 97) - 48.5;
            // Most of these quotients do not fit in 3 decimals, and the auxiliary values are not
            // compared below.
            s.A(i) = 1.0 / i;
        }
        s.SetCount(count);
        s.ColumnCount = 3;
        for (const char* ext : {".DIF", ".CSV", ".RRR"}) {
            const std::string path = dir.File(std::string("LONG") + ext);
            ASSERT_TRUE(SaveFile(path, s, {ext, 3})) << ext;
            Series back;
            ASSERT_TRUE(LoadFile(path, back, {ext})) << ext;
            ASSERT_EQ(back.Count(), count) << ext;
            // Checking the last point is enough to show a dropped or repeated row, which would
            // shift its abscissa by 0.01.
            EXPECT_NEAR(static_cast<double>(back.X(count).Value()), 0.01 * count, 1e-9) << ext;
            EXPECT_NEAR(static_cast<double>(back.P(count).Value()), static_cast<double>(count % 97) - 48.5,
                        1e-9)
                << ext;
        }
    }
}

} // namespace
