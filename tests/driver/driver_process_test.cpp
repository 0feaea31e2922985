// Real ondivar-pilote processes (and the Python example driver) answering the program's
// side of the link.
#include "driver/protocol.h"
#include "driver/test_driver.h"

#include "core/settings.h"
#include "platform/clock.h"
#include "platform/driver.h"

#include "other_user.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

using namespace core;
using namespace platform;

namespace {

using testsupport::AsOtherUser;
using testsupport::OtherUserUnavailable;
using testsupport::PlantLinkAsOtherUser;
using testsupport::ReadFile;
using testsupport::ShareFolder;
using testsupport::WriteFile;

// lstat looks at the path itself, so a symbolic link counts as present even when its target is
// gone. Failures of lstat other than a missing entry read as absent too.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Runs real driver processes against the program's side of the link, which keeps its state per
// process and not per test. That is why both SetUp and TearDown close the links and put the
// settings back. The driver a test holds is a local of its body, so it is destroyed before
// TearDown runs.
class PiloteProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSettings();
        CloseDriverLinks();
        SetDriverTimeout(1.0);
        SetDriverReconnectInterval(1.0);
        SetDriverLostHandler([this](int interrupt) { lost.push_back(interrupt); });
    }
    void TearDown() override {
        CloseDriverLinks();
        // The handler captured this fixture, so it is taken out before the fixture dies; a later
        // loss would otherwise write into a destroyed vector.
        SetDriverLostHandler({});
        SetDriverReconnectInterval(1.0);
    }
    std::unique_ptr<pilote::DriverProcess> Start(int interrupt, const std::vector<std::string>& extra = {}) {
        return pilote::DriverProcess::StartPilote(pilote::DefaultPiloteBinary(), interrupt, extra,
                                                  dir.File("pilote.err"));
    }
    // Every call uses the same banc.txt and journal.txt, so a second start in one test replaces
    // the script of the first.
    std::unique_ptr<pilote::DriverProcess> StartScript(int interrupt, const std::string& script) {
        WriteFile(dir.File("banc.txt"), script);
        return Start(interrupt,
                     {"--banc", "script:" + dir.File("banc.txt"), "--journal", dir.File("journal.txt")});
    }
    // For command lines expected to end by themselves: it gives back the exit code, where Start
    // gives back a running process. Messages go to run.err, apart from the pilote.err of a driver
    // that may be serving meanwhile.
    int RunPilote(const std::vector<std::string>& args) {
        std::vector<std::string> argv{pilote::DefaultPiloteBinary()};
        argv.insert(argv.end(), args.begin(), args.end());
        return pilote::RunToEnd(argv, dir.File("run.err"));
    }
    pilote::PrivateDriverDirectory dir;
    // The interrupts handed to the lost handler, in order of arrival.
    std::vector<int> lost;
};

TEST_F(PiloteProcess, StartupUses250FirstThen251) {
    struct Case {
        bool on250, on251;
        int interrupt;
    };
    // With 250 absent the search has to go on to 251; with both running, 250 wins.
    const Case cases[] = {{false, true, 251}, {true, true, 250}};
    for (const auto& c : cases) {
        // Drops the link the previous case opened to 251, so that the search starts afresh. The
        // drivers themselves end with each turn of the loop.
        CloseDriverLinks();
        std::unique_ptr<pilote::DriverProcess> d250, d251;
        if (c.on250) {
            ASSERT_TRUE(d250 = Start(250));
        }
        if (c.on251) {
            ASSERT_TRUE(d251 = Start(251));
        }
        EXPECT_EQ(CheckInterfaceDriver(), c.interrupt); // returns only when a driver answered
        EXPECT_EQ(ReadDriverText(c.interrupt, 2000).str(), " Banc simulé Ondivar");
    }
}

TEST_F(PiloteProcess, StoppedDriverRemovesItsSocketAndTheProgramFindsNone) {
    // Either signal must give an orderly exit with code 0 and remove the socket, unlike Kill,
    // which leaves it behind.
    for (int signal : {SIGINT, SIGTERM}) {
        auto driver = Start(250);
        ASSERT_TRUE(driver);
        EXPECT_TRUE(Exists(pilote::SocketPath(dir.Path(), 250)));
        EXPECT_EQ(driver->Stop(signal), 0) << "signal " << signal;
        EXPECT_FALSE(Exists(pilote::SocketPath(dir.Path(), 250))) << "signal " << signal;
    }
    CloseDriverLinks();
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    // With no driver, CheckInterfaceDriver ends the whole process, so it runs in a child. Its
    // stdin is /dev/null, so the wait for "Entrée" meets end of file instead of blocking, and
    // status 99 would mean that the call returned.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(::open("/dev/null", O_RDONLY), STDIN_FILENO);
        (void)CheckInterfaceDriver();
        ::_exit(99);
    }
    ::close(out[1]);
    std::string text;
    char buffer[256];
    // The loop stops at end of file, which comes only because the parent closed its own write end
    // first. Reading before waitpid also keeps the child from blocking on a full pipe.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(text, "il FAUT un pilote d'interface installé à\n"
                    "l'interruption 250 (FAh) ou bien 251 (FBh)\n"
                    "appuyez sur \"Entrée\"\n");
}

