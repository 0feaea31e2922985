#include "driver_directory.h"

#include "platform/clock.h"
#include "platform/driver.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

using namespace core;
using namespace platform;

namespace {

class DriverLink : public ::testing::Test {
  protected:
    void SetUp() override {
        SetDriverTimeout(1.0);
        SetDriverReconnectInterval(1.0);
        SetDriverLostHandler([this](int interrupt) { lost.push_back(interrupt); });
    }
    void TearDown() override {
        CloseDriverLinks();
        SetDriverLostHandler({});
        SetDriverTimeout(1.0);
        SetProgramClock(nullptr);
    }
    TempDriverDirectory dir;
    std::vector<int> lost;
};

// Answers each call with its function number in BX.
FakeDriver::Answer Echo() {
    return [](const DriverRegisters& in) { return DriverRegisters{in.AX, in.AX, in.CX}; };
}

TEST_F(DriverLink, ReadingsAreSignedOnlyWithChannelOffset100) {
    std::uint16_t nextBx = 0;
    FakeDriver driver(250, [&](const DriverRegisters& in) { return DriverRegisters{in.AX, nextBx, in.CX}; });
    struct Case {
        std::int16_t offset;
        std::uint16_t bx;
        long double expected;
    };
    const Case cases[] = {
        {100, 0, -32768},  {100, 32768, 0}, {100, 65535, 32767},
        {0, 65535, 65535}, {0, 0, 0},       {5, 40000, 40000},
    };
    for (const auto& c : cases) {
        nextBx = c.bx;
        for (const std::uint16_t function : {0, 1})
            EXPECT_EQ(ReadChannel({250, function, c.offset}).value_or(-1), c.expected)
                << "offset " << c.offset << " BX " << c.bx << " function " << function;
    }
    EXPECT_TRUE(lost.empty());
}

TEST_F(DriverLink, EachChannelCallsItsOwnInterruptWithFunctionPlusOffset) {
    FakeDriver main(250, Echo());
    FakeDriver aux(251, Echo());
    EXPECT_TRUE(ReadChannel({250, 3, 100}));
    EXPECT_TRUE(ReadChannel({251, 7, 100}));
    EXPECT_TRUE(ReadChannel({250, 2, -4})); // 16-bit sum wraps
    const auto m = main.Calls();
    const auto a = aux.Calls();
    ASSERT_EQ(m.size(), 2u);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(m[0].AX, 103);
    EXPECT_EQ(m[0].CX, 0);
    EXPECT_EQ(a[0].AX, 107);
    EXPECT_EQ(a[0].CX, 0);
    EXPECT_EQ(m[1].AX, 65534);
}

TEST_F(DriverLink, WriteOutputSendsOffsetBinary) {
    FakeDriver driver(251, Echo());
    struct Case {
        int channel;
        std::int16_t value;
        std::uint16_t bx;
    };
    const Case cases[] = {{0, -32768, 0}, {1, 32767, 65535}, {2, 0, 32768}, {15, -1, 32767}};
    for (const auto& c : cases)
        WriteOutput(251, c.channel, c.value);
    const auto calls = driver.Calls();
    ASSERT_EQ(calls.size(), std::size(cases));
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].AX, 1100 + cases[i].channel) << i;
        EXPECT_EQ(calls[i].BX, cases[i].bx) << "value " << cases[i].value;
        EXPECT_EQ(calls[i].CX, 0);
    }
}

TEST_F(DriverLink, DriverCallPassesFunctionAndArgumentAndReturnsBx) {
    FakeDriver driver(250, [](const DriverRegisters& in) {
        return DriverRegisters{in.AX, static_cast<std::uint16_t>(in.BX + 1), in.CX};
    });
    EXPECT_EQ(DriverCall(250, 1200, 41), 42);
    const auto calls = driver.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].AX, 1200);
    EXPECT_EQ(calls[0].BX, 41);
    EXPECT_EQ(calls[0].CX, 0);
}

TEST_F(DriverLink, DriverTextStopsAtZeroOrAfter71Characters) {
    std::string text;
    FakeDriver driver(250, [&](const DriverRegisters& in) {
        const std::uint16_t bx =
            in.CX >= 1 && in.CX <= text.size() ? static_cast<unsigned char>(text[in.CX - 1]) : 0;
        return DriverRegisters{in.AX, bx, in.CX};
    });
    text = "Banc";
    EXPECT_EQ(ReadDriverText(250, 2000).str(), " Banc");
    EXPECT_EQ(driver.Calls().size(), 5u); // four characters and the end

    text = "Banc simul\x82"; // code page 437 e acute
    EXPECT_EQ(ReadDriverText(250, 2000).str(), " Banc simulé");

    text = std::string(200, 'x'); // a text with no end
    const std::size_t before = driver.Calls().size();
    const String79 longText = ReadDriverText(250, 2000);
    const auto calls = driver.Calls();
    EXPECT_EQ(longText.str(), " " + std::string(71, 'x'));
    ASSERT_EQ(calls.size() - before, 71u);
    for (std::size_t k = 0; k < 71; ++k) {
        EXPECT_EQ(calls[before + k].CX, k + 1);
        EXPECT_EQ(calls[before + k].AX, 2000);
    }
}

