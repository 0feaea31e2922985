// A loss on one interrupt never stops an acquisition that reads another: a progressive
// output where no driver answers is said at the end, and every point is measured.

#include "e2e_support.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

TEST(DriverInterrupts, AMissingOutputDriverDoesNotStopTheReadingsOfAnotherInterrupt) {
    auto bench = Bench::Scripted("entrée 0 constante 1234\n"); // on interrupt 250
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG", "INTERVALLE=0,05\nNOMBREPOINTS=10\nFORMATFICHIER=.CSV\nSORTIEPROGRESSIVE=oui\n"
                         "INTERRUPTIONPROGRESSIVE=251\nDEBUTPROGRESSIVE=0\nFINPROGRESSIVE=100\n");
    Script script = Menu('m', 'a');
    script += {"wait 2", "capture fin.png", "key Enter"};
    script += SaveAs("mesures");
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;

    const auto saved = ws.Read("mesures.CSV");
    ASSERT_TRUE(saved) << "the window was not saved";
    const auto rows = ReadRows(*saved, ',');
    ASSERT_EQ(rows.size(), 10u) << "the acquisition stopped";
    for (const auto& row : rows)
        EXPECT_EQ(row[1], 1234.0);
    const auto end = ReadPng(ws.File("fin.png"));
    ASSERT_TRUE(end);
    // The box may wrap the line: its two halves.
    EXPECT_TRUE(ShowsText(*end, "Le pilote de l'interruption 251 ne répond plus"));
    EXPECT_TRUE(ShowsText(*end, "sortie progressive non"));
    if (HasFailure()) ws.Keep();
}

} // namespace
} // namespace e2e
