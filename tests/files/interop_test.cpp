// Our files read by real spreadsheet programs, and theirs read by us: LibreOffice
// (soffice) and Gnumeric (ssconvert) convert our DIF, DIV and CSV files to CSV, and
// their CSV and DIF files load with the right values. Skipped when a program is absent.
#include "files/measure_file.h"

#include "core/charset.h"
#include "files_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Writes small measurement files into a scratch folder, has command-line spreadsheets convert them
// in child processes, then checks the results in two ways: cell by cell with ParseCsv and
// CellValue, and by loading them back through LoadFile. Each fixture's SetUp writes the inputs. A
// test then starts its Child objects, which run at the same time, and must see Wait return 0 for
// each one before it opens what that child wrote. The children of a test append to one log in the
// scratch folder, which failed assertions print.
extern char** environ;

using namespace core;
using namespace files;

namespace {

// Tries each PATH entry in turn: "/usr/bin:/bin" tests "/usr/bin/soffice", then "/bin/soffice". An
// unset PATH counts as empty and gives false. Empty entries are passed over, so the current
// directory is not searched through them.
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        // Without a colon the count is npos, and substr then takes all that is left, which is the
        // last entry.
        const std::string dir(rest.substr(0, colon));
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        // Needed to end the loop: npos + 1 wraps to 0, so remove_prefix would remove nothing and
        // the last entry would be tried forever.
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

// A program started without a shell, its output to a log file, HOME and a few variables
// set for it alone.
class Child {
  public:
    // The process starts in the constructor, so building several objects in a row runs the
    // programs side by side. Entries of extraEnv have the form "NAME=value" and replace inherited
    // variables of the same name.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
          const std::string& log) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string_view entry(*e);
            bool replaced = false;
            // The names are compared with their "=" included, so "HOME=" replaces only HOME and
            // not a longer name that begins the same way.
            for (const std::string& extra : extraEnv)
                replaced |= entry.substr(0, entry.find('=') + 1) == extra.substr(0, extra.find('=') + 1);
            if (!replaced) env.emplace_back(entry);
        }
        // Added after the inherited entries were filtered, so a replaced name does not appear
        // twice, where the child could pick up the old value.
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        // These arrays only borrow the characters of argv and env. Both must be complete by now,
        // because a later push into env could move its strings and leave the pointers dangling.
        std::vector<char*> args, envp;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        // posix_spawnp takes no lengths; a null pointer marks the end of each array.
        args.push_back(nullptr);
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // With /dev/null as its input, a program that asks a question gets end of file instead of
        // waiting for an answer.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // O_APPEND sends each write to the end of the file, so children sharing the log do not
        // overwrite one another.
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        // The actions run in the order they were added: descriptor 1 must already be the log when
        // it is copied to 2, or errors would go to the test's own output.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // A failure is reported by the return value. Setting the pid to -1 lets Wait report it, so
        // a program that could not be started fails the test's check for status 0.
        if (posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // The exit status; a child still running after a generous delay is stopped (-1).
    int Wait() {
        if (m_pid < 0) return -1;
        const std::optional<int> status = testsupport::WaitForChild(m_pid, 180);
        // A child ended by a signal has no exit status and also gives -1, so comparing with 0
        // covers every way of failing.
        return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }

  private:
    pid_t m_pid = -1;
};

// The cells of a CSV text: fields split at `sep`, double quotes removed.
std::vector<std::vector<std::string>> ParseCsv(std::string_view text, char sep) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string cell;
    // Stays set across separators and line ends, so that inside quotes both are ordinary
    // characters of the cell.
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one: "a""b" gives a"b. The second one is
            // skipped here, or it would be taken for the closing quote.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                cell += '"', ++i;
            else if (c == '"')
                quoted = false;
            else
                cell += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == sep) {
            row.push_back(cell);
            cell.clear();
        } else if (c == '\n' || c == '\r') {
            // CR LF counts as one line end; otherwise each such line would be followed by an extra
            // row.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            // A blank line becomes a row with one empty cell. It therefore counts in the exact row
            // total that ExpectValues checks.
            row.push_back(cell);
            rows.push_back(row);
            row.clear();
            cell.clear();
        } else {
            cell += c;
        }
    }
    // Keeps a last line that has no line end; after a final line end both are empty and no row is
    // added.
    if (!cell.empty() || !row.empty()) {
        row.push_back(cell);
        rows.push_back(row);
    }
    return rows;
}

