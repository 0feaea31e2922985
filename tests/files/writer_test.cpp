// Writing the five formats: the exact lines, the empty window, the code page, and saves
// that fail without touching the previous file.
#include "files/measure_file.h"

#include "files_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace core;
using namespace files;

namespace {

// The line count follows from the layout: 12 header lines, one tuple for the names and one per
// point, each of 2 lines plus 2 per column, then 2 closing lines. Two columns and three points
// give 12 + 6 + 3 x 6 + 2 = 38.
TEST(Writer, DifLinesForTwoAndThreeColumns) {
    const Series two = MakeSeries({{1, 12.5, 0}, {2, -0.25, 0}, {3, 0, 0}}, 2, "t (s)", "U");
    const std::vector<std::string> lines = SplitDosLines(MeasureFileText(two, {".DIF", 3}));
    ASSERT_EQ(lines.size(), 38u);
    EXPECT_EQ(lines[4], "0,2");
    EXPECT_EQ(lines[7], "0,4");
    const std::vector<std::string> head(lines.begin(), lines.begin() + 20);
    const std::vector<std::string> expected = {
        "TABLE", "0,1", "\"\"", "VECTORS", "0,2", "\"\"", "TUPLES",    "0,4", "\"\"",
        "DATA",  "0,0", "\"\"", "-1,0",    "BOT", "1,0",  "\"t (s)\"", "1,0", "\"U\"", // names tuple
        "-1,0",  "BOT"};                                                               // first point
    EXPECT_EQ(head, expected);
    // The header and the names tuple take 18 lines and "-1,0" and "BOT" two more, so the first
    // value is at index 20. The next point comes 6 lines later, which puts -0.25 at 28 where the
    // first point has 12.5 at 22.
    EXPECT_EQ(lines[20], "0,1.000");
    EXPECT_EQ(lines[21], "V");
    EXPECT_EQ(lines[22], "0,12.500");
    EXPECT_EQ(lines[28], "0,-0.250");
    EXPECT_EQ(lines[36], "-1,0");
    EXPECT_EQ(lines[37], "EOD");

    const Series three = MakeSeries({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    const std::vector<std::string> l3 = SplitDosLines(MeasureFileText(three, {".DIF", 3}));
    EXPECT_EQ(l3.size(), 12u + 8 + 3 * 8 + 2);
    EXPECT_EQ(l3[4], "0,3");
    EXPECT_EQ(l3[19], "\"A\"");

    const std::vector<std::string> div = SplitDosLines(MeasureFileText(two, {".DIV", 3}));
    // .DIV keeps the line positions of .DIF but writes a decimal comma and pads the value to 8
    // characters: 2 spaces and the 6 of "12,500".
    EXPECT_EQ(div[22], "0,  12,500");
}

TEST(Writer, CsvWorAndDosLineEnds) {
    const Series s = MakeSeries({{1, 12.5, -3}, {2, 0.125, 4}});
    // Ties round up: 0.125 becomes 0.13 with 2 decimals, where printf, rounding exact ties to
    // even, would give 0.12. The 12.5 written as 13 below follows the same rule.
    EXPECT_EQ(MeasureFileText(s, {".CSV", 2}), "2,\"P\",\"A\"\r\n1.00,12.50,-3.00\r\n2.00,0.13,4.00\r\n");
    EXPECT_EQ(MeasureFileText(s, {".WOR", 1}), "2;\"P\";\"A\"\r\n1,0;12,5;-3,0\r\n2,0;0,1;4,0\r\n");
    Series two = MakeSeries({{1, 12.5, -3}}, 2);
    EXPECT_EQ(MeasureFileText(two, {".CSV", 0}), "1,\"P\"\r\n1,13\r\n");
}

TEST(Writer, RrrHeaderMarksAndScientificLines) {
    const Series two = MakeSeries({{12.5, -2, 0}}, 2, "temps", "tension");
    const std::vector<std::string> l2 = SplitDosLines(MeasureFileText(two, {".RRR"}));
    // The header takes 17 lines for two columns and 18 for three. The extra line is the third
    // name, which moves the marker lines down by one; each point then adds a line.
    ASSERT_EQ(l2.size(), 18u);
    EXPECT_EQ(l2[0], "EVARISTE REGRESSI 2.0");
    EXPECT_EQ(l2[2], " T P");
    EXPECT_EQ(l2[3], "temps");
    // The literal is split after \xFB because a hex escape takes in all the hex digits that follow
    // it; joined, the 2 would become part of the escape.
    EXPECT_EQ(l2[5], "\xFB"
                     "2 EXPR VARIABLE");
    EXPECT_EQ(l2[8], "\xFB"
                     "2 INCERT VARIABLE");
    EXPECT_EQ(l2[11], "\xFB"
                      "2 UNITE VARIABLE");
    EXPECT_EQ(l2[16], "\x7F");
    // Each value is a space and a 23-character field with 14 decimals, a four-digit exponent and
    // room for a sign, so 12.5 shows two leading spaces and -2 one.
    EXPECT_EQ(l2[17], "  1.25000000000000E+0001 -2.00000000000000E+0000");

    const Series three = MakeSeries({{1, 2, 3}}, 3, "t", "u", "i");
    const std::vector<std::string> l3 = SplitDosLines(MeasureFileText(three, {".RRR"}));
    ASSERT_EQ(l3.size(), 19u);
    EXPECT_EQ(l3[2], " T P A");
    EXPECT_EQ(l3[5], "i");
    EXPECT_EQ(l3[6], "\xFB"
                     "3 EXPR VARIABLE");
    EXPECT_EQ(l3[18].size(), 1u + 23 + 1 + 23 + 1 + 23);
}

TEST(Writer, EmptyWindowWritesTheHeaderAlone) {
    Series none2 = MakeSeries({}, 2);
    Series none3 = MakeSeries({}, 3);
    const std::vector<std::string> dif = SplitDosLines(MeasureFileText(none2, {".DIF"}));
    EXPECT_EQ(dif.size(), 12u + 6 + 2);
    EXPECT_EQ(dif[7], "0,1");
    EXPECT_EQ(MeasureFileText(none2, {".CSV"}), "0,\"P\"\r\n");
    EXPECT_EQ(MeasureFileText(none3, {".WOR"}), "0;\"P\";\"A\"\r\n");
    EXPECT_EQ(SplitDosLines(MeasureFileText(none2, {".RRR"})).size(), 17u);
    EXPECT_EQ(SplitDosLines(MeasureFileText(none3, {".RRR"})).size(), 18u);
    Series unallocated;
    EXPECT_EQ(MeasureFileText(unallocated, {".CSV"}), "0,\"P\"\r\n");
}

TEST(Writer, NamesInCodePage437) {
    // Code page 437 has é at 0x82 and µ at 0xE6. The expected strings are split after those bytes
    // because the following A and e are hex digits too.
    const Series s = MakeSeries({}, 3, "durée", "tension", "µA");
    EXPECT_EQ(MeasureFileText(s, {".CSV"}), "0,\"tension\",\"\xE6"
                                            "A\"\r\n");
    EXPECT_NE(MeasureFileText(s, {".DIF"})
                  .find("\"dur\x82"
                        "e\""),
              std::string::npos);
    EXPECT_NE(MeasureFileText(s, {".RRR"})
                  .find("\r\ndur\x82"
                        "e\r\n"),
              std::string::npos);
}

// Gives each test its own directory and a series of one point. GoogleTest builds a new fixture
// object per test, and a fatal failure in SetUp skips the test body, so no body runs without its
// directory.
class SaveFileTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.Ok()); }
    TempDir dir;
    Series series = MakeSeries({{1, 2, 3}});
};

