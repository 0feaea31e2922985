// Program launch: the search order, words without a shell, scripts through /bin/sh,
// the environment table, result codes, the swap message and the launch hooks. Every
// child is a small program written by the test into a temporary directory.

#include "platform/launch.h"
#include "platform/platform_state.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

using namespace platform;

namespace fs = std::filesystem;

namespace {

using testsupport::CaptureStdout;
using testsupport::ReadFile;

// The unnamed stream is destroyed at the end of its statement, so the text is written out and the
// file closed before the mode changes. Linux refuses to execute a file that is still open for
// writing.
void WriteFile(const fs::path& path, const std::string& text, fs::perms mode) {
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, mode);
}

// Octal 0744 and 0600. ReadOnly still lets the owner write; what the tests rely on is that it
// carries no execute bit.
constexpr auto Executable = fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read;
constexpr auto ReadOnly = fs::perms::owner_read | fs::perms::owner_write;

// The same program name can be planted in bin, which is on PATH, and in work, which is the current
// directory, so the label that gets recorded tells which copy ran. The current directory, the
// environment, Platform().Launch and the hooks belong to the whole process, hence the resets both
// before and after a test.
class LaunchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scratch.emplace("ondv-launch");
        root = scratch->Path();
        bin = root / "bin";
        work = root / "work";
        fs::create_directories(bin);
        fs::create_directories(work);
        // Must be read before the change to work, or TearDown would return into the scratch
        // directory.
        savedCwd = fs::current_path();
        fs::current_path(work);
        // These are created before the setenv below, so that the PATH put back at the end is the
        // one from before the test.
        for (const char* name : {"PATH", "SHELL", "TMPDIR", "TMP", "TEMP"})
            savedVariables.emplace_back(name);
        // Programs in bin win over the system's, while the scripts still find tools such as sleep
        // in the system directories.
        setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
        Platform().Launch.EnvironmentTable.reset();
        Platform().Launch.SwapMessage = SwapMessageInitial;
        SetLaunchHooks({}, {});
    }
    void TearDown() override {
        SetLaunchHooks({}, {});
        Platform().Launch.EnvironmentTable.reset();
        Platform().Launch.SwapMessage = SwapMessageInitial;
        savedVariables.clear();
        // Leaves work before the scratch directory that contains it is given up.
        fs::current_path(savedCwd);
        scratch.reset();
    }
    // A program that writes its label and arguments, one a line, into out.txt of the
    // work directory.
    void Recorder(const fs::path& path, const std::string& label) {
        // The quoted "$@" and printf '%s\n' keep blanks and backslashes inside an argument, so a
        // line of out.txt shows one word as it was passed. With label "rec" and the words a and "x
        // y" the file reads "rec\na\nx y\n". The redirection empties the file at the start of a
        // run, and its absolute path works from whatever directory the child has.
        WriteFile(path,
                  "#!/bin/sh\n{ echo '" + label +
                      "'; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                      (work / "out.txt").string() + "'\n",
                  Executable);
    }
    // Gives the last run alone. A run that did not happen leaves the previous text in place, so
    // successive checks need different labels or arguments to prove anything.
    std::string Recorded() { return ReadFile(work / "out.txt"); }

    std::optional<testsupport::ScratchDir> scratch; // kept, and named, when the test fails
    fs::path root, bin, work, savedCwd;
    // A deque builds its elements in place and does not move them as it grows, so the saved
    // variables need be neither copyable nor movable.
    std::deque<testsupport::ScopedEnv> savedVariables; // put back at the end of the test
};