// The whole cell must be a number, otherwise the result is NaN, which fails any EXPECT_NEAR.
// "-1234,567" gives -1234.567 with decimalComma; without it strtod stops at the comma and the cell
// is NaN. Leading blanks are accepted by strtod.
double CellValue(std::string cell, bool decimalComma) {
    if (decimalComma)
        for (char& c : cell)
            if (c == ',') c = '.';
    char* end = nullptr;
    const double v = std::strtod(cell.c_str(), &end);
    // An empty cell needs its own test: strtod returns 0 for it with end already at the
    // terminator, so it would pass for a real zero.
    return end && *end == '\0' && !cell.empty() ? v : NAN;
}

constexpr unsigned kDecimals = 3;
// Half a unit of the third decimal, the most that rounding to kDecimals can move a value, plus a
// little for binary rounding in the comparison.
constexpr double kTolerance = 0.0005 + 1e-9;

class Interop : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps gtest from running the test body, so no test works on
        // missing input files.
        ASSERT_TRUE(dir.Ok());
        // The points mix signs and sizes: 0.001 uses the last decimal written, and 98765.432 has
        // eight significant digits, more than some writers keep. The "é" shows whether the code
        // page survives the trip.
        series = MakeSeries({{0, 1.25, -3.5}, {0.5, -1234.567, 0.001}, {1, 98765.432, 12.5}}, 3, "t (s)",
                            "U é", "I (mA)");
        ASSERT_TRUE(SaveFile(dir.File("MESURE.DIF"), series, {".DIF", kDecimals}));
        ASSERT_TRUE(SaveFile(dir.File("TENSION.DIV"), series, {".DIV", kDecimals}));
        ASSERT_TRUE(SaveFile(dir.File("COURANT.CSV"), series, {".CSV", kDecimals}));
    }

    // The value rows of a converted file (from `firstRow` on) are the series' points.
    void ExpectValues(const std::vector<std::vector<std::string>>& rows, std::size_t firstRow,
                      bool decimalComma, const std::string& what) {
        // The total must match exactly, so a stray row at the end fails too. It also keeps the
        // indexing below in bounds.
        ASSERT_EQ(rows.size(), firstRow + series.Count()) << what;
        for (unsigned i = 1; i <= series.Count(); ++i) {
            // Points count from 1 and rows from 0: with one heading row (firstRow 1), point 1 is
            // rows[1].
            const auto& row = rows[firstRow + i - 1];
            ASSERT_GE(row.size(), 3u) << what;
            for (unsigned c = 0; c < 3; ++c)
                EXPECT_NEAR(CellValue(row[c], decimalComma),
                            static_cast<double>(series.At(static_cast<SeriesKind>(c), i).Value()), kTolerance)
                    << what << " point " << i << " column " << c << " cell \"" << row[c] << "\"";
        }
    }

    // A file written by a spreadsheet loads with the series' values, to the written
    // decimals and, when the writer keeps fewer digits, to `significant` digits.
    void ExpectLoads(const std::string& path, std::string_view extension, int significant = 0) {
        Series back;
        // The extension passed here selects the format, whatever the path ends in; this lets one
        // ".csv" file be read both as ".WOR" and as ".CSV".
        const core::Expected<void> r = LoadFile(path, back, {extension});
        ASSERT_TRUE(r) << r.message();
        ASSERT_EQ(back.Count(), series.Count()) << path;
        EXPECT_EQ(back.ColumnCount, 3u) << path;
        for (unsigned i = 1; i <= series.Count(); ++i)
            for (unsigned c = 0; c < 3; ++c) {
                const auto k = static_cast<SeriesKind>(c);
                const double want = static_cast<double>(series.At(k, i).Value());
                // Rounding to n significant digits moves a value by at most 0.5 * 10^(1-n) of
                // itself. For 6 digits that is 0.000005, or about 0.49 on 98765.432, and 98765.4
                // is off by only 0.032. With 0 only kTolerance applies.
                const double relative = significant > 0 ? 0.5 * std::pow(10.0, 1 - significant) : 0;
                EXPECT_NEAR(static_cast<double>(back.At(k, i).Value()), want,
                            kTolerance + relative * std::fabs(want))
                    << path << " point " << i << " column " << c;
            }
    }

    std::string Log() const { return Cp437ToUtf8(ReadFile(dir.File("log"))); }

    TempDir dir;
    Series series;
};

