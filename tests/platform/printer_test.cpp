// Printer sinks and the printer channel: sink notation, defaults, readiness (with a
// fake lp and lpstat on a temporary PATH), the 128-byte buffer, append mode, and
// failures (a full device, a command that stops reading, a command that fails).

#include "platform/printer.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

using namespace core;
using namespace platform;

namespace fs = std::filesystem;

namespace {

using testsupport::ReadFile;

// Each body runs under /bin/sh by absolute path, so the scripts start even when PATH holds nothing
// but the test's own directory.
void WriteScript(const fs::path& path, const std::string& body) {
    std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
}

// PATH is reduced to bin, so a test sees exactly the commands it put there and no job can reach a
// real printer. A sink's index is the port number less one: sinks[0] is LPT1, sinks[1] is LPT2.
class PrinterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scratch.emplace("ondv-printer");
        root = scratch->Path();
        bin = root / "bin";
        fs::create_directories(bin);
        // Only our own programs and cat: no real lp.
        fs::create_symlink("/bin/cat", bin / "cat");
        path.emplace("PATH", bin.string());
        // Given a name alone, these two are there for the restoring at the end; the tests set the
        // values themselves with setenv.
        lpstatDefault.emplace("ONDV_DEFAULT");
        lpstatState.emplace("ONDV_STATE");
    }
    void TearDown() override {
        // The recording hooks refer to a local variable of the test that set them, so they must be
        // gone before another test prints.
        SetPrinterWaitHooks({});
        SetPrinterStallLimit(PrinterStallSeconds);
        path.reset();
        lpstatDefault.reset();
        lpstatState.reset();
        scratch.reset();
    }
    // lp that keeps what it gets, lpstat that answers from two variables.
    void FakeCups() {
        // This lp takes its input through the cat linked in SetUp, and its output file proves what
        // arrived.
        WriteScript(bin / "lp", "cat > '" + (root / "lp.out").string() + "'\n");
        // With -a the script repeats the queue it was asked about, giving for instance "Bureau
        // accepting requests since Mon 01 Jan 2024", so a test has to choose nothing but the
        // state.
        WriteScript(bin / "lpstat", "case \"$1\" in\n"
                                    "-d) echo \"$ONDV_DEFAULT\";;\n"
                                    "-a) echo \"$2 $ONDV_STATE since Mon 01 Jan 2024\";;\n"
                                    "esac\n");
    }

    std::optional<testsupport::ScratchDir> scratch; // kept, and named, when the test fails
    fs::path root, bin;
    std::optional<testsupport::ScopedEnv> path, lpstatDefault, lpstatState; // put back after the test
    PrinterSinkTable sinks;
};

TEST_F(PrinterTest, SinkNotation) {
    using Kind = PrinterSinkSpec::Kind;
    // A leading "|" makes a command, which is split into words; a "|" with nothing behind it
    // counts as no sink. Other text is a path, trimmed at both ends but with its inner blanks
    // kept, so a file name may contain spaces.
    const struct {
        const char* text;
        Kind kind;
        std::string path;
        std::vector<std::string> argv;
    } cases[] = {
        {"", Kind::None, "", {}},
        {"   ", Kind::None, "", {}},
        {"|", Kind::None, "", {}},
        {"| ", Kind::None, "", {}},
        {"|lp -o raw", Kind::Command, "", {"lp", "-o", "raw"}},
        {" |  lp   -d  Bureau ", Kind::Command, "", {"lp", "-d", "Bureau"}},
        {"/dev/usb/lp0", Kind::Path, "/dev/usb/lp0", {}},
        {" sortie imprimante.prn ", Kind::Path, "sortie imprimante.prn", {}},
    };
    for (const auto& c : cases) {
        const PrinterSinkSpec spec = ParsePrinterSink(c.text);
        EXPECT_EQ(spec.Type, c.kind) << "'" << c.text << "'";
        EXPECT_EQ(spec.Path, c.path) << "'" << c.text << "'";
        EXPECT_EQ(spec.Argv, c.argv) << "'" << c.text << "'";
    }
}