TEST_F(LaunchTest, ABareNameComesFromPathOnlyAndAFailureSaysWhy) {
    Recorder(bin / "tool", "path");
    Recorder(work / "tool", "cwd");
    // A data folder holding a program named like the system's never runs it.
    Recorder(work / "xdg-open", "planted");
    // The bare name must pass over this file and reach the copy in bin, while "./plain" must
    // report this one and not fall back to PATH.
    WriteFile(work / "plain", "not a program", ReadOnly);
    Recorder(bin / "plain", "path");
    fs::create_directories(work / "undossier");
    // Found on PATH but unusable, like adir below: the search must answer with the reason,
    // NotExecutable or Directory, and not with a bare NotFound.
    WriteFile(bin / "noright", "#!/bin/sh\n", ReadOnly);
    fs::create_directories(bin / "adir");
    fs::create_directories(work / "sub");
    // Would turn up for "sub/sub-only" only if the directory part were dropped and the last part
    // looked up on PATH.
    Recorder(bin / "sub-only", "path");

    // The name is both input and output. A bare name found on PATH becomes the full path; a name
    // with "/" and a name that fails keep their text, so "noright" stays "noright" although a file
    // of that name was met.
    struct Case {
        std::string name;
        ProgramSearch found;
        std::string completed;
    } cases[] = {
        {"tool", ProgramSearch::Found, (bin / "tool").string()},
        {"./tool", ProgramSearch::Found, "./tool"},
        {"xdg-open", ProgramSearch::NotFound, "xdg-open"},
        {"plain", ProgramSearch::Found, (bin / "plain").string()},
        {"./plain", ProgramSearch::NotExecutable, "./plain"},
        {"undossier", ProgramSearch::NotFound, "undossier"},
        {"./undossier", ProgramSearch::Directory, "./undossier"},
        {"noright", ProgramSearch::NotExecutable, "noright"},
        {"adir", ProgramSearch::Directory, "adir"},
        {"missing", ProgramSearch::NotFound, "missing"},
        // A name with "/" is never searched along PATH.
        {"sub/sub-only", ProgramSearch::NotFound, "sub/sub-only"},
        {(bin / "tool").string(), ProgramSearch::Found, (bin / "tool").string()},
    };
    for (const Case& c : cases) {
        std::string name = c.name;
        EXPECT_EQ(LocateProgram(name), c.found) << c.name;
        EXPECT_EQ(name, c.completed) << c.name;
        // Starts again from the original text, since LocateProgram may have replaced it with a
        // full path.
        name = c.name;
        EXPECT_EQ(FindProgram(name), c.found == ProgramSearch::Found) << c.name;
    }

    EXPECT_EQ(ExecuteProgram("tool", ""), 0);
    EXPECT_EQ(Recorded(), "path\n");
    EXPECT_EQ(ExecuteProgram("./tool", ""), 0);
    EXPECT_EQ(Recorded(), "cwd\n");
    EXPECT_EQ(ExecuteProgram("xdg-open", ""), LaunchNotFound);
    // A start that fails carries the errno in its low byte. On Linux EISDIR is 21 and EACCES is
    // 13, so the low bytes here are 0x15 and 0x0D.
    EXPECT_EQ(ExecuteProgram("./undossier", ""), LaunchStartFailed | EISDIR);
    EXPECT_EQ(ExecuteProgram("noright", ""), LaunchStartFailed | EACCES);
}

TEST_F(LaunchTest, RelativeEntriesOfPathAreNeverSearched) {
    // The current directory is a data folder others write in, with programs planted
    // under the names the program starts on its own.
    Recorder(work / "xdg-open", "planted");
    // With work as the current directory, the PATH entry "bin" would lead to this planted copy;
    // the wanted one is reached through the absolute path of the other bin.
    fs::create_directories(work / "bin");
    Recorder(work / "bin" / "x-terminal-emulator", "planted");
    Recorder(bin / "x-terminal-emulator", "path");
    const std::string system = bin.string();
    // POSIX reads an empty PATH entry as the current directory, so the leading "::" is as relative
    // as "." or "bin". Such entries are skipped without ending the search: the absolute entry
    // after them still supplies the program.
    struct Case {
        std::string path, name;
        ProgramSearch found;
        std::string completed;
    } cases[] = {
        {".:" + system, "xdg-open", ProgramSearch::NotFound, "xdg-open"},
        {"./", "xdg-open", ProgramSearch::NotFound, "xdg-open"},
        {"bin:" + system, "x-terminal-emulator", ProgramSearch::Found, system + "/x-terminal-emulator"},
        {"::./bin/:" + system + ":.", "x-terminal-emulator", ProgramSearch::Found,
         system + "/x-terminal-emulator"},
        {"bin", "x-terminal-emulator", ProgramSearch::NotFound, "x-terminal-emulator"},
    };
    for (const Case& c : cases) {
        setenv("PATH", c.path.c_str(), 1);
        std::string name = c.name;
        EXPECT_EQ(LocateProgram(name), c.found) << c.path << " " << c.name;
        EXPECT_EQ(name, c.completed) << c.path << " " << c.name;
    }
    // Both ways of starting a program must apply the same rule as the search alone.
    setenv("PATH", ".", 1);
    EXPECT_EQ(ExecuteProgram("xdg-open", ""), LaunchNotFound);
    EXPECT_EQ(StartProgram("xdg-open", "").Result, LaunchNotFound);
    // The loop above only locates programs and the two launches must fail, so nothing in this test
    // may have written out.txt.
    EXPECT_FALSE(fs::exists(work / "out.txt")) << "a planted program ran";
}