TEST_F(Interop, LibreOfficeReadsOurFilesAndWeReadItsFiles) {
    if (!OnPath("soffice")) GTEST_SKIP() << "soffice absent (paquet libreoffice-calc) : test ignoré";
    const std::string home = dir.File("home");
    mkdir(home.c_str(), 0700);
    // A French profile, so that the decimal commas of ".DIV" read as such.
    const std::string french = dir.File("profile-fr");
    // The profile has to be complete before soffice starts, since the locale is read from it at
    // startup.
    std::filesystem::create_directories(french + "/user");
    WriteFile(french + "/user/registrymodifications.xcu",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
              "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
              "<item oor:path=\"/org.openoffice.Setup/L10N\"><prop oor:name=\"ooSetupSystemLocale\" "
              "oor:op=\"fuse\"><value>fr-FR</value></prop></item>\n</oor:items>\n");
    // 3 is LibreOffice's number for code page 437; every text cell is quoted on output.
    const std::string csvOut = "csv:Text - txt - csv (StarCalc):44,34,3,1,,0,true";
    // Same options with ";" (59) in place of "," (44) as separator, because the French output uses
    // the comma inside its numbers.
    const std::string worOut = "csv:Text - txt - csv (StarCalc):59,34,3,1,,0,true";
    const std::vector<std::string> env = {"HOME=" + home, "LC_ALL=C.UTF-8"};
    // `in` names the import filter and `out` the target format with its options. The result takes
    // the base name of the input: MESURE.DIF converted to csv lands in outDir as MESURE.csv.
    const auto soffice = [&](const std::string& profile, const std::string& in, const std::string& out,
                             const std::string& outDir, const std::string& file) {
        return std::vector<std::string>{"soffice",
                                        "-env:UserInstallation=file://" + profile,
                                        "--headless",
                                        "--infilter=" + in,
                                        "--convert-to",
                                        out,
                                        "--outdir",
                                        outDir,
                                        file};
    };
    // The four conversions run side by side, each with its own profile.
    Child dif(soffice(dir.File("profile-1"), "DIF:3", csvOut, dir.File("out-dif"), dir.File("MESURE.DIF")),
              env, dir.File("log"));
    // Only this conversion uses the French profile: under it "  1,250" is a number, where an
    // English locale would not read it as 1.25.
    Child div(soffice(french, "DIF:3", worOut, dir.File("out-div"), dir.File("TENSION.DIV")), env,
              dir.File("log"));
    Child csv(
        soffice(dir.File("profile-2"), "CSV:44,34,3", csvOut, dir.File("out-csv"), dir.File("COURANT.CSV")),
        env, dir.File("log"));
    Child toDif(
        soffice(dir.File("profile-3"), "CSV:44,34,3", "dif", dir.File("out-todif"), dir.File("COURANT.CSV")),
        env, dir.File("log"));
    ASSERT_EQ(dif.Wait(), 0) << Log();
    ASSERT_EQ(div.Wait(), 0) << Log();
    ASSERT_EQ(csv.Wait(), 0) << Log();
    ASSERT_EQ(toDif.Wait(), 0) << Log();

    const std::vector<std::string> names = {"t (s)", "U é", "I (mA)"};
    // The export options asked for code page 437, so the text is converted before "é" can equal
    // the UTF-8 literal in names.
    const auto fromDif = ParseCsv(Cp437ToUtf8(ReadFile(dir.File("out-dif/MESURE.csv"))), ',');
    ASSERT_FALSE(fromDif.empty()) << Log();
    EXPECT_EQ(fromDif[0], names);
    ExpectValues(fromDif, 1, false, "DIF");

    const auto fromDiv = ParseCsv(Cp437ToUtf8(ReadFile(dir.File("out-div/TENSION.csv"))), ';');
    ASSERT_FALSE(fromDiv.empty()) << Log();
    EXPECT_EQ(fromDiv[0], names);
    ExpectValues(fromDiv, 1, true, "DIV");

    const auto fromCsv = ParseCsv(Cp437ToUtf8(ReadFile(dir.File("out-csv/COURANT.csv"))), ',');
    ASSERT_FALSE(fromCsv.empty()) << Log();
    // Our CSV files carry the number of points, here 3, where the abscissa name would stand.
    EXPECT_EQ(fromCsv[0], (std::vector<std::string>{"3", "U é", "I (mA)"}));
    ExpectValues(fromCsv, 1, false, "CSV");

    // Their files, back in: CSV with points and with decimal commas (our ".WOR"), and DIF.
    ExpectLoads(dir.File("out-dif/MESURE.csv"), ".CSV");
    ExpectLoads(dir.File("out-div/TENSION.csv"), ".WOR");
    // The same French file read as what its name says, a ".csv", with its names.
    ExpectLoads(dir.File("out-div/TENSION.csv"), ".CSV");
    Series fromFrench;
    ASSERT_TRUE(LoadFile(dir.File("out-div/TENSION.csv"), fromFrench, {".CSV"}));
    EXPECT_EQ(fromFrench.AbscissaName.str(), "t (s)");
    EXPECT_EQ(fromFrench.MainName.str(), "U é");
    ExpectLoads(dir.File("out-todif/COURANT.dif"), ".DIF");
    Series named;
    ASSERT_TRUE(LoadFile(dir.File("out-dif/MESURE.csv"), named, {".CSV"}));
    EXPECT_EQ(named.MainName.str(), "U é");
    EXPECT_EQ(named.AuxName.str(), "I (mA)");
}

