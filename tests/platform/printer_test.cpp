// Printer sinks and the printer channel: sink notation, defaults, readiness (with a
// fake lp and lpstat on a temporary PATH), the 128-byte buffer, append mode, and
// failures (a full device, a command that stops reading, a command that fails).

#include "core/settings.h"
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

// The body comes without its "#!" line, which is added here. The stream is closed before the mode
// is set, so the script can be executed at once.
void WriteScript(const fs::path& path, const std::string& body) {
    std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
}

// PATH holds nothing but bin, so a test decides which commands exist by what it puts there, and no
// job can reach a real printer through lp.
class PrinterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scratch.emplace("ondv-printer");
        root = scratch->Path();
        bin = root / "bin";
        fs::create_directories(bin);
        // Only our own programs and cat: no real lp.
        fs::create_symlink("/bin/cat", bin / "cat");
        // Scripts are limited to shell builtins, cat and what a test links into bin. That is why
        // tests which need sleep or a bare sh create links first.
        path.emplace("PATH", bin.string());
        lpstatDefault.emplace("ONDV_DEFAULT");
        lpstatState.emplace("ONDV_STATE");
        ResetSettings();
    }
    // The hooks go first: they may hold a reference to a record local to the test body, which has
    // ended by now. The stall limit is also shared by the process and would shorten the waits of
    // later tests.
    void TearDown() override {
        SetPrinterWaitHooks({});
        SetPrinterStallLimit(PrinterStallSeconds);
        path.reset();
        lpstatDefault.reset();
        lpstatState.reset();
        ResetSettings();
        scratch.reset();
    }
    // lp that keeps what it gets, lpstat that answers from two variables.
    void FakeCups() {
        // Options are ignored and each job truncates lp.out, so the file holds the last job only.
        WriteScript(bin / "lp", "cat > '" + (root / "lp.out").string() + "'\n");
        // With "-a Bureau" and the state "accepting requests" it prints "Bureau accepting requests
        // since ...". The variables are read at each run, so a test changes the answer without
        // rewriting the script.
        WriteScript(bin / "lpstat", "case \"$1\" in\n"
                                    "-d) echo \"$ONDV_DEFAULT\";;\n"
                                    "-a) echo \"$2 $ONDV_STATE since Mon 01 Jan 2024\";;\n"
                                    "esac\n");
    }

    std::optional<testsupport::ScratchDir> scratch; // kept, and named, when the test fails
    fs::path root, bin;
    std::optional<testsupport::ScopedEnv> path, lpstatDefault, lpstatState; // put back after the test
};

TEST_F(PrinterTest, SinkNotation) {
    using Kind = PrinterSinkSpec::Kind;
    // A "|" after optional blanks starts a command, whose words are split at blanks. Any other
    // text is one path: blanks around it are cut, those inside belong to the name. A "|" with
    // nothing behind it counts as no sink.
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
    // All three fields are compared, so a path must leave Argv empty and a command must leave Path
    // empty.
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
    EXPECT_EQ(ResolvePrinterSink("LPT1").Type, Kind::None);
    EXPECT_FALSE(PrinterReady());

    FakeCups();
    const PrinterSinkSpec lpt1 = ResolvePrinterSink("LPT1");
    EXPECT_EQ(lpt1.Type, Kind::Command);
    EXPECT_EQ(lpt1.Argv, (std::vector<std::string>{"lp", "-o", "raw"}));
    // "prn" is another name for LPT1, and device names match in either case.
    EXPECT_EQ(ResolvePrinterSink("prn").Argv, lpt1.Argv);
    EXPECT_EQ(ResolvePrinterSink("LPT2").Type, Kind::None) << "only LPT1 has a default";

    // The array is indexed from zero: entry 2 belongs to LPT3.
    Settings.PrinterSinks[2] = "/dev/usb/lp1";
    EXPECT_EQ(ResolvePrinterSink("lpt3").Path, "/dev/usb/lp1");
    // A configured sink wins over the default although lp is on PATH.
    Settings.PrinterSinks[0] = "|cat";
    EXPECT_EQ(ResolvePrinterSink("LPT1").Argv, std::vector<std::string>{"cat"});
    // Any other device name is a path of its own.
    EXPECT_EQ(ResolvePrinterSink("out.prn").Path, "out.prn");
}

TEST_F(PrinterTest, ReadinessOfPathsAndCommands) {
    // A path that does not exist yet is judged by its directory, a command by whether PATH has it.
    // Nothing is written, so /dev/full counts as ready.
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
        // LPT2 has no default, so the answer depends on this setting alone.
        Settings.PrinterSinks[1] = c.sink;
        EXPECT_EQ(PrinterReadyFor("LPT2"), c.ready) << c.sink;
    }
    EXPECT_FALSE(fs::exists(root / "new.prn")) << "the readiness test creates nothing";
}