TEST_F(DriverLink, SilentDriverIsLostOnceAndReadsZero) {
    FakeClock clock;
    SetProgramClock(&clock);
    SetDriverTimeout(0.1);
    FakeDriver silent(250, nullptr);
    ASSERT_TRUE(DriverPresent(250));
    const auto before = DriverLossCount();
    const core::Expected<long double> first = ReadChannel({});
    ASSERT_FALSE(first);
    EXPECT_EQ(first.message(), "Le pilote de l'interruption 250 ne répond plus");
    EXPECT_FALSE(ReadChannel({}));
    EXPECT_EQ(DriverLossCount(), before + 2);
    EXPECT_EQ(lost, std::vector<int>{250});
    // Only the first call reached the driver: the lost link waits for the next second.
    EXPECT_EQ(silent.Calls().size(), 1u);
}

TEST_F(DriverLink, ClosedDriverIsLostAndReconnectsAtMostOncePerSecond) {
    FakeClock clock;
    SetProgramClock(&clock);
    auto driver = std::make_unique<FakeDriver>(250, Echo());
    ASSERT_TRUE(DriverPresent(250));
    const DriverChannel four{250, 4, 0};
    EXPECT_EQ(ReadChannel(four).value_or(-1), 4);
    driver.reset(); // closes every connection
    EXPECT_FALSE(ReadChannel(four));
    EXPECT_EQ(lost, std::vector<int>{250});

    driver = std::make_unique<FakeDriver>(250, Echo());
    clock.Advance(0.5);
    EXPECT_FALSE(ReadChannel(four)) << "reconnected before a second went by";
    EXPECT_TRUE(driver->Calls().empty());
    clock.Advance(0.6);
    EXPECT_EQ(ReadChannel(four).value_or(-1), 4);
    EXPECT_EQ(lost.size(), 1u);

    // Once it answered again, a new loss is reported again.
    driver.reset();
    EXPECT_FALSE(ReadChannel(four));
    EXPECT_EQ(lost, (std::vector<int>{250, 250}));
}

TEST_F(DriverLink, DefaultLostHandlerSaysItInFrench) {
    SetDriverLostHandler({});
    testing::internal::CaptureStderr();
    EXPECT_EQ(DriverCall(251, 0, 0), 0);
    EXPECT_EQ(DriverCall(251, 0, 0), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Le pilote de l'interruption 251 ne répond plus.\n");
}

TEST_F(DriverLink, PresenceNeedsAPrivateDirectoryAndTheGreeting) {
    EXPECT_FALSE(DriverPresent(250)); // no socket: absent, nothing said
    {
        FakeDriver good(250, Echo());
        testing::internal::CaptureStderr();
        EXPECT_TRUE(DriverPresent(250));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        CloseDriverLinks();

        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(DriverPresent(250));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("n'est pas privé (mode 0755"),
                  std::string::npos);
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0700), 0);
    }
    const std::string badGreetings[] = {
        std::string("ONDV\x01\x00\xCD\xAC", 8), // wrong signature
        std::string("ONDX\x01\x00\xCD\xAB", 8), // wrong magic
        std::string("ONDV\x03\x00\xCD\xAB", 8), // unknown version
        std::string("ONDV\x00\x00\xCD\xAB", 8), // no version
    };
    for (const auto& greeting : badGreetings) {
        CloseDriverLinks();
        FakeDriver bad(251, Echo(), greeting);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(DriverPresent(251));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("salutation invalide"), std::string::npos);
    }
    CloseDriverLinks();
    SetDriverTimeout(0.1);
    FakeDriver mute(251, Echo(), "");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(DriverPresent(251));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("pas de salutation"), std::string::npos);
}