TEST_F(Interop, GnumericReadsOurFilesAndWeReadItsFiles) {
    if (!OnPath("ssconvert")) GTEST_SKIP() << "ssconvert absent (paquet gnumeric) : test ignoré";
    const std::string home = dir.File("home");
    mkdir(home.c_str(), 0700);
    const std::vector<std::string> env = {"HOME=" + home, "LC_ALL=C.UTF-8"};
    const std::string log = dir.File("log");
    Child dif({"ssconvert", "-I", "Gnumeric_dif:dif", dir.File("MESURE.DIF"), dir.File("g-dif.csv")}, env,
              log);
    // -E gives the encoding of the input, needed for the "é". The output is UTF-8, which is why
    // the results below are read without Cp437ToUtf8. -I forces the importer, and the suffix of
    // the output file picks the exporter.
    Child csv({"ssconvert", "-E", "IBM437", "-I", "Gnumeric_stf:stf_csvtab", dir.File("COURANT.CSV"),
               dir.File("g-csv.csv")},
              env, log);
    Child toDif({"ssconvert", "-E", "IBM437", "-I", "Gnumeric_stf:stf_csvtab", dir.File("COURANT.CSV"),
                 dir.File("g-todif.dif")},
                env, log);
    ASSERT_EQ(dif.Wait(), 0) << Log();
    ASSERT_EQ(csv.Wait(), 0) << Log();
    ASSERT_EQ(toDif.Wait(), 0) << Log();

    // Gnumeric reads DIF strings as UTF-8 only, so the code page 437 "é" of the main
    // name does not come through; the plain names and every value do.
    const auto fromDif = ParseCsv(ReadFile(dir.File("g-dif.csv")), ',');
    ASSERT_FALSE(fromDif.empty()) << Log();
    // Checked first because cells 0 and 2 are indexed below.
    ASSERT_EQ(fromDif[0].size(), 3u);
    EXPECT_EQ(fromDif[0][0], "t (s)");
    EXPECT_EQ(fromDif[0][2], "I (mA)");
    ExpectValues(fromDif, 1, false, "DIF");

    const auto fromCsv = ParseCsv(ReadFile(dir.File("g-csv.csv")), ',');
    ASSERT_FALSE(fromCsv.empty()) << Log();
    EXPECT_EQ(fromCsv[0], (std::vector<std::string>{"3", "U é", "I (mA)"}));
    ExpectValues(fromCsv, 1, false, "CSV");

    ExpectLoads(dir.File("g-dif.csv"), ".CSV");
    // Gnumeric's DIF writer keeps six significant digits (98765.432 becomes 98765.4).
    ExpectLoads(dir.File("g-todif.dif"), ".DIF", 6);
}