TEST_F(PrinterTest, DeviceNamesAndDefaults) {
    using Kind = PrinterSinkSpec::Kind;
    // No lp on PATH: LPT1 has no sink.
    EXPECT_EQ(ResolvePrinterSink("LPT1", sinks).Type, Kind::None);
    EXPECT_FALSE(PrinterReady(sinks));

    FakeCups();
    // The same empty table gave no sink before FakeCups ran, so the default depends on whether lp
    // is on PATH at the moment of the call.
    const PrinterSinkSpec lpt1 = ResolvePrinterSink("LPT1", sinks);
    EXPECT_EQ(lpt1.Type, Kind::Command);
    EXPECT_EQ(lpt1.Argv, (std::vector<std::string>{"lp", "-o", "raw"}));
    // PRN is another name for LPT1, and device names are matched without regard to case.
    EXPECT_EQ(ResolvePrinterSink("prn", sinks).Argv, lpt1.Argv);
    EXPECT_EQ(ResolvePrinterSink("LPT2", sinks).Type, Kind::None) << "only LPT1 has a default";

    sinks[2] = "/dev/usb/lp1";
    EXPECT_EQ(ResolvePrinterSink("lpt3", sinks).Path, "/dev/usb/lp1");
    // An explicit sink takes the place of the lp default, even though lp is on PATH.
    sinks[0] = "|cat";
    EXPECT_EQ(ResolvePrinterSink("LPT1", sinks).Argv, std::vector<std::string>{"cat"});
    // Any other device name is a path of its own.
    EXPECT_EQ(ResolvePrinterSink("out.prn", sinks).Path, "out.prn");
}

TEST_F(PrinterTest, ReadinessOfPathsAndCommands) {
    // Readiness tells whether the sink could be opened or started, not whether printing will
    // succeed. A path that does not exist yet is judged by its directory.
    const struct {
        std::string sink;
        bool ready;
    } cases[] = {
        {(root / "new.prn").string(), true},         // created in a writable directory
        {(root / "none" / "x.prn").string(), false}, // missing directory
        {root.string(), false},                      // a directory is no printer
        {"/dev/full", true},                         // opens; fails only when written
        {"|cat", true},
        {"|nosuchcommand", false},
    };
    for (const auto& c : cases) {
        sinks[1] = c.sink;
        EXPECT_EQ(PrinterReadyFor("LPT2", sinks), c.ready) << c.sink;
    }
    EXPECT_FALSE(fs::exists(root / "new.prn")) << "the readiness test creates nothing";
}

TEST_F(PrinterTest, ReadinessOfLpAsksForAnAcceptingQueue) {
    FakeCups();
    // "not accepting requests" contains "accepting requests", so looking for the shorter text
    // alone would call a closed queue ready. The queue to ask about comes from -d in the command,
    // written apart or joined as in "-dLabo", and otherwise from the default line of lpstat.
    const struct {
        const char* sink;
        const char* defaultLine;
        const char* state;
        bool ready;
    } cases[] = {
        {"", "system default destination: Bureau", "accepting requests", true},
        {"", "system default destination: Bureau", "not accepting requests", false},
        {"", "no system default destination", "accepting requests", false},
        // An explicit destination needs no default queue.
        {"|lp -d Labo -o raw", "no system default destination", "accepting requests", true},
        {"|lp -dLabo", "no system default destination", "not accepting requests", false},
    };
    for (const auto& c : cases) {
        sinks[0] = c.sink;
        setenv("ONDV_DEFAULT", c.defaultLine, 1);
        setenv("ONDV_STATE", c.state, 1);
        EXPECT_EQ(PrinterReady(sinks), c.ready) << c.sink << " / " << c.defaultLine << " / " << c.state;
    }
    // The fake lp is still there, so the answer rests on lpstat alone.
    fs::remove(bin / "lpstat");
    sinks[0] = "";
    EXPECT_FALSE(PrinterReady(sinks)) << "no lpstat, no way to know";
}