TEST_F(PiloteProcess, ReadingConversionsAndOutputsThroughTheSocket) {
    auto driver = StartScript(250, "entrée 0 suite 0 32768 65535\n"
                                   "entrée 1 constante 65535\n");
    ASSERT_TRUE(driver);
    // The last two values choose the function called: {250, 0, 100} calls function 100 and {250,
    // 1, 0} calls function 1, as the journal below shows.
    const DriverChannel signedInput{250, 0, 100};
    // Signed readings are the raw code minus 32768: 0 gives -32768, 32768 gives 0 and 65535 gives
    // 32767. None of the expected values is -1, so a failed reading cannot pass for a good one.
    EXPECT_EQ(ReadChannel(signedInput).value_or(-1), -32768);
    EXPECT_EQ(ReadChannel(signedInput).value_or(-1), 0);
    EXPECT_EQ(ReadChannel(signedInput).value_or(-1), 32767);
    EXPECT_EQ(ReadChannel({250, 1, 0}).value_or(-1), 65535);
    // Outputs go the other way, adding 32768: -32768 is sent as 0 to function 1100, and 32767 as
    // 65535 to function 1101.
    WriteOutput(250, 0, -32768);
    WriteOutput(250, 1, 32767);
    // Each line holds the three registers sent, then the three returned. Comparing the whole file
    // also proves that no extra call was made.
    EXPECT_EQ(ReadFile(dir.File("journal.txt")), "100 0 0 -> 100 0 0\n"
                                                 "100 0 0 -> 100 32768 0\n"
                                                 "100 0 0 -> 100 65535 0\n"
                                                 "1 0 0 -> 1 65535 0\n"
                                                 "1100 0 0 -> 1100 0 0\n"
                                                 "1101 65535 0 -> 1101 65535 0\n");
    EXPECT_TRUE(lost.empty());
}

TEST_F(PiloteProcess, DriverTextWithNoEndStopsAfter71Characters) {
    auto driver = StartScript(251, "nom " + std::string(100, 'N') + "\n");
    ASSERT_TRUE(driver);
    // The leading space comes on top of the 71 characters kept from the name of 100.
    EXPECT_EQ(ReadDriverText(251, 2000).str(), " " + std::string(71, 'N'));
}

TEST_F(PiloteProcess, KilledDriverIsLostThenAReplacementIsFound) {
    auto driver = StartScript(250, "entrée 0 constante 1234\n");
    ASSERT_TRUE(driver);
    ASSERT_TRUE(DriverPresent(250));
    EXPECT_EQ(ReadChannel({}).value_or(-1), 1234);
    // Taken as a starting point, so losses counted earlier in the same process do not matter.
    const auto before = DriverLossCount();
    driver->Kill();
    EXPECT_FALSE(ReadChannel({}));
    EXPECT_FALSE(ReadChannel({}));
    // Both failed readings count, hence plus 2, but the handler is told of the loss once, so the
    // list holds a single 250.
    EXPECT_EQ(DriverLossCount(), before + 2);
    EXPECT_EQ(lost, std::vector<int>{250});

    // The killed driver left its socket behind: the new one replaces it.
    ASSERT_TRUE(Exists(pilote::SocketPath(dir.Path(), 250)));
    driver = StartScript(250, "entrée 0 constante 4321\n");
    ASSERT_TRUE(driver);
    EXPECT_NE(ReadFile(dir.File("pilote.err")).find("socket périmée"), std::string::npos);
    // Lets the next reading look for a driver at once instead of waiting out the interval set in
    // SetUp; TearDown puts that interval back.
    SetDriverReconnectInterval(0);
    EXPECT_EQ(ReadChannel({}).value_or(-1), 4321);
}

TEST_F(PiloteProcess, PublicDirectoryIsRefusedByBothSides) {
    auto driver = Start(250);
    ASSERT_TRUE(driver);
    // Only now, since the driver needs a private directory to start. The program must then refuse
    // a driver that is alive, because of the directory alone.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    testing::internal::CaptureStderr();
    const bool present = DriverPresent(250);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(present);
    EXPECT_NE(said.find("n'est pas privé (mode 0755"), std::string::npos) << said;
    EXPECT_EQ(RunPilote({"--interruption", "251"}), 1);
    EXPECT_NE(ReadFile(dir.File("run.err")).find("n'est pas privé"), std::string::npos);
    // The checks since the first chmod are EXPECTs, so this line is reached and the mode restored
    // even when one of them fails.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0700), 0);
}