TEST_F(PrinterTest, ReadinessOfLpAsksForAnAcceptingQueue) {
    FakeCups();
    // An empty sink means the default lp: first the default queue is asked for, then its state.
    // With -d, attached or separate, the named queue is asked at once. "not accepting requests"
    // contains "accepting requests", so a plain search for the latter would take a closed queue
    // for an open one.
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
        Settings.PrinterSinks[0] = c.sink;
        // Set in our own environment, which the fake lpstat inherits when the readiness test runs
        // it.
        setenv("ONDV_DEFAULT", c.defaultLine, 1);
        setenv("ONDV_STATE", c.state, 1);
        EXPECT_EQ(PrinterReady(), c.ready) << c.sink << " / " << c.defaultLine << " / " << c.state;
    }
    fs::remove(bin / "lpstat");
    Settings.PrinterSinks[0] = "";
    EXPECT_FALSE(PrinterReady()) << "no lpstat, no way to know";
}

TEST_F(PrinterTest, ChannelBuffersAndAppends) {
    const fs::path out = root / "out.prn";
    // Text that must survive, since the channel has to append and not truncate.
    std::ofstream(out) << "before|";
    Settings.PrinterSinks[1] = out.string();

    PrinterChannel channel;
    channel.BindPort(1);
    EXPECT_EQ(channel.Device(), "LPT2");
    ASSERT_TRUE(channel.Write(std::string(127, 'a')));
    EXPECT_EQ(ReadFile(out), "before|") << "127 bytes stay in the buffer";
    // The 128th byte fills the buffer, which is sent without waiting for a line end or the close.
    ASSERT_TRUE(channel.WriteByte('b'));
    EXPECT_EQ(ReadFile(out), "before|" + std::string(127, 'a') + "b") << "a full buffer is sent";
    ASSERT_TRUE(channel.Write("line"));
    ASSERT_TRUE(channel.WriteLine(" end"));
    // Offset 135 skips the 7 bytes of "before|", the 127 letters and the b. WriteLine ends the
    // line with CR and LF.
    EXPECT_EQ(ReadFile(out).substr(135), "line end\r\n") << "a line end flushes";
    // Four bytes without a line end stay in the buffer until Close sends them.
    ASSERT_TRUE(channel.Write("tail"));
    EXPECT_TRUE(channel.Close().Ok());
    EXPECT_EQ(ReadFile(out), "before|" + std::string(127, 'a') + "bline end\r\ntail");
}

TEST_F(PrinterTest, CommandSinkGetsTheBytesOnItsInput) {
    FakeCups();
    Settings.PrinterSinks[0] = "";
    PrinterChannel channel;
    channel.BindPort(0);
    std::string bytes;
    // The bytes run through all 256 values, with zero, CR and LF among them, so any text
    // translation or stop at a zero byte would show. The 1000 bytes make 7 full buffers and a rest
    // of 104 for Close.
    for (int i = 0; i < 1000; ++i)
        bytes += static_cast<char>(i % 256);
    ASSERT_TRUE(channel.Write(bytes));
    // Close has to wait for the command to end, or lp.out could be read before it is complete.
    EXPECT_TRUE(channel.Close().Ok());
    EXPECT_EQ(ReadFile(root / "lp.out"), bytes) << "every byte value passes unchanged";
}