TEST_F(PrinterTest, ChannelBuffersAndAppends) {
    const fs::path out = root / "out.prn";
    // Text already in the file shows that the channel appends and does not truncate.
    std::ofstream(out) << "before|";
    sinks[1] = out.string();

    PrinterChannel channel;
    // Ports are counted from 0, so port 1 is the device LPT2 and uses sinks[1].
    channel.BindPort(1, sinks);
    EXPECT_EQ(channel.Device(), "LPT2");
    ASSERT_TRUE(channel.Write(std::string(127, 'a')));
    EXPECT_EQ(ReadFile(out), "before|") << "127 bytes stay in the buffer";
    // The 128th byte fills the buffer and sends it without waiting for a line end or the close.
    ASSERT_TRUE(channel.WriteByte('b'));
    EXPECT_EQ(ReadFile(out), "before|" + std::string(127, 'a') + "b") << "a full buffer is sent";
    ASSERT_TRUE(channel.Write("line"));
    ASSERT_TRUE(channel.WriteLine(" end"));
    // The 7 characters of "before|" and the 128 bytes sent first make 135, so the comparison
    // starts at the new text. "line" had stayed in the buffer and goes out together with the line
    // end.
    EXPECT_EQ(ReadFile(out).substr(135), "line end\r\n") << "a line end flushes";
    ASSERT_TRUE(channel.Write("tail"));
    // "tail" is short and has no line end, so closing is what sends it.
    EXPECT_TRUE(channel.Close().has_value());
    EXPECT_EQ(ReadFile(out), "before|" + std::string(127, 'a') + "bline end\r\ntail");
}

TEST_F(PrinterTest, CommandSinkGetsTheBytesOnItsInput) {
    FakeCups();
    sinks[0] = "";
    PrinterChannel channel;
    channel.BindPort(0, sinks);
    // Going past 255 covers NUL, line feed, carriage return and the high bytes, any of which a
    // text conversion would spoil. The length is not a multiple of 128 either: 1000 is 7 full
    // buffers and 104 bytes left for the close.
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += static_cast<char>(i % 256);
    ASSERT_TRUE(channel.Write(bytes));
    EXPECT_TRUE(channel.Close().has_value());
    // Reading right after Close is sound only because Close waits for the command to end.
    EXPECT_EQ(ReadFile(root / "lp.out"), bytes) << "every byte value passes unchanged";
}

TEST_F(PrinterTest, FailuresAreReportedNotFatal) {
    WriteScript(bin / "quits", "exit 0\n");                  // never reads its input
    WriteScript(bin / "fails", "cat > /dev/null\nexit 3\n"); // reads it all, then fails
    // An absent failsWhileWriting means that the moment of failure is not fixed. The text is just
    // the start of the message: the missing directory's entry stops at "(" because the system's
    // own reason follows.
    const struct {
        std::string sink;
        std::optional<bool> failsWhileWriting;
        int code;
        const char* text;
    } cases[] = {
        {"/dev/full", true, 159,
         "Erreur d'impression 159 sur LPT2 : plus de papier (disque plein)~/dev/full"},
        // Seen while writing or at the close, whichever comes first: the job does not
        // wait for a command to read.
        {"|quits", std::nullopt, 160,
         "Erreur d'impression 160 sur LPT2 : l'imprimante ne répond pas (la commande ne lit plus)~quits"},
        {"|fails", false, 160,
         "Erreur d'impression 160 sur LPT2 : l'imprimante ne répond pas (code 3)~fails"},
        {(root / "none" / "x").string(), true, 2, "imprimante indisponible : LPT2 ("},
        {"", true, 2, "imprimante indisponible : LPT2 (aucune sortie définie)"},
        {"|nosuchcommand", true, 2, "imprimante indisponible : LPT2 (commande nosuchcommand introuvable)"},
    };
    // The good sink is one file shared by all cases and opened for appending, so the expected text
    // grows by one line per case.
    std::string afterText;
    for (const auto& c : cases) {
        sinks[1] = c.sink;
        PrinterChannel channel;
        channel.BindPort(1, sinks);
        // Far more than the pipe holds, so a reader that is gone is noticed.
        bool refused = false;
        // Up to 100,000 bytes in pieces of 100, stopping at the first refusal. The command "fails"
        // reads them all, so its writes succeed and its exit code 3 can only show up at the close.
        for (int i = 0; i < 1000 && !refused; ++i)
            refused = !channel.Write(std::string(100, 'x'));
        // Tests whether a value is present, not whether it is true: for "|fails" the value is
        // false and the check still runs.
        if (c.failsWhileWriting) {
            EXPECT_EQ(refused, *c.failsWhileWriting) << c.sink;
        }
        // A failure stays in force until Close hands it over. A job that has not failed must still
        // take bytes here.
        EXPECT_EQ(channel.Write("more"), !refused) << "writes after a failure are refused: " << c.sink;
        const PrinterStatus status = channel.Close();
        // Close returns the failure met while writing as well as one that appears only when the
        // command ends.
        EXPECT_EQ(status.error().Code, c.code) << c.sink;
        EXPECT_EQ(status.message().substr(0, std::string_view(c.text).size()), c.text) << c.sink;

        // The failure was taken: the channel takes bytes again, and prints once its
        // device has a sink that works.
        EXPECT_FALSE(channel.Failed()) << c.sink;
        // One byte fits in the buffer, so it is accepted although the sink is still the broken
        // one.
        EXPECT_TRUE(channel.Write("x")) << c.sink;
        sinks[1] = (root / "after.prn").string();
        // Binding the port again picks up the new sink. The "x" written before must not reach it:
        // the file is expected to hold nothing but the "ok" lines.
        channel.BindPort(1, sinks);
        ASSERT_TRUE(channel.WriteLine("ok")) << c.sink;
        EXPECT_TRUE(channel.Close().has_value());
        afterText += "ok\r\n";
    }
    EXPECT_EQ(ReadFile(root / "after.prn"), afterText);
}