// Pins that a connection given up on closes its socket: a link retried every second
// for a whole run must not take all the program's descriptors.
TEST_F(DriverLink, FailedConnectionsLeaveNoDescriptorOpen) {
    const auto openDescriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator{});
    };
    {
        // A socket file nobody listens on: every connection is refused.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, DriverSocketPath(250).c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    const auto before = openDescriptors();
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(DriverPresent(250));
    EXPECT_EQ(openDescriptors(), before) << "refused connections";
    {
        FakeDriver bad(251, Echo(), std::string("ONDX\x01\x00\xCD\xAB", 8));
        testing::internal::CaptureStderr();
        for (int i = 0; i < 20; ++i)
            EXPECT_FALSE(DriverPresent(251));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("salutation invalide"), std::string::npos);
    }
    CloseDriverLinks();
    EXPECT_EQ(openDescriptors(), before) << "invalid greetings";
}

TEST_F(DriverLink, DriverOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to serve a socket as another user";
    const std::string path = DriverSocketPath(250);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The peer's identity is taken when the socket starts listening.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(1);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(fd, 1) != 0) ::_exit(1);
        if (::write(ready[1], "r", 1) != 1) ::_exit(1);
        const int c = ::accept(fd, nullptr, nullptr);
        (void)!::send(c, "ONDV\x01\x00\xCD\xAB", 8, MSG_NOSIGNAL);
        char buffer[6];
        (void)!::recv(c, buffer, 6, MSG_WAITALL);
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    testing::internal::CaptureStderr();
    const bool present = DriverPresent(250);
    const std::string said = testing::internal::GetCapturedStderr();
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_FALSE(present);
    EXPECT_NE(said.find("autre utilisateur (uid 65534)"), std::string::npos) << said;
}

TEST_F(DriverLink, StartupPrefers250ThenTries251) {
    struct Case {
        bool on250, on251;
        std::optional<int> found;
    };
    const Case cases[] = {
        {true, true, 250},
        {false, true, 251},
        {true, false, 250},
        {false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        CloseDriverLinks();
        std::unique_ptr<FakeDriver> d250, d251;
        if (c.on250) d250 = std::make_unique<FakeDriver>(250, Echo());
        if (c.on251) d251 = std::make_unique<FakeDriver>(251, Echo());
        EXPECT_EQ(FindInterfaceDriver(), c.found) << c.on250 << c.on251;
    }
    EXPECT_EQ(InterfaceNumberOf(250), 1);
    EXPECT_EQ(InterfaceNumberOf(251), 2);
}

// Runs CheckInterfaceDriver in a child with the given standard input; returns its exit
// code and what it wrote on standard output, writing `typed` to the terminal when the
// input is one.
struct ChildResult {
    int exitCode = -1;
    std::string out;
    bool waitedForLine = false;
};

ChildResult RunCheckInChild(bool terminal) {
    int outPipe[2];
    if (::pipe(outPipe) != 0) return {};
    int master = -1, slave = -1;
    if (terminal && ::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        const int in = terminal ? slave : ::open("/dev/null", O_RDONLY);
        ::dup2(in, STDIN_FILENO);
        CheckInterfaceDriver();
        ::_exit(99); // CheckInterfaceDriver must not return without a driver
    }
    ::close(outPipe[1]);
    if (terminal) ::close(slave);
    ChildResult result;
    char buffer[256];
    std::size_t lines = 0;
    while (lines < 3) {
        const ssize_t n = ::read(outPipe[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.out.append(buffer, static_cast<std::size_t>(n));
        lines = static_cast<std::size_t>(std::count(result.out.begin(), result.out.end(), '\n'));
    }
    int status = 0;
    if (terminal) {
        ::usleep(200000);
        result.waitedForLine = ::waitpid(pid, &status, WNOHANG) == 0;
        if (::write(master, "\n", 1) != 1) ::kill(pid, SIGKILL);
    }
    ::waitpid(pid, &status, 0);
    for (ssize_t n; (n = ::read(outPipe[0], buffer, sizeof buffer)) > 0;)
        result.out.append(buffer, static_cast<std::size_t>(n));
    ::close(outPipe[0]);
    if (terminal) ::close(master);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

const char* const NoDriverLines = "il FAUT un pilote d'interface installé à\n"
                                  "l'interruption 250 (FAh) ou bien 251 (FBh)\n"
                                  "appuyez sur \"Entrée\"\n";

TEST_F(DriverLink, NoDriverWritesThreeLinesAndExitsWithCode2) {
    const ChildResult piped = RunCheckInChild(false);
    EXPECT_EQ(piped.exitCode, 2);
    EXPECT_EQ(piped.out, NoDriverLines);

    const ChildResult typed = RunCheckInChild(true);
    EXPECT_TRUE(typed.waitedForLine) << "did not wait for Enter on a terminal";
    EXPECT_EQ(typed.exitCode, 2);
    EXPECT_EQ(typed.out, NoDriverLines);
}

} // namespace