TEST_F(PrinterTest, FailuresAreReportedNotFatal) {
    WriteScript(bin / "quits", "exit 0\n");                  // never reads its input
    WriteScript(bin / "fails", "cat > /dev/null\nexit 3\n"); // reads it all, then fails
    const struct {
        std::string sink;
        // Empty where timing decides whether a write or the close notices the failure first; the
        // loop then skips that comparison.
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
    std::string afterText;
    for (const auto& c : cases) {
        Settings.PrinterSinks[1] = c.sink;
        PrinterChannel channel;
        channel.BindPort(1);
        // Far more than the pipe holds, so a reader that is gone is noticed.
        bool refused = false;
        for (int i = 0; i < 1000 && !refused; ++i)
            refused = !channel.Write(std::string(100, 'x'));
        // Only the moment of the failure is left open. Code and message are checked below for
        // every case.
        if (c.failsWhileWriting) {
            EXPECT_EQ(refused, *c.failsWhileWriting) << c.sink;
        }
        // A refusal lasts until Close. Where no write has failed, these four bytes are accepted as
        // part of the job.
        EXPECT_EQ(channel.Write("more"), !refused) << "writes after a failure are refused: " << c.sink;
        // Close reports the failure of the whole job, even one already met while writing, and
        // clears it so that the channel can be used again.
        const PrinterStatus status = channel.Close();
        EXPECT_EQ(status.Code, c.code) << c.sink;
        // Only the beginning is compared, because one of the expected texts stops at the opening
        // bracket, before the reason.
        EXPECT_EQ(status.Message.substr(0, std::string_view(c.text).size()), c.text) << c.sink;

        // The channel works again once the failure was taken.
        Settings.PrinterSinks[1] = (root / "after.prn").string();
        // The channel is not bound again, yet it writes to the new file: the sink is looked up
        // when a job starts, not in BindPort.
        ASSERT_TRUE(channel.WriteLine("ok")) << c.sink;
        EXPECT_TRUE(channel.Close().Ok());
        // The file is opened for append each time, so it gathers one line for each of the six
        // cases.
        afterText += "ok\r\n";
    }
    EXPECT_EQ(ReadFile(root / "after.prn"), afterText);
}

// The waits of a job are shown through the hooks, which can abandon it.
struct WaitRecord {
    // The device passed when a wait begins; it stays empty if no wait was shown.
    std::string begun;
    int polls = 0;
    int ended = 0;
    // When set, the next poll returns false, which tells the channel to give the job up.
    bool abandon = false;
};
// The hooks keep a reference, so the record must outlive their use. They are called in the order
// begin, poll, end, and the result of the poll decides whether the wait goes on.
PrinterWaitHooks RecordingHooks(WaitRecord& record) {
    return {[&record](std::string_view device) { record.begun = std::string(device); },
            [&record] {
                ++record.polls;
                return !record.abandon;
            },
            [&record] { ++record.ended; }};
}

TEST_F(PrinterTest, AJobNeverBlocksAndASinkThatTakesNothingIsStopped) {
    fs::create_symlink("/bin/sleep", bin / "sleep");
    fs::create_symlink("/bin/sh", bin / "sh");
    WaitRecord record;
    SetPrinterWaitHooks(RecordingHooks(record));
    // Short, to keep the test quick. The messages give the limit in whole seconds, so 0.6 appears
    // as "1 s".
    SetPrinterStallLimit(0.6);
    const std::string job(200000, 'x'); // far more than the pipe holds

    // The cases differ in where the job sticks: with data still to deliver, with all data taken
    // but the command still running, and with the user giving up before the limit. The quoted
    // script is a single argument and appears without its quotes in the message.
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
        // Assigned in place, so the hooks, which refer to this object, see the cleared counters.
        record = {};
        record.abandon = c.abandon;
        Settings.PrinterSinks[1] = c.sink;
        PrinterChannel channel;
        channel.BindPort(1);
        const auto before = std::chrono::steady_clock::now();
        // All 200000 bytes are accepted although the pipe cannot hold them: the channel keeps the
        // rest, and waiting is left to Close.
        EXPECT_TRUE(channel.Write(job)) << c.what;
        // Writing came back at once although the command reads nothing.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count(), 5.0)
            << c.what;
        EXPECT_EQ(record.polls, 0) << "nothing is shown while the job is being written";
        const PrinterStatus status = channel.Close();
        EXPECT_EQ(status.Code, 160) << c.what;
        EXPECT_EQ(status.Message, c.text) << c.what;
        EXPECT_EQ(record.begun, "LPT2") << c.what;
        EXPECT_GE(record.polls, 1) << c.what;
        // The end is reported exactly once, also after an abandoned or stopped job, so a display
        // opened at the beginning is closed again.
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
    // The command starts reading after 0.4 s, with the ordinary stall limit in force, so this
    // delay must not count as a failure.
    Settings.PrinterSinks[1] = "|sh -c 'sleep 0.4; cat > \"" + out.string() + "\"'";
    std::string job;
    // Repeating the alphabet makes a lost, doubled or misplaced block visible in the comparison.
    for (int i = 0; i < 100000; ++i)
        job += static_cast<char>('a' + i % 26);
    PrinterChannel channel;
    channel.BindPort(1);
    ASSERT_TRUE(channel.Write(job));
    EXPECT_TRUE(channel.Close().Ok());
    EXPECT_EQ(ReadFile(out), job);
    // Whether a wait is shown depends on timing, so the test only asks that an end follows a
    // beginning and that neither comes alone.
    EXPECT_EQ(record.ended, record.begun.empty() ? 0 : 1);

    // A plain open of a FIFO for writing blocks until somebody reads it. The channel must refuse
    // the line instead of hanging here.
    ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
    Settings.PrinterSinks[1] = (root / "fifo").string();
    PrinterChannel fifo;
    fifo.BindPort(1);
    EXPECT_FALSE(fifo.WriteLine("x"));
    const PrinterStatus status = fifo.Close();
    EXPECT_NE(status.Code, 0);
    EXPECT_NE(status.Message.find("absente"), std::string::npos) << status.Message;
}

} // namespace