TEST_F(PiloteProcess, ASquattedDefaultFolderIsRefusedWithTheWayOut) {
    // The default folder under the runtime folder, taken before the driver's first start.
    struct Case {
        // Serves as the label in messages and also selects the setup below by comparing text, so a
        // reworded entry must be changed in both places. The link case is the final else.
        const char* squat;
        bool needsOtherUser;
        const char* reason;
    } cases[] = {
        {"a file", false, "n'est pas un dossier"},
        {"another user's folder", true, "n'appartient pas à l'utilisateur"},
        {"another user's link to a folder of the user's", true, "n'est pas un dossier"},
    };
    for (const Case& c : cases) {
        // Skips this case alone, so the plain file case still runs where no second user can be
        // had.
        if (c.needsOtherUser && OtherUserUnavailable()) {
            std::printf("skipped, %s: %s\n", c.squat, OtherUserUnavailable()->c_str());
            continue;
        }
        testsupport::ScratchDir runtime("ondv-runtime");
        ASSERT_TRUE(ShareFolder(runtime.Path()));
        const std::string squatted = runtime.File("ondivar");
        // A private folder of the user's own, which would be acceptable in itself: when a link
        // points here, the refusal has to come from the link.
        const std::string mine = runtime.File("mien");
        ASSERT_EQ(::mkdir(mine.c_str(), 0700), 0);
        if (std::string(c.squat) == "a file")
            ASSERT_TRUE(WriteFile(squatted, ""));
        else if (std::string(c.squat) == "another user's folder")
            ASSERT_TRUE(AsOtherUser([&] { return ::mkdir(squatted.c_str(), 0700) == 0; }));
        else
            ASSERT_TRUE(PlantLinkAsOtherUser(mine, squatted));
        const testsupport::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.Path().string());
        // Without this variable the driver falls back to the ondivar folder under XDG_RUNTIME_DIR,
        // the one just taken.
        const testsupport::ScopedEnv unset("ONDIVAR_PILOTES", std::nullopt);
        EXPECT_EQ(RunPilote({"--interruption", "250"}), 1) << c.squat;
        const std::string said = ReadFile(dir.File("run.err"));
        EXPECT_NE(said.find(squatted + " " + c.reason), std::string::npos) << c.squat << ": " << said;
        EXPECT_NE(said.find("nommez dans ONDIVAR_PILOTES un dossier à vous"), std::string::npos)
            << c.squat << ": " << said;
        // Guards against a driver that follows the link and opens its socket in the target.
        EXPECT_FALSE(Exists(mine + "/int250.sock")) << c.squat;
    }
}

TEST_F(PiloteProcess, LiveDriverIsNotReplacedAndVerifierTellsWhichAnswers) {
    auto driver = Start(250);
    ASSERT_TRUE(driver);
    EXPECT_EQ(RunPilote({"--interruption", "250"}), 1);
    EXPECT_NE(ReadFile(dir.File("run.err")).find("répond déjà"), std::string::npos);
    // Without an interrupt, one answering driver is enough for 0; asked about 251 alone, the
    // result is 1, since only 250 is served.
    EXPECT_EQ(RunPilote({"--verifier"}), 0);
    EXPECT_EQ(RunPilote({"--verifier", "--interruption", "251"}), 1);
    EXPECT_TRUE(DriverPresent(250)) << "the refused second driver disturbed the first";
}

TEST_F(PiloteProcess, WrongCommandLinesAreRefused) {
    const std::vector<std::string> cases[] = {
        {"--interruption", "252"}, {"--interruption"}, {"--banc", "inconnu"},
        {"--graine", "-3"},        {"--bizarre"},      {"--bruit", "deux"},
        {"--bruit", "-2mV"},       {"--bruit"},
    };
    for (const auto& args : cases)
        EXPECT_NE(RunPilote(args), 0) << args[0];
    // A well-formed command whose script is missing must give exactly 1, while the wrong command
    // lines above need only be non-zero.
    EXPECT_EQ(RunPilote({"--banc", "script:" + dir.File("absent.txt")}), 1);
    EXPECT_FALSE(Exists(pilote::SocketPath(dir.Path(), 250)));
}