TEST_F(Interop, GnumericReadsOurDecimalCommas) {
    if (!OnPath("ssconvert")) GTEST_SKIP() << "ssconvert absent (paquet gnumeric) : test ignoré";
    const std::string home = dir.File("home");
    mkdir(home.c_str(), 0700);
    Child div({"ssconvert", "-I", "Gnumeric_dif:dif", dir.File("TENSION.DIV"), dir.File("g-div.csv")},
              {"HOME=" + home, "LC_ALL=C.UTF-8"}, dir.File("log"));
    ASSERT_EQ(div.Wait(), 0) << Log();
    // Gnumeric's DIF reader takes numbers with a decimal point only: "  1,250" reads as 1.
    const auto fromDiv = ParseCsv(ReadFile(dir.File("g-div.csv")), ',');
    // One heading row and three points; the rows indexed below depend on it.
    ASSERT_EQ(fromDiv.size(), 4u) << Log();
    EXPECT_EQ(fromDiv[0][0], "t (s)");
    // Uses the main value of the first point, 1.25, as a probe: exactly 1 means the reader stopped
    // at the comma. Any other result, NaN included, goes on to the full comparison and can fail
    // there.
    if (CellValue(fromDiv[1][1], false) == 1.0)
        GTEST_SKIP() << "Gnumeric lit les virgules décimales du format .DIV comme des fins de nombre : "
                        "valeurs .DIV non vérifiées";
    ExpectValues(fromDiv, 1, false, "DIV");
}