TEST_F(LaunchTest, EmptyNameIsTheCommandInterpreter) {
    Recorder(bin / "myshell", "shell");
    // An empty name is replaced by the value of SHELL, and the parameters go to that program as
    // usual: "x" arrives as its first argument.
    setenv("SHELL", (bin / "myshell").string().c_str(), 1);
    std::string name;
    EXPECT_TRUE(FindProgram(name));
    EXPECT_EQ(name, (bin / "myshell").string());
    EXPECT_EQ(ExecuteProgram("", "x"), 0);
    EXPECT_EQ(Recorded(), "shell\nx\n");

    unsetenv("SHELL");
    // The first search filled the name in; without clearing it the second would look up myshell
    // again and not see that SHELL is gone.
    name.clear();
    EXPECT_TRUE(FindProgram(name));
    EXPECT_EQ(name, "/bin/sh");
}

TEST_F(LaunchTest, ParametersAreWordsNeverShellText) {
    Recorder(bin / "rec", "rec");
    // Blanks and tabs separate words and the rest is literal: "b;echo" stays one word, and ">" and
    // "x" are two ordinary arguments. The label and the seven words make eight lines.
    EXPECT_EQ(ExecuteProgram("rec", "  a   b;echo\t$HOME  *  `id` > x "), 0);
    EXPECT_EQ(Recorded(), "rec\na\nb;echo\n$HOME\n*\n`id`\n>\nx\n");
    // A shell would have taken "> x" as a redirection and created this file in the current
    // directory.
    EXPECT_FALSE(fs::exists(work / "x"));
}

TEST_F(LaunchTest, ScriptsRunAsTheKernelRunsThem) {
    // Neither script is executable: /bin/sh reads them.
    const std::string body =
        "{ echo script; for a in \"$@\"; do echo \"$a\"; done; } > '" + (work / "out.txt").string() + "'\n";
    WriteFile(work / "job.bat", body, ReadOnly);
    // The suffix, in whatever case, makes up for the missing execute bit, also for a name found
    // along PATH. In the search test "noright" has the same mode but no suffix and is refused.
    WriteFile(bin / "Run.Sh", body, ReadOnly);

    std::string name = "./job.bat";
    EXPECT_TRUE(FindProgram(name));
    EXPECT_EQ(ExecuteProgram("./job.bat", "one two"), 0);
    EXPECT_EQ(Recorded(), "script\none\ntwo\n");

    EXPECT_EQ(ExecuteProgram("Run.Sh", ""), 0);
    EXPECT_EQ(Recorded(), "script\n");

    // An executable script with "#!" runs under its interpreter (bash syntax that
    // /bin/sh would refuse); an executable text without "#!" goes to /bin/sh.
    if (fs::exists("/bin/bash")) {
        // The array has three elements, and ${BASH_VERSION:+bash} adds "bash" when that variable
        // is set, which gives "3bash".
        WriteFile(bin / "bashy.sh",
                  "#!/bin/bash\nwords=(a b c)\necho \"${#words[@]}${BASH_VERSION:+bash}\" > '" +
                      (work / "out.txt").string() + "'\n",
                  Executable);
        EXPECT_EQ(ExecuteProgram("bashy.sh", ""), 0);
        EXPECT_EQ(Recorded(), "3bash\n");
    }
    // The kernel refuses such a file with ENOEXEC, so the launch has to fall back to /bin/sh. The
    // "$1" shows that the arguments survive this second attempt.
    WriteFile(bin / "nohashbang", "echo plain \"$1\" > '" + (work / "out.txt").string() + "'\n", Executable);
    EXPECT_EQ(ExecuteProgram("nohashbang", "x"), 0);
    EXPECT_EQ(Recorded(), "plain x\n");

    // The whole last extension must be .bat or .sh, in either case. "a.batx" and "a.bash" merely
    // begin or end like one, and "bat" and "sh" have no dot.
    const struct {
        const char* name;
        bool script;
    } names[] = {{"a.BAT", true},   {"a.bat", true}, {"a.sh", true},    {"a.SH", true},
                 {"a.bash", false}, {"bat", false},  {"a.batx", false}, {"sh", false}};
    for (const auto& n : names)
        EXPECT_EQ(IsScriptName(n.name), n.script) << n.name;
}

