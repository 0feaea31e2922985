// An acquisition stops only for the interrupts it reads: a progressive output whose
// driver is missing is said at the end and the readings go on.

#include "acquisition_support.h"

using namespace core;
using namespace expression;
using namespace files;
using namespace processing;
using namespace platform;
using namespace toolkit;
using namespace windows;
using namespace graph;
using namespace acquisition;
using namespace pilote;

namespace {

TEST_F(AcquisitionTest, AMissingOutputDriverDoesNotStopTheReadingsOfAnotherInterrupt) {
    bench.inputs[0] = {500, 1};
    Settings.SampleInterval = 0.05;
    // Both channels point to 250, which the in-process bench answers, while 251 has no server, so
    // the output alone fails.
    Settings.MainChannelInterrupt = Settings.AuxChannelInterrupt = 250;
    Settings.ProgressiveOutput = true;
    Settings.ProgressiveStart = 0.0;
    Settings.ProgressiveEnd = 100.0;
    Settings.ProgressiveInterrupt = 251; // nobody answers there
    Settings.ProgressiveChannel = 0;
    GraphWindow* w = Acquiring(6);
    w->Draw();

    EXPECT_EQ(w->Count(), 6u) << "every point acquired";
    EXPECT_FALSE(LastAcquisition().DriverLost);
    // Losses are counted per interrupt. DriverLost stays false because the channels being read
    // still answer, and the output's loss, however often it is counted, gives a single notice.
    EXPECT_GT(DriverLossCount(251), 0u);
    EXPECT_EQ(DriverLossCount(250), 0u);
    EXPECT_EQ(AcquisitionNotices(LastAcquisition()),
              std::vector<std::string>{
                  "Le pilote de l'interruption 251 ne répond plus : sortie progressive non écrite."});
}

TEST_F(AcquisitionTest, TheLostDriverOfTheAuxiliaryChannelIsNamedByItsInterrupt) {
    Settings.AuxEnabled = true;
    Settings.MainChannelInterrupt = 250;
    // The main channel still answers on 250, but a point needs both channels here, so the series
    // stays empty and the run ends as lost under 251.
    Settings.AuxChannelInterrupt = 251; // nobody answers there
    Settings.SampleInterval = 0.05;
    GraphWindow* w = Acquiring(6, 3);
    w->Draw();

    EXPECT_EQ(w->Count(), 0u) << "no reading of the auxiliary channel, no point";
    EXPECT_TRUE(LastAcquisition().DriverLost);
    EXPECT_EQ(LastAcquisition().LostInterrupt, 251);
    ASSERT_FALSE(AcquisitionNotices(LastAcquisition()).empty());
    // With position 0, rfind can match at the start alone, so this checks how the last notice
    // begins and leaves its ending free.
    EXPECT_EQ(AcquisitionNotices(LastAcquisition())
                  .back()
                  .rfind("Le pilote de l'interruption 251 ne répond plus", 0),
              0u);
}

} // namespace