// A raw client of the wire protocol, to keep several connections at once.
class RawClient {
  public:
    // The server speaks first: its greeting must be read whole before any call, or its bytes would
    // be taken for an answer. Failure is only recorded, so check Ok before calling. The zeroed
    // address and the size less one keep the path terminated.
    explicit RawClient(const std::string& path) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        unsigned char greeting[pilote::GreetingSize];
        m_ok =
            ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::recv(m_fd, greeting, sizeof greeting, MSG_WAITALL) == static_cast<ssize_t>(sizeof greeting) &&
            pilote::GreetingValid(greeting);
    }
    ~RawClient() { ::close(m_fd); }
    bool Ok() const { return m_ok; }
    // Sends one call, waits for the whole answer and returns its BX. 0xFFFF stands for a failed
    // exchange but is also a possible register value, so expect something else in tests.
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the test
    // process.
    std::uint16_t Call(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0) {
        unsigned char bytes[pilote::CallSize];
        pilote::EncodeRegisters({ax, bx, cx}, bytes);
        if (::send(m_fd, bytes, sizeof bytes, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof bytes))
            return 0xFFFF;
        if (::recv(m_fd, bytes, sizeof bytes, MSG_WAITALL) != static_cast<ssize_t>(sizeof bytes))
            return 0xFFFF;
        return pilote::DecodeRegisters(bytes).BX;
    }
    int Fd() const { return m_fd; }

  private:
    int m_fd = -1;
    bool m_ok = false;
};

TEST_F(PiloteProcess, ServesManyClientsOneCallAtATime) {
    // The ramp starts at 10 and rises by 1 at each reading, whichever client asks, so the values
    // seen across connections reveal the order of service.
    auto driver = StartScript(250, "entrée 0 rampe 10 1\n");
    ASSERT_TRUE(driver);
    const std::string path = pilote::SocketPath(dir.Path(), 250);
    RawClient a(path), b(path), c(path);
    ASSERT_TRUE(a.Ok() && b.Ok() && c.Ok());
    EXPECT_EQ(a.Call(0), 10);
    EXPECT_EQ(b.Call(0), 11);
    EXPECT_EQ(c.Call(0), 12);
    EXPECT_EQ(a.Call(0), 13);
    // Logic outputs are shared by every client of the bench.
    b.Call(1200, 0x15A);
    // Written by b and read by c; only the low eight bits remain, so 0x15A comes back as 0x5A.
    EXPECT_EQ(c.Call(1201), 0x5A);

    // Two calls sent together in one write come back as two answers, in order.
    unsigned char two[2 * pilote::CallSize];
    pilote::EncodeRegisters({0, 0, 0}, two);
    pilote::EncodeRegisters({2000, 0, 1}, two + pilote::CallSize);
    ASSERT_EQ(::send(a.Fd(), two, sizeof two, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof two));
    // The buffer that held the calls now receives both answers: the next ramp value, 14, then the
    // 'B' of function 2000.
    ASSERT_EQ(::recv(a.Fd(), two, sizeof two, MSG_WAITALL), static_cast<ssize_t>(sizeof two));
    EXPECT_EQ(pilote::DecodeRegisters(two).BX, 14);
    EXPECT_EQ(pilote::DecodeRegisters(two + pilote::CallSize).BX, 'B');

    // A client that leaves in the middle of a call does not stop the others.
    {
        RawClient d(path);
        ASSERT_TRUE(d.Ok());
        ASSERT_EQ(::send(d.Fd(), two, 3, MSG_NOSIGNAL), 3);
    }
    // The ramp goes from 14 to 15, so the unfinished call did not use up a reading.
    EXPECT_EQ(b.Call(0), 15);
}

TEST_F(PiloteProcess, PythonExampleDriverAnswersTheProgram) {
    if (pilote::RunToEnd({"python3", "-c", "pass"}) != 0) GTEST_SKIP() << "python3 is not installed";
    auto driver = pilote::DriverProcess::Start(
        {"python3", ONDIVAR_SOURCE_DIR "/docs/exemple_pilote.py", "251"}, 251, dir.File("python.err"));
    ASSERT_TRUE(driver) << ReadFile(dir.File("python.err"));
    EXPECT_EQ(FindInterfaceDriver(), 251);
    EXPECT_EQ(ReadDriverText(251, 2000).str(), " Exemple Python");
    EXPECT_EQ(ReadChannel({251, 3, 0}).value_or(-1), 3000);
    // The raw code 2000 read as signed: 2000 - 32768 = -30768.
    EXPECT_EQ(ReadChannel({251, 2, 100}).value_or(-1), 2000 - 32768);
    WriteOutput(251, 0, 1234);
    // Input 15 gives back the raw code last written to output 0: 1234 + 32768 = 34002.
    EXPECT_EQ(DriverCall(251, 15, 0), 1234 + 32768);
    EXPECT_EQ(DriverCall(251, 1200, 0x3C), 0x3C);
    EXPECT_EQ(DriverCall(251, 1201, 0), 0x3C);
    EXPECT_TRUE(lost.empty());
}

} // namespace