TEST_F(LaunchTest, ParameterTextsAreSplitWithQuotesAndNothingExpanded) {
    // Quotes group characters without ending a word, so a"b c"d becomes "ab cd". Inside one kind
    // of quote the other kind is plain text, a backslash protects a quote within double quotes, an
    // empty pair yields an empty word, and an unclosed quote runs to the end of the text.
    const struct {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"  a   b ", {"a", "b"}},
        {"\"Mes documents/biblio.txt\"", {"Mes documents/biblio.txt"}},
        {"'Mes documents/biblio.txt' -x", {"Mes documents/biblio.txt", "-x"}},
        {"Mes\\ documents/biblio.txt", {"Mes documents/biblio.txt"}},
        {"a\"b c\"d", {"ab cd"}},
        {"'it\"s' \"it's\"", {"it\"s", "it's"}},
        {"\"a \\\" b\"", {"a \" b"}},
        {"'$HOME' \"$HOME\" `id` *", {"$HOME", "$HOME", "`id`", "*"}},
        {"\"\" ''", {"", ""}},
        {"\"unclosed quote", {"unclosed quote"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitWords(c.text), c.words) << c.text;

    // The same splitting must apply on a real launch: two quoted texts reach the child as exactly
    // two arguments.
    Recorder(bin / "rec", "rec");
    EXPECT_EQ(ExecuteProgram("rec", "\"Mes documents/biblio.txt\" 'x y'"), 0);
    EXPECT_EQ(Recorded(), "rec\nMes documents/biblio.txt\nx y\n");
}

TEST_F(LaunchTest, ResultCodes) {
    WriteFile(bin / "ok", "#!/bin/sh\nexit 0\n", Executable);
    WriteFile(bin / "three", "#!/bin/sh\nexit 3\n", Executable);
    // The shell sends the signal to itself. The sleep keeps it from reaching a normal exit, which
    // would be reported as an exit code.
    WriteFile(bin / "interrupted", "#!/bin/sh\nkill -INT $$\nsleep 5\n", Executable);
    WriteFile(bin / "terminated", "#!/bin/sh\nkill -TERM $$\nsleep 5\n", Executable);
    // Executable but no program format the system knows: the start itself fails.
    WriteFile(bin / "garbage",
              std::string("\x7f"
                          "ELF garbage",
                          12),
              Executable);

    // The high byte tells how the run ended and the low byte gives the detail: 0x00 with the exit
    // status, 0x01 with the signal, 0x02 for not found, 0x03 with the errno. SIGINT is 2, so
    // "interrupted" gives 0x0102. The garbage file also meets ENOEXEC but, unlike a text without
    // "#!", is reported as a failure.
    const struct {
        const char* program;
        std::uint16_t result;
    } cases[] = {
        {"ok", 0x0000},
        {"three", 0x0003},
        {"interrupted", static_cast<std::uint16_t>(0x0100 | SIGINT)},
        {"terminated", static_cast<std::uint16_t>(0x0100 | SIGTERM)},
        {"missing", 0x0200},
        {"garbage", static_cast<std::uint16_t>(0x0300 | ENOEXEC)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExecuteProgram(c.program, ""), c.result) << c.program;
}

TEST_F(LaunchTest, CtrlCInTheChildLeavesTheProgramRunning) {
    // The child sends SIGINT to its parent, as the terminal does to the whole
    // foreground group; the program must survive it and get the child's result.
    WriteFile(bin / "poke", "#!/bin/sh\nkill -INT $PPID\nexit 4\n", Executable);
    // $PPID is the test process itself because no shell stands between the two. Were SIGINT not
    // held off during the run, the whole test program would die here.
    EXPECT_EQ(ExecuteProgram("poke", ""), 4);
    struct sigaction now {};
    // With a null new action, sigaction only reads the current one.
    sigaction(SIGINT, nullptr, &now);
    EXPECT_NE(now.sa_handler, SIG_IGN) << "SIGINT handling restored after the child";
}

TEST_F(LaunchTest, SwapMessageAndHooksSurroundTheChild) {
    WriteFile(bin / "hello", "#!/bin/sh\nprintf 'child'\n", Executable);
    // The marks make the order visible in the captured text: first hook, message, child, second
    // hook.
    SetLaunchHooks([] { std::printf("<"); }, [] { std::printf(">"); });

    EXPECT_EQ(Platform().Launch.SwapMessage.str(), "Frappez EXIT pour revenir au programme");
    // The child writes straight to the descriptor while the program's own output goes through
    // stdio's buffer. The text comes out in this order only if that buffer is flushed before the
    // child starts.
    std::string out = CaptureStdout([] { EXPECT_EQ(ExecuteProgram("hello", ""), 0); });
    EXPECT_EQ(out, "<Frappez EXIT pour revenir au programmechild>");

    // The temporary shell changes the text for the rest of the run.
    Platform().Launch.SwapMessage = SwapMessageShell;
    out = CaptureStdout([] { EXPECT_EQ(ExecuteProgram("hello", ""), 0); });
    EXPECT_EQ(out, "<Frappez EXIT pour revenir à Ondivarchild>");
    // Run a second time to show that a launch does not put the initial message back.
    out = CaptureStdout([] { EXPECT_EQ(ExecuteProgram("hello", ""), 0); });
    EXPECT_EQ(out, "<Frappez EXIT pour revenir à Ondivarchild>");

    // A program that is not found hands nothing over and writes nothing.
    out = CaptureStdout([] { EXPECT_EQ(ExecuteProgram("missing", ""), 0x0200); });
    // An empty capture also proves that neither hook ran, since "<" and ">" would show.
    EXPECT_EQ(out, "");
}

TEST_F(LaunchTest, EnvironmentTable) {
    setenv("ONDV_OUTSIDE", "outside", 1);
    EXPECT_EQ(GetEnvironmentString("ONDV_OUTSIDE").str(), "outside");
    EXPECT_EQ(GetEnvironmentString("ondv_outside").str(), "") << "the process environment is case-sensitive";

    // Once set, the table replaces the process environment for lookups: ONDV_OUTSIDE is still
    // exported but now gives "". Table names match whole and without regard to case, and the value
    // starts after the first "=", so "A=b=c" gives "b=c".
    Platform().Launch.EnvironmentTable = std::vector<std::string>{"Path=/x", "PATHX=no", "EMPTY=", "A=b=c"};
    const struct {
        const char* name;
        const char* value;
    } lookups[] = {{"path", "/x"}, {"PATH", "/x"}, {"PATHX", "no"},     {"PAT", ""},
                   {"EMPTY", ""},  {"A", "b=c"},   {"ONDV_OUTSIDE", ""}};
    for (const auto& l : lookups)
        EXPECT_EQ(GetEnvironmentString(l.name).str(), l.value) << l.name;

    // With useTable the child sees exactly the table's strings.
    Platform().Launch.EnvironmentTable = std::vector<std::string>{"ALPHA=1", "BETA=two words"};
    // The program env is run directly because a shell could add variables of its own, such as PWD,
    // and spoil the exact comparison.
    std::string out =
        CaptureStdout([] { EXPECT_EQ(ExecuteProgram("/usr/bin/env", "", 1, 0xFFFF, true), 0); });
    EXPECT_EQ(out, std::string(SwapMessageInitial) + "ALPHA=1\nBETA=two words\n");

    // Without it the child inherits the program's environment.
    out = CaptureStdout([] { EXPECT_EQ(ExecuteProgram("/usr/bin/env", "", 1, 0xFFFF, false), 0); });
    // The table is still set at this point; the last argument alone decides which environment the
    // child gets.
    EXPECT_NE(out.find("ONDV_OUTSIDE=outside\n"), std::string::npos);
    EXPECT_EQ(out.find("ALPHA=1"), std::string::npos);
}

TEST_F(LaunchTest, FileExistsAndSwapDirectory) {
    WriteFile(work / "file", "x", ReadOnly);
    EXPECT_TRUE(FileExists("file"));
    EXPECT_TRUE(FileExists((work / "file").string()));
    EXPECT_FALSE(FileExists("missing"));
    EXPECT_FALSE(FileExists(work.string())) << "a directory is not a file";
    EXPECT_FALSE(FileExists(""));

    using Value = std::optional<std::string>;
    const std::string dir = root.string();
    // An absent value stands for an unset variable, and an empty result for the current directory.
    // Trailing slashes shrink to one, yet "/" stays "/". In the fourth case TMP decides and the
    // bad TEMP is not consulted.
    const struct {
        Value tmpdir, tmp, temp;
        std::string expected;
    } cases[] = {
        {{}, {}, {}, ""},
        {dir, {}, {}, dir + "/"},
        {dir + "///", {}, {}, dir + "/"},
        {{}, dir, "/nowhere", dir + "/"},
        {{}, {}, dir, dir + "/"},
        {"/", {}, {}, "/"},
        // The first variable set decides; a bad one means the current directory.
        {dir + "/missing", dir, {}, ""},
        {{}, (work / "file").string(), {}, ""},
    };
    // Every case handles all three variables, unsetting those without a value, so nothing leaks in
    // from the case before or from the user's environment.
    auto set = [](const char* name, const Value& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    };
    for (const auto& c : cases) {
        set("TMPDIR", c.tmpdir);
        set("TMP", c.tmp);
        set("TEMP", c.temp);
        EXPECT_EQ(SwapDirectory().str(), c.expected)
            << c.tmpdir.value_or("-") << " " << c.tmp.value_or("-") << " " << c.temp.value_or("-");
    }
}

TEST_F(LaunchTest, RunAndCaptureReadsTheChildsOutput) {
    WriteFile(bin / "talk", "#!/bin/sh\necho \"$1-$ONDV_X\"\nexit 2\n", Executable);
    const std::vector<std::string> env{"ONDV_X=y"};
    // The table passed to the child has no PATH, yet talk is found: the search uses the program's
    // own PATH.
    auto run = RunAndCapture({"talk", "hi"}, &env);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->Output, "hi-y\n");
    // A nonzero exit status still counts as a run that took place; only a command that cannot be
    // started gives no result.
    EXPECT_EQ(run->Termination, 2);
    EXPECT_FALSE(RunAndCapture({"missing"}));

    // The current directory is not searched for commands the program runs itself.
    Recorder(work / "cwdonly", "cwd");
    EXPECT_FALSE(RunAndCapture({"cwdonly"}));

    // A command that hangs (a print server that never answers) is ended, not waited for.
    WriteFile(bin / "hangs", "#!/bin/sh\necho early\nexec sleep 60\n", Executable);
    run = RunAndCapture({"hangs"}, nullptr, 65536, 0.5);
    ASSERT_TRUE(run);
    // What was read before the time limit of 0.5 s is kept, and the signal in the result tells
    // that the command was ended by force.
    EXPECT_EQ(run->Output, "early\n");
    EXPECT_EQ(run->Termination, LaunchTerminatedBySignal | SIGKILL);
}

} // namespace
