// Every file of the malformed folder, read in every format, loads or is refused with a
// message; nothing is ever stored beyond a series.
#include "files/measure_file.h"

#include "files_test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>

using namespace core;
using namespace files;

namespace {

const std::filesystem::path kFolder = std::filesystem::path(ONDIVAR_SOURCE_DIR) / "tests/files/malformed";

TEST(Malformed, EveryFileLoadsOrIsRefusedCleanly) {
    // Rows expected when a file is read in the format it was made for.
    const std::map<std::string, unsigned> expectedRows = {
        {"dif_no_eod.dif", 1},
        {"dif_tuple_cut.dif", 0},
        {"dif_eod_first.dif", 0},
        {"dif_lf_only.dif", 1},
        {"dif_cr_only.dif", 1},
        {"dif_third_cell_cut.dif", 0},
        {"csv_empty.csv", 0},
        {"csv_ctrl_z_middle.csv", 1},
        {"rrr_too_many_lines.rrr", 250},
        {"rrr_blank_data.rrr", 2},
        {"rrr_exponents_out_of_range.rrr", 3},
        {"rrr_short.rrr", 0},
    };
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kFolder)) {
        ++files;
        const std::string name = entry.path().filename().string();
        for (const char* ext : {".DIF", ".DIV", ".CSV", ".WOR", ".RRR"}) {
            Series s;
            const core::Expected<void> r = LoadFile(entry.path().string(), s, {ext});
            if (!r) {
                EXPECT_EQ(ErrorOf(r), FileError::TooLarge) << name << " " << ext << ": " << r.message();
                EXPECT_FALSE(r.message().empty());
                continue;
            }
            ASSERT_TRUE(s.Allocated()) << name << " " << ext;
            EXPECT_LE(s.Count(), s.Capacity()) << name << " " << ext;
            EXPECT_TRUE(s.ColumnCount == 2 || s.ColumnCount == 3) << name << " " << ext;
            std::string own = entry.path().extension().string();
            for (char& c : own)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const auto expected = expectedRows.find(name);
            if (expected != expectedRows.end() && own == ext) {
                EXPECT_EQ(s.Count(), expected->second) << name;
            }
        }
    }
    EXPECT_GT(files, 0) << "no malformed files in " << kFolder;
}

TEST(Malformed, OutOfRangeRrrValuesReadAsZero) {
    Series s;
    ASSERT_TRUE(LoadFile((kFolder / "rrr_exponents_out_of_range.rrr").string(), s, {".RRR"}));
    ASSERT_EQ(s.Count(), 3u);
    EXPECT_EQ(s.X(1).Value(), 0.0L); // 1E+9999
    EXPECT_EQ(s.P(1).Value(), 0.0L); // -1E-9999 underflows to zero
    EXPECT_EQ(s.A(1).Value(), 0.0L); // 1e40 exceeds a Real
    EXPECT_NEAR(static_cast<double>(s.X(2).Value()), -1.7e38, 1e27);
    EXPECT_EQ(s.X(3).Value(), 0.0L); // "1E" is no number
}

} // namespace