// Values from 1E-12 to 1E12, as LibreOffice and Gnumeric write them in CSV and DIF
// (exponent forms such as "1e+06" or "1E-12" among them), read back as their values.
class InteropExponents : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.Ok());
        std::string csv = "25,\"P\",\"A\"\r\n";
        // Exponent k goes to row k + 13, so -12 to 12 fill rows 1 to 25, matching the count in the
        // first line. The first data row is "1,1E-12,-1.5E-12".
        for (int k = -12; k <= 12; ++k)
            csv += std::to_string(k + 13) + ",1E" + std::to_string(k) + ",-1.5E" + std::to_string(k) + "\r\n";
        WriteFile(dir.File("PUISSANCES.CSV"), csv);
    }

    // The file holds the 25 rows whatever the form each value took; its first row (our
    // count line) is their first row too, read as the names.
    void ExpectPowers(const std::string& path, std::string_view extension) {
        Series back;
        const core::Expected<void> r = LoadFile(path, back, {extension});
        ASSERT_TRUE(r) << r.message();
        // A mismatch prints the converted file itself, to show which form the spreadsheet gave the
        // numbers.
        ASSERT_EQ(back.Count(), 25u) << path << "\n" << ReadFile(path);
        for (int k = -12; k <= 12; ++k) {
            const auto row = static_cast<unsigned>(k + 13);
            const double p = std::pow(10.0, k);
            // The tolerance is relative because the values span 24 powers of ten: a fixed one such
            // as kTolerance would accept 0 in place of 1E-12.
            EXPECT_NEAR(static_cast<double>(back.P(row).Value()), p, 1e-6 * p) << path << " 1E" << k;
            EXPECT_NEAR(static_cast<double>(back.A(row).Value()), -1.5 * p, 1e-6 * 1.5 * p)
                << path << " 1E" << k;
        }
    }

    std::string Log() const { return ReadFile(dir.File("log")); }

    TempDir dir;
};

TEST_F(InteropExponents, LibreOfficeFilesReadAsTheirValues) {
    if (!OnPath("soffice")) GTEST_SKIP() << "soffice absent (paquet libreoffice-calc) : test ignoré";
    const std::string home = dir.File("home");
    mkdir(home.c_str(), 0700);
    const std::vector<std::string> env = {"HOME=" + home, "LC_ALL=C.UTF-8"};
    // Both conversions read the same input, so only the profile, the target format and the output
    // folder vary. Separate profiles let the two instances run at once.
    const auto soffice = [&](const std::string& profile, const std::string& out, const std::string& outDir) {
        return std::vector<std::string>{"soffice",
                                        "-env:UserInstallation=file://" + profile,
                                        "--headless",
                                        "--infilter=CSV:44,34,3",
                                        "--convert-to",
                                        out,
                                        "--outdir",
                                        outDir,
                                        dir.File("PUISSANCES.CSV")};
    };
    Child csv(
        soffice(dir.File("profile-1"), "csv:Text - txt - csv (StarCalc):44,34,3,1", dir.File("out-csv")), env,
        dir.File("log"));
    Child dif(soffice(dir.File("profile-2"), "dif", dir.File("out-dif")), env, dir.File("log"));
    ASSERT_EQ(csv.Wait(), 0) << Log();
    ASSERT_EQ(dif.Wait(), 0) << Log();
    ExpectPowers(dir.File("out-csv/PUISSANCES.csv"), ".CSV");
    ExpectPowers(dir.File("out-dif/PUISSANCES.dif"), ".DIF");
}

TEST_F(InteropExponents, GnumericFilesReadAsTheirValues) {
    if (!OnPath("ssconvert")) GTEST_SKIP() << "ssconvert absent (paquet gnumeric) : test ignoré";
    const std::string home = dir.File("home");
    mkdir(home.c_str(), 0700);
    const std::vector<std::string> env = {"HOME=" + home, "LC_ALL=C.UTF-8"};
    // No -E here, unlike the other fixture's CSV conversions: PUISSANCES.CSV holds only ASCII
    // characters.
    Child csv({"ssconvert", "-I", "Gnumeric_stf:stf_csvtab", dir.File("PUISSANCES.CSV"), dir.File("g.csv")},
              env, dir.File("log"));
    Child dif({"ssconvert", "-I", "Gnumeric_stf:stf_csvtab", dir.File("PUISSANCES.CSV"), dir.File("g.dif")},
              env, dir.File("log"));
    ASSERT_EQ(csv.Wait(), 0) << Log();
    ASSERT_EQ(dif.Wait(), 0) << Log();
    ExpectPowers(dir.File("g.csv"), ".CSV");
    ExpectPowers(dir.File("g.dif"), ".DIF");
}

} // namespace