// The waits of a job are shown through the hooks, which can abandon it.
struct WaitRecord {
    // Stays empty when a job ended without a wait being shown, which the slow reader test uses to
    // tell the two apart.
    std::string begun;
    int polls = 0;
    int ended = 0;
    bool abandon = false;
};
// The three hooks are begin, poll and end, and a poll that returns false abandons the job. They
// hold a reference to the record, which must therefore live as long as they are installed. The
// device name is copied because a string_view does not own its text.
PrinterWaitHooks RecordingHooks(WaitRecord& record) {
    return {[&record](std::string_view device) { record.begun = std::string(device); },
            [&record] {
                ++record.polls;
                return !record.abandon;
            },
            [&record] { ++record.ended; }};
}

TEST_F(PrinterTest, AJobNeverBlocksAndASinkThatTakesNothingIsStopped) {
    // With PATH reduced to bin, the commands below need their own links to sleep and sh.
    fs::create_symlink("/bin/sleep", bin / "sleep");
    fs::create_symlink("/bin/sh", bin / "sh");
    WaitRecord record;
    SetPrinterWaitHooks(RecordingHooks(record));
    // Short enough to keep the test quick. The messages give the limit in whole seconds, so 0.6
    // appears as "1 s".
    SetPrinterStallLimit(0.6);
    const std::string job(200000, 'x'); // far more than the pipe holds

    // The first command leaves the pipe full and the second empties it but does not exit, so the
    // two stall messages differ. After "~" comes the command's words joined by blanks, without the
    // quotes that grouped them in the sink.
    const struct {
        const char* what;
        std::string sink;
        bool abandon;
        const char* text;
    } cases[] = {
        {"neither reads nor ends", "|sleep 60", false,
         "Erreur d'impression 160 sur LPT2 : la sortie ne prend plus de données depuis 1 s, impression "
         "arrêtée~sleep 60"},
        {"reads all, never ends", "|sh -c 'cat >/dev/null; sleep 60'", false,
         "Erreur d'impression 160 sur LPT2 : la sortie ne finit pas depuis 1 s, impression arrêtée~sh -c cat "
         ">/dev/null; sleep 60"},
        {"abandoned by the user", "|sleep 60", true, "Impression abandonnée sur LPT2~sleep 60"},
    };
    for (const auto& c : cases) {
        // Cleared in place, not replaced by a new object, because the installed hooks refer to
        // this one.
        record = {};
        record.abandon = c.abandon;
        sinks[1] = c.sink;
        PrinterChannel channel;
        channel.BindPort(1, sinks);
        const auto before = std::chrono::steady_clock::now();
        // All 200,000 bytes are accepted from a command that reads none. The waiting, and with it
        // the hooks, the stall limit and the chance to abandon, belongs to Close.
        EXPECT_TRUE(channel.Write(job)) << c.what;
        // Writing came back at once although the command reads nothing.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count(), 5.0)
            << c.what;
        EXPECT_EQ(record.polls, 0) << "nothing is shown while the job is being written";
        const PrinterStatus status = channel.Close();
        EXPECT_EQ(status.error().Code, 160) << c.what;
        EXPECT_EQ(status.message(), c.text) << c.what;
        EXPECT_EQ(record.begun, "LPT2") << c.what;
        // The number of polls depends on timing, so only a minimum is checked. The end hook must
        // run exactly once, also when the poll abandoned the job, or the display opened by the
        // first hook would stay.
        EXPECT_GE(record.polls, 1) << c.what;
        EXPECT_EQ(record.ended, 1) << c.what;
    }
    // Every command was ended and reaped.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST_F(PrinterTest, ASlowReaderGetsTheWholeJobAndAFifoNobodyReadsIsAbsent) {
    fs::create_symlink("/bin/sh", bin / "sh");
    fs::create_symlink("/bin/sleep", bin / "sleep");
    WaitRecord record;
    SetPrinterWaitHooks(RecordingHooks(record));
    const fs::path out = root / "slow.out";
    // The outer single quotes make the whole script one word for sh -c, and the inner double
    // quotes protect the path inside it. The reader starts after 0.4 s and then takes everything,
    // so the job is late but must not count as stalled.
    sinks[1] = "|sh -c 'sleep 0.4; cat > \"" + out.string() + "\"'";
    std::string job;
    // The pattern repeats every 26 bytes, which does not divide the 128-byte buffer, so a lost or
    // misplaced block changes the text.
    for (int i = 0; i < 100000; ++i)
        job += static_cast<char>('a' + i % 26);
    PrinterChannel channel;
    channel.BindPort(1, sinks);
    ASSERT_TRUE(channel.Write(job));
    EXPECT_TRUE(channel.Close().has_value());
    EXPECT_EQ(ReadFile(out), job);
    // Whether the wait lasted long enough to be shown depends on timing. What must hold is the
    // pairing: one end for a begin, none without it.
    EXPECT_EQ(record.ended, record.begun.empty() ? 0 : 1);

    ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
    sinks[1] = (root / "fifo").string();
    PrinterChannel fifo;
    fifo.BindPort(1, sinks);
    // The line end flushes the buffer, so the fifo is opened during this call. An ordinary open
    // for writing would block until a reader came; the channel must report the failure at once.
    EXPECT_FALSE(fifo.WriteLine("x"));
    const PrinterStatus status = fifo.Close();
    EXPECT_NE(status.error().Code, 0);
    EXPECT_NE(status.message().find("absente"), std::string::npos) << status.message();
}

} // namespace

