// A script's captures during an acquisition are taken at their time on the program
// clock, not once the run is over: what they show is what a user sees then.

#include "e2e_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace e2e {
namespace {

double ModifiedSeconds(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9;
}

// Points far above the value axis: nothing is drawn while the 4 s run goes on.
TEST(BusyCapture, CapturesDuringARunWithNothingDrawnComeAtTheirScriptedTimes) {
    auto bench = Bench::Scripted("entrée 0 constante 5000\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG", "FORMATFICHIER=.CSV\nINTERVALLE=0,01\nNOMBREPOINTS=400\n");
    Script script = Menu('m', 'a');
    script += {"wait 1", "capture a.png", "wait 1", "capture b.png", "wait 4"};
    script += SaveAs("hors");
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const double a = ModifiedSeconds(ws.File("a.png")), b = ModifiedSeconds(ws.File("b.png"));
    const double saved = ModifiedSeconds(ws.File("hors.CSV"));
    ASSERT_GT(a, 0) << "capture a is missing";
    ASSERT_GT(b, 0) << "capture b is missing";
    ASSERT_GT(saved, 0) << "the window was not saved";
    // Taken at the run's end, both would come within a few milliseconds of each other.
    EXPECT_GT(b - a, 0.7) << "the second capture follows the first by its wait";
    EXPECT_LT(b - a, 1.5);
    // The run ends about 3 s after the first capture, the save 4 s after the second.
    EXPECT_GT(saved - b, 3.0) << "the captures waited for the run";
    if (HasFailure()) ws.Keep();
}

} // namespace
} // namespace e2e
