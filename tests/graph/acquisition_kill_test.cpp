// A program killed in the middle of a timed acquisition keeps in MEMO.CSV every point
// it measured: a child process acquires against a real ondivar-pilote with the memo
// on, tells the parent after each point, and is killed with SIGKILL.

#include "core/memory_budget.h"
#include "core/settings.h"
#include "driver/test_driver.h"
#include "expression/channel_expressions.h"
#include "graph/acquisition.h"
#include "graph/graph_actions.h"
#include "graph/graph_state.h"
#include "graph/graph_window.h"
#include "platform/clock.h"
#include "platform/driver.h"
#include "toolkit/testing.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

using namespace core;
using namespace expression;
using namespace platform;
using namespace toolkit;
using namespace graph;
using namespace acquisition;

namespace {

constexpr unsigned PointsBeforeKill = 25;

[[noreturn]] void AcquireUntilKilled(int reportFd, const std::string& directory) {
    if (::chdir(directory.c_str()) != 0) ::_exit(2);
    SetProgramClock(nullptr);
    UseHeadlessBackend();
    ResetSettings();
    SetMemoryBudget(64u << 20);
    CloseDriverLinks();
    Graph().Forms.MainForm = Graph().Forms.AuxForm = FirstVariableExpression();
    Graph().WindowActions = &ProgramActions;
    Settings.MemoEnabled = true;
    Settings.AuxEnabled = true;
    Settings.MainChannelFunction = 0;
    Settings.AuxChannelFunction = 1;
    Settings.SampleInterval = 0.02;
    // Each point is reported to the parent as its count.
    struct Reporter final : AcquisitionObserver {
        int fd;
        mutable std::uint32_t points = 0;
        explicit Reporter(int reportFd) : fd(reportFd) {}
        void PointAcquired() const override {
            ++points;
            if (::write(fd, &points, sizeof points) != sizeof points) ::_exit(4);
        }
    } reporter(reportFd);
    Acquisition().PointObserver = &reporter;
    GraphWindow* w = GraphWindow::Init(100, 100, 450, 200);
    if (!w) ::_exit(5);
    w->Capacity = 5000;
    if (!w->AllocateSeries()) ::_exit(6);
    w->ColumnCount = 3;
    w->BuildMenus();
    w->Acquired = false;
    w->Draw();
    ::_exit(3); // not killed in time
}

TEST(AcquisitionKill, EveryPointMeasuredBeforeASigkillIsWholeInTheMemo) {
    pilote::PrivateDriverDirectory drivers;
    const std::string script = drivers.File("banc.txt");
    {
        std::ofstream out(script);
        out << "entrée 0 rampe 0 1\nentrée 1 rampe 60000 -1\n"; // main rises, auxiliary falls
    }
    auto driver = pilote::DriverProcess::StartPilote(pilote::DefaultPiloteBinary(), 250,
                                                     {"--banc", "script:" + script});
    ASSERT_TRUE(driver) << "ondivar-pilote did not start (built?)";
    const testsupport::ScratchDir scratch("ondv-memo");
    ASSERT_TRUE(scratch.Ok());
    const std::string directory = scratch.Path().string();

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        AcquireUntilKilled(fds[1], directory);
    }
    ::close(fds[1]);

    std::uint32_t reported = 0;
    while (reported < PointsBeforeKill) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0) break;
        std::uint32_t n = 0;
        if (::read(fds[0], &n, sizeof n) != sizeof n) break;
        reported = n;
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (std::uint32_t n = 0; ::read(fds[0], &n, sizeof n) == sizeof n;)
        reported = n;
    ::close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    ASSERT_GE(reported, PointsBeforeKill);

    const std::string memo = testsupport::ReadFile(directory + "/MEMO.CSV");

    // Each line: three numbers of 15 characters with 5 decimals, CR LF; nothing cut.
    const std::regex line(R"( *-?[0-9]+\.[0-9]{5}, *-?[0-9]+\.[0-9]{5}, *-?[0-9]+\.[0-9]{5})");
    std::size_t lines = 0, start = 0;
    double lastTime = -1, lastMain = -1;
    while (start < memo.size()) {
        const std::size_t end = memo.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "cut line at the end: " << memo.substr(start);
        const std::string text = memo.substr(start, end - start);
        ASSERT_EQ(text.size(), 47u) << text;
        ASSERT_TRUE(std::regex_match(text, line)) << text;
        std::istringstream fields(text);
        double t, p;
        char comma;
        fields >> t >> comma >> p;
        EXPECT_GT(t, lastTime) << "line " << lines + 1;
        EXPECT_GT(p, lastMain) << "line " << lines + 1;
        lastTime = t;
        lastMain = p;
        ++lines;
        start = end + 2;
    }
    // The child reports a point after its line was written; one more point may have
    // been written before the kill arrived.
    EXPECT_GE(lines, reported);
    EXPECT_LE(lines, reported + 1u);
}

} // namespace