// A page for the system's printer goes to lp as it is, with the queue named or the
// default one, and lp's answer becomes the message.
TEST_F(PrinterTest, APageGoesToLpAndItsAnswerIsShown) {
    // These variables steer the fake lp: the line it answers on the error stream and its exit
    // status.
    const testsupport::ScopedEnv answer("ONDV_ANSWER"), status("ONDV_EXIT");
    // Arguments go to lp.args one a line and the input to lp.out. The document is read to its end
    // before the answer, so an exit status of 1 tests a refused job and not a broken pipe.
    WriteScript(bin / "lp", "printf '%s\\n' \"$@\" > '" + (root / "lp.args").string() +
                                "'\n"
                                "cat > '" +
                                (root / "lp.out").string() +
                                "'\n"
                                "echo \"$ONDV_ANSWER\" >&2\n"
                                "exit $ONDV_EXIT\n");
    WriteScript(bin / "lpstat", "echo \"$ONDV_DEFAULT\"\n");
    // The bytes run from 0 to 250, NUL and line ends included, so neither a text conversion nor a
    // stop at the first NUL would go unnoticed.
    std::string pdf = "%PDF-1.5\n";
    for (int i = 0; i < 50000; ++i) // more than the pipe holds
        pdf += static_cast<char>(i % 251);

    // A named queue is passed with -d, while an empty one leaves -d out and lets lp use its
    // default. The queue shown comes from the request id without its last number: "salle-2-7"
    // gives "salle-2", so cutting at the first dash would be wrong.
    const struct {
        const char* queue;
        const char* defaultLine;
        const char* answer;
        const char* exit;
        const char* args; // empty: lp is not run
        const char* text;
        bool ok;
    } cases[] = {
        {"Labo", "no system default destination", "request id is Labo-12 (1 file(s))", "0",
         "-d\nLabo\n-t\ngraphe\n", "Envoyé à Labo", true},
        {"", "system default destination: Bureau", "request id is Bureau-3 (1 file(s))", "0", "-t\ngraphe\n",
         "Envoyé à Bureau", true},
        {"salle-2", "", "request id is salle-2-7 (1 file(s))", "0", "-d\nsalle-2\n-t\ngraphe\n",
         "Envoyé à salle-2", true},
        // An answer that names no queue: the queue asked for.
        {"Labo", "", "", "0", "-d\nLabo\n-t\ngraphe\n", "Envoyé à Labo", true},
        {"", "no system default destination", "", "0", "", NoSystemPrinterText.data(), false},
        {"Absente", "", "lp: The printer or class does not exist.", "1", "-d\nAbsente\n-t\ngraphe\n",
         "Erreur d'impression 160 sur Absente : l'imprimante ne répond pas (code 1)~lp~lp: The printer or "
         "class does "
         "not exist.",
         false},
    };
    for (const auto& c : cases) {
        // Removed before each case, so that finding lp.args afterwards proves that lp ran in this
        // case and not in an earlier one.
        fs::remove(root / "lp.args");
        fs::remove(root / "lp.out");
        setenv("ONDV_DEFAULT", c.defaultLine, 1);
        setenv("ONDV_ANSWER", c.answer, 1);
        setenv("ONDV_EXIT", c.exit, 1);
        const Expected<std::string> sent = SendToSystemPrinter(pdf, {c.queue, "graphe"});
        EXPECT_EQ(sent.has_value(), c.ok) << c.queue << " / " << c.defaultLine;
        EXPECT_EQ(sent ? *sent : sent.message(), c.text) << c.queue;
        // Without a queue or a default the job is refused before lp is started, so there are no
        // arguments and no document to compare.
        if (*c.args == '\0') {
            EXPECT_FALSE(fs::exists(root / "lp.args")) << "lp is not run without a destination";
            continue;
        }
        EXPECT_EQ(ReadFile(root / "lp.args"), c.args) << "never raw: " << c.queue;
        EXPECT_EQ(ReadFile(root / "lp.out"), pdf) << "the document passes unchanged: " << c.queue;
    }

    // The last case left ONDV_DEFAULT empty, and a line that names no queue gives no destination.
    const Expected<std::string> destination = SystemDefaultDestination();
    EXPECT_FALSE(destination.has_value());
    setenv("ONDV_DEFAULT", "system default destination: Bureau", 1);
    EXPECT_EQ(SystemDefaultDestination().value_or(std::string()), "Bureau");
    // Without CUPS's programs there is no system printer at all.
    fs::remove(bin / "lp");
    fs::remove(bin / "lpstat");
    EXPECT_EQ(SystemDefaultDestination().message(), NoSystemPrinterText);
    // Naming the queue does not help once lp is gone: the answer is the same as without a default
    // destination.
    EXPECT_EQ(SendToSystemPrinter(pdf, {"Labo", ""}).message(), NoSystemPrinterText);
}

