// A driver that now and then sends an answer twice: the acquisition takes the readings
// again on a new connection and keeps every point, says so at the end, and never says
// the driver stopped answering.
#include "e2e_support.h"

#include "fake_driver.h"

#include <gtest/gtest.h>

#include <atomic>

namespace e2e {
namespace {

TEST(DriverOutOfStep, StrayAnswersCostNoPointAndAreToldAtTheEnd) {
    pilote::PrivateDriverDirectory directory;
    std::atomic<unsigned> readings{0};
    testsupport::FakeDriver* self = nullptr;
    testsupport::FakeDriver driver(250, [&](const core::DriverRegisters& in) {
        // The 20th and the 30th readings of the main channel are sent twice.
        if (in.AX == 0) {
            const unsigned n = ++readings;
            if ((n == 20 || n == 30) && self) self->RepeatNextAnswer();
        }
        return core::DriverRegisters{in.AX, 1234, in.CX};
    });
    self = &driver;
    ASSERT_TRUE(driver.Ok());
    Workspace ws;
    ws.Write("ONDV.CFG", "INTERVALLE=0.1\nNOMBREPOINTS=8\nFORMATFICHIER=.CSV\n");
    Script script = Menu('m', 'a');
    script += {"wait 3", "capture fin.png", "key Enter"};
    script += SaveAs("mesure");
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    ASSERT_GE(readings.load(), 30u) << "the run made fewer readings than the test counts on";
    const auto end = ReadPng(ws.File("fin.png"));
    ASSERT_TRUE(end);
    EXPECT_TRUE(ShowsText(*end, "2 lectures reprises après une réponse du pilote hors d'ordre"));
    EXPECT_FALSE(ShowsText(*end, "ne répond plus"));
    const auto saved = ws.Read("mesure.CSV");
    ASSERT_TRUE(saved) << "the window was not saved";
    EXPECT_EQ(ReadRows(*saved, ',').size(), 8u) << "every point measured";
    if (HasFailure()) ws.Keep();
}

} // namespace
} // namespace e2e