TEST_F(SaveFileTest, WritesReplacesAndLeavesNoTemporaryFile) {
    const std::string path = dir.File("MESURE.CSV");
    // A save that overwrote the file without truncating it would leave the tail of this longer
    // text behind.
    WriteFile(path, "old contents, longer than the new ones\r\n");
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(SaveFile(path, series, {".CSV", 1}));
    EXPECT_EQ(ReadFile(path), "1,\"P\",\"A\"\r\n1.0,2.0,3.0\r\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // the replaced file's permissions stay
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        ++entries, (void)e;
    EXPECT_EQ(entries, 1);

    // Through a symbolic link, the file it points to is replaced and the link stays.
    const std::string link = dir.File("LIEN.CSV");
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    ASSERT_TRUE(SaveFile(link, series, {".CSV", 0}));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(path), "1,\"P\",\"A\"\r\n1,2,3\r\n");
}

TEST_F(SaveFileTest, StaleTemporaryFilesOfStoppedSavesAreRemovedByTheNextSave) {
    // What a save stopped by a signal leaves: its temporary file, beside the target.
    const std::string stale = dir.File(".MESURE.CSV.4242-0.tmp");
    // The temporary name is a dot, the target's name, two numbers joined by a hyphen, and .tmp.
    // One left by a save of another target is cleared as well.
    const std::string staleOther = dir.File(".AUTRE.DIF.77-12.tmp");
    const std::string fresh = dir.File(".MESURE.CSV.4243-1.tmp"); // perhaps a save under way
    const std::string notOurs = dir.File(".cache.tmp");
    const std::string data = dir.File("ANCIEN.CSV");
    for (const std::string& f : {stale, staleOther, fresh, notOurs, data})
        WriteFile(f, "x");
    // WriteFile leaves the current time on a file, so four of them are set back 120 s and fresh is
    // not. Removal needs both the age and the name pattern: .cache.tmp is old but has no numbers,
    // and ANCIEN.CSV is old but is no temporary file.
    const timeval twoMinutesAgo[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
    for (const std::string& f : {stale, staleOther, notOurs, data})
        ASSERT_EQ(utimes(f.c_str(), twoMinutesAgo), 0);

    ASSERT_TRUE(SaveFile(dir.File("MESURE.CSV"), series, {".CSV", 1}));
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_FALSE(std::filesystem::exists(staleOther));
    EXPECT_TRUE(std::filesystem::exists(fresh));
    EXPECT_TRUE(std::filesystem::exists(notOurs));
    EXPECT_TRUE(std::filesystem::exists(data));
}

TEST_F(SaveFileTest, UnknownExtensionWritesAnEmptyFileEmptyNameNothing) {
    const std::string path = dir.File("MESURE.XYZ");
    // An extension without a writer gives an empty text, which is saved as a file of zero bytes
    // and reported as success.
    ASSERT_TRUE(SaveFile(path, series, {".xyz"}));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(ReadFile(path), "");
    EXPECT_TRUE(SaveFile("", series, {".CSV"}));
}

TEST_F(SaveFileTest, FailuresNameTheFileAndKeepThePreviousOne) {
    core::Expected<void> r = SaveFile(dir.Path(), series, {".CSV"});
    EXPECT_EQ(ErrorOf(r), FileError::IsDirectory);
    EXPECT_EQ(r.message(), dir.Path() + " : c'est un répertoire");

    const std::string nowhere = dir.File("ABSENT/MESURE.CSV");
    r = SaveFile(nowhere, series, {".CSV"});
    EXPECT_EQ(ErrorOf(r), FileError::DirectoryNotFound);
    EXPECT_EQ(r.message(), nowhere + " : répertoire introuvable");
}

// Runs `body` in a child process and returns its exit status (for limits and identities
// that must not touch the test process).
template <typename Body> int InChild(Body body) {
    const pid_t pid = fork();
    // _exit ends the child at once, without running the exit handlers or flushing the stdio
    // buffers it copied from the parent.
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives 100, which none of the bodies below return. A failed
    // expectation in the child would stay in its own memory, so the bodies report through distinct
    // exit codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST_F(SaveFileTest, FullDiskKeepsThePreviousFile) {
    // A file size limit stands in for a full disk: the write fails part way.
    const std::string path = dir.File("MESURE.DIF");
    const std::string previous = "previous file\r\n";
    WriteFile(path, previous);
    Series big;
    ASSERT_TRUE(big.Allocate(1000));
    big.SetCount(1000);
    const int status = InChild([&] {
        // Passing RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. Ignored, it
        // lets the write fail with EFBIG, which must be reported as DiskFull.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const core::Expected<void> r = SaveFile(path, big, {".DIF"});
        if (ErrorOf(r) != FileError::DiskFull) return 1;
        if (r.message() != path + " : disque plein") return 2;
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(path), previous);
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        ++entries, (void)e;
    EXPECT_EQ(entries, 1); // no temporary file left behind
}

TEST_F(SaveFileTest, PermissionRefusedForReadingAndWriting) {
    // Root passes every permission check, so the child gives up root first.
    const std::string locked = dir.File("PROTEGE.CSV");
    WriteFile(locked, "1,\"P\"\r\n1,2\r\n");
    chmod(locked.c_str(), 0444);
    const std::string unreadable = dir.File("SECRET.CSV");
    WriteFile(unreadable, "1,\"P\"\r\n1,2\r\n");
    chmod(unreadable.c_str(), 0);
    const std::string closedDir = dir.File("FERME");
    mkdir(closedDir.c_str(), 0555);
    // The child may run under another user id, which must be able to pass through this directory
    // to reach the files in it.
    chmod(dir.Path().c_str(), 0755);
    const int status = InChild([&] {
        // The group goes first: once setuid has given up root, setgid would be refused. Status 10
        // tells a failed change of identity from the failures below.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
        // A child that owns the directory could rename a new file over this one, so the target's
        // own read-only mode has to be respected.
        if (SaveFile(locked, series, {".CSV"}).message() != locked + " : permission refusée") return 1;
        if (ErrorOf(SaveFile(closedDir + "/NOUVEAU.CSV", series, {".CSV"})) != FileError::PermissionDenied)
            return 2;
        Series s;
        if (LoadFile(unreadable, s, {".CSV"}).message() != unreadable + " : permission refusée") return 3;
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(locked), "1,\"P\"\r\n1,2\r\n");
    chmod(closedDir.c_str(), 0755);
}

} // namespace