// A page job waits like any other: the box's Esc abandons it, an lp that never ends is
// stopped, both said with the queue's name.
TEST_F(PrinterTest, APageJobCanBeAbandonedOrStopped) {
    fs::create_symlink("/bin/sleep", bin / "sleep");
    // Takes the whole document and then does not exit, so the job stalls in the wait for its end
    // and not while bytes are being sent.
    WriteScript(bin / "lp", "cat > /dev/null\nsleep 60\n");
    WaitRecord record;
    SetPrinterWaitHooks(RecordingHooks(record));
    SetPrinterStallLimit(0.6);
    const struct {
        bool abandon;
        const char* text;
    } cases[] = {
        {true, "Impression abandonnée sur Labo~lp -d Labo"},
        {false, "Erreur d'impression 160 sur Labo : la sortie ne finit pas depuis 1 s, impression arrêtée~lp "
                "-d Labo"},
    };
    // Abandoning is tried first: the poll refuses at once, so the message speaks of abandoning and
    // not of the 0.6 s limit, which decides the second case.
    for (const auto& c : cases) {
        record = {};
        record.abandon = c.abandon;
        // The empty title leaves -t out, as the command "lp -d Labo" in the messages shows.
        const Expected<std::string> sent = SendToSystemPrinter("%PDF-1.5\n", {"Labo", ""});
        EXPECT_EQ(sent.message(), c.text);
        // For a page job the wait is announced with the queue's name, where a port job gives its
        // device name.
        EXPECT_EQ(record.begun, "Labo");
        EXPECT_EQ(record.ended, 1);
    }
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "every lp was ended and reaped";
}
