// ondivar-pilote out of file descriptors: waiting clients do not make it spin, the
// shortage is said once, and it serves again once connections close.

#include "driver/protocol.h"
#include "driver/test_driver.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

int Connect(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool Greeted(int fd, int milliseconds) {
    unsigned char greeting[pilote::GreetingSize];
    std::size_t have = 0;
    while (have < sizeof greeting) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, milliseconds) <= 0) return false;
        const ssize_t n = ::recv(fd, greeting + have, sizeof greeting - have, 0);
        if (n <= 0) return false;
        have += static_cast<std::size_t>(n);
    }
    return pilote::GreetingValid(greeting);
}

// User and system CPU time of a process, in seconds.
double CpuSeconds(pid_t pid) {
    const std::string text = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field); // utime, stime
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

TEST(PiloteDescriptors, OutOfDescriptorsItWaitsWithoutSpinningAndSaysItOnce) {
    pilote::PrivateDriverDirectory dir;
    const std::string err = dir.File("pilote.err");
    // Ten descriptors: the standard three, the listener, the wake-up pipe, and a few clients.
    auto driver = pilote::DriverProcess::Start(
        {"/bin/sh", "-c", "ulimit -n 10 && exec \"$0\" --interruption 250", pilote::DefaultPiloteBinary()},
        250, err);
    ASSERT_TRUE(driver);
    const std::string path = pilote::SocketPath(dir.Path(), 250);
    std::vector<int> clients;
    for (int i = 0; i < 12; ++i) {
        const int fd = Connect(path);
        ASSERT_GE(fd, 0);
        clients.push_back(fd);
    }
    EXPECT_FALSE(Greeted(clients.back(), 300)) << "the last client should be waiting for a descriptor";

    const double before = CpuSeconds(driver->Pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double used = CpuSeconds(driver->Pid()) - before;
    EXPECT_LT(used, 0.5) << "CPU seconds used in one second while clients wait";

    {
        // Said once while the clients wait (a later shortage would be said again).
        const std::string text = testsupport::ReadFile(err);
        const std::string said = "connexion impossible à accepter";
        const auto first = text.find(said);
        EXPECT_NE(first, std::string::npos) << text;
        EXPECT_EQ(text.find(said, first + 1), std::string::npos) << "said once: " << text;
    }

    // Once the connections close, a new client is served again.
    for (int fd : clients)
        ::close(fd);
    const int again = Connect(path);
    ASSERT_GE(again, 0);
    EXPECT_TRUE(Greeted(again, 2000));
    ::close(again);
    driver->Stop();
}

} // namespace
