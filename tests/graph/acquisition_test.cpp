/*
 * Exercises timed acquisitions and single measured points from the driver's replies through to the
 * series, the screen, the memo and the notices. Settings, calibrations and bench inputs come
 * first, because Draw on a window from Acquiring runs the whole acquisition before it returns.
 * Time is the scripted clock's, so reading counts and schedules are predictable, and a test steps
 * into a run through clock.At or the callback called after each point. A test that replaces that
 * callback must count refreshes itself. Results are then read from the window's series,
 * LastAcquisition() and the bench's logs.
 */
#include "acquisition_support.h"

#include "acquisition/memo_file.h"
#include "core/driver_protocol.h"
#include "expression/expression.h"
#include "graph/graph_state.h"

#include "fake_driver.h"
#include "test_support.h"
#include "toolkit/events.h"
#include "toolkit/frame.h"
#include "windows/plain_dialogs.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numeric>
#include <thread>
#include <unistd.h>

using namespace core;
using namespace expression;
using namespace platform;
using namespace toolkit;
using namespace windows;
using namespace graph;
using namespace acquisition;

namespace {

using testsupport::ReadFile;

TEST_F(AcquisitionTest, CapacityOfOneMeasuresOnePointAndLeavesTheSettingsAsTheyWere) {
    bench.inputs[0] = {1234, 0};
    Settings.SampleInterval = 0.2;
    Settings.ThickLines = true;
    GraphWindow* w = Acquiring(1);
    w->Draw();

    EXPECT_TRUE(w->Acquired);
    EXPECT_EQ(w->Count(), 1u);
    EXPECT_EQ(LastAcquisition().Points, 1u);
    EXPECT_EQ(w->Data.X(1).Value(), 0.0L);
    EXPECT_EQ(w->Data.P(1).Value(), 1234.0L);
    // Row 0 is not a point; points start at index 1. P(0) is 1, and A(0) is 0 with the auxiliary
    // channel off and 1 in the next test, where it is on.
    EXPECT_EQ(w->Data.P(0).Value(), 1.0L);
    EXPECT_EQ(w->Data.A(0).Value(), 0.0L);
    // A 0.2 s interval fills with one reading per 10 ms.
    EXPECT_NEAR(LastAcquisition().ReadingsPerPoint.at(0), 20, 1);
    EXPECT_FALSE(Acquisition().Running);
    // ThickLines is on for this run, yet the line width must read 1 once the run is over.
    EXPECT_EQ(Settings.LineWidth, 1);
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(LastAcquisition().StoppedByKey);
}

TEST_F(AcquisitionTest, EachPointAveragesItsReadingsThroughTheCalibrationsOnSchedule) {
    bench.inputs[0] = {100, 1};   // main: 100, 101, 102, ...
    bench.inputs[1] = {5000, -3}; // auxiliary
    // The forms are compiled before Draw because the run applies them to its readings. With main
    // readings 100 to 104 the mean is 102 and the stored value 2 x 102 + 1 = 205; auxiliary
    // readings 5000 down to 4988 average 4994 and are stored as 499.4.
    ASSERT_EQ(CompileExpression("P", "2*P+1", Graph().Forms.MainForm), 0);
    ASSERT_EQ(CompileExpression("A", "A/10", Graph().Forms.AuxForm), 0);
    Settings.AuxEnabled = true;
    Settings.SampleInterval = 0.05;
    GraphWindow* w = Acquiring(4, 3);
    w->Draw();

    const AcquisitionOutcome& out = LastAcquisition();
    ASSERT_EQ(w->Count(), 4u);
    ASSERT_EQ(out.ReadingsPerPoint.size(), 4u);
    EXPECT_EQ(w->Data.A(0).Value(), 1.0L);
    // Both channels are read once per reading, main first: the log alternates.
    ASSERT_EQ(bench.reads.size(),
              2u * std::accumulate(out.ReadingsPerPoint.begin(), out.ReadingsPerPoint.end(), 0u));
    // The index runs on from one point to the next without a reset, so a reading taken between two
    // points, or counted for the wrong one, would upset the means that follow.
    std::size_t next = 0;
    for (unsigned i = 1; i <= 4; ++i) {
        const unsigned n = out.ReadingsPerPoint[i - 1];
        // A 0.05 s interval holds 5 readings at one per 10 ms; the tolerance of 1 allows for a
        // reading falling on either side of the interval's end.
        EXPECT_NEAR(n, 5, 1) << "point " << i;
        double sumMain = 0, sumAux = 0;
        for (unsigned k = 0; k < n; ++k, next += 2) {
            EXPECT_EQ(bench.reads[next].input, 0);
            EXPECT_EQ(bench.reads[next + 1].input, 1);
            sumMain += bench.reads[next].value;
            sumAux += bench.reads[next + 1].value;
        }
        EXPECT_NEAR(w->Data.P(i).Value(), 2 * sumMain / n + 1, 1e-6) << "point " << i;
        EXPECT_NEAR(w->Data.A(i).Value(), sumAux / n / 10, 1e-6) << "point " << i;
        // Point i starts when point i - 1 was scheduled to end.
        EXPECT_NEAR(w->Data.X(i).Value(), (i - 1) * 0.05, 1e-3) << "point " << i;
        EXPECT_LT(std::abs(out.ScheduleSlip[i - 1]), 1e-3) << "point " << i;
    }
    EXPECT_EQ(refreshes, 4);
}

// A calibration that divides by zero stores 0 at those points and is named once when
// the acquisition ends, instead of ending the program.
TEST_F(AcquisitionTest, ACalibrationThatFailsIsNamedOnceAndItsPointsReadZero) {
    bench.inputs[0] = {0, 0};
    ASSERT_EQ(CompileExpression("P", "1/P", Graph().Forms.MainForm), 0);
    Settings.SampleInterval = 0.02;
    GraphWindow* w = Acquiring(3);
    w->Draw();
    ASSERT_EQ(w->Count(), 3u);
    for (unsigned i = 1; i <= 3; ++i)
        EXPECT_EQ(w->Data.P(i).Value(), 0.0L);
    // All three points fail in the same way, but the failure is collected into one notice for the
    // whole run.
    const auto notices = AcquisitionNotices(LastAcquisition());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "Étalonnage : " + EvaluationErrorMessage(3) + " (valeur 0)");
}

TEST_F(AcquisitionTest, AWaitingKeyEndsTheAcquisitionAfterThePointInProgress) {
    struct Case {
        const char* when;
        double keyAfter;       // seconds of the program clock; negative: waiting before the start
        unsigned points;       // points kept
        unsigned lastReadings; // readings of the last point, cut short by the key
    } cases[] = {
        {"before the start", -1, 1, 1},
        {"during the first point", 0.5, 1, 50},
        {"during the third point", 2.5, 3, 50},
    };
    for (const Case& c : cases) {
        UseHeadlessBackend();
        Settings.SampleInterval = 1.0;
        GraphWindow* w = Acquiring(10);
        if (c.keyAfter < 0)
            PushKey(KeyCode(0, ScanEsc));
        else
            clock.At(c.keyAfter, [] { PushKey(KeyCode(0, ScanEsc)); });
        w->Draw();
        EXPECT_EQ(w->Count(), c.points) << c.when;
        EXPECT_TRUE(LastAcquisition().StoppedByKey) << c.when;
        EXPECT_NEAR(LastAcquisition().ReadingsPerPoint.back(), c.lastReadings, 1) << c.when;
        EXPECT_TRUE(KeyWaiting()) << c.when << ": the key stays for the event loop";
        // The run leaves the key in the queue, so it has to be taken out here or the next case
        // would start with a key waiting.
        FlushKeys();
    }
}

TEST_F(AcquisitionTest, ProgressiveOutputFollowsItsRampFromPointOne) {
    Settings.ProgressiveOutput = true;
    Settings.ProgressiveStart = 0.0;
    Settings.ProgressiveEnd = 1000.0;
    Settings.ProgressiveInterrupt = 250;
    Settings.ProgressiveChannel = 3;
    Settings.SampleInterval = 0.01;
    GraphWindow* w = Acquiring(100);
    w->Draw();

    ASSERT_EQ(w->Count(), 100u);
    ASSERT_EQ(bench.outputs.size(), 100u);
    EXPECT_EQ(bench.outputs.front().readsBefore, 0u) << "point 1 sets the output before its readings";
    // The ramp reaches its end at the last point: point i puts out 0 + 1000 x i / 100 = 10 x i.
    // The first output is therefore 10, not the start value 0, and the hundredth is 1000.
    EXPECT_EQ(bench.outputs.front().value, 10);
    EXPECT_EQ(bench.outputs.back().value, 1000);
    std::size_t reads = 0;
    for (unsigned i = 1; i <= 100; ++i) {
        const auto& o = bench.outputs[i - 1];
        EXPECT_EQ(o.channel, 3);
        EXPECT_EQ(o.value, static_cast<std::int16_t>(10 * i));
        EXPECT_EQ(o.readsBefore, reads) << "output of point " << i << " comes before its readings";
        // With the auxiliary channel off, a reading is one request to the bench, so the sum of
        // readings per point must equal the bench's own count when the next output arrives.
        reads += LastAcquisition().ReadingsPerPoint[i - 1];
    }
}

TEST_F(AcquisitionTest, ALateDrawingCostsTheNextPointItsReadingsButNotTheSchedule) {
    bench.inputs[0] = {10, 0};
    Settings.SampleInterval = 0.1;
    // The work after point 2 takes 1.5 intervals.
    pointObserver.Run = [this] {
        // Point 2 ends at 0.2 s and this moves the clock to 0.35 s, past the 0.3 s where point 3
        // should end. Point 3 takes one reading at 0.35 s. Point 4 also starts at 0.35 s but has
        // until 0.4 s, its planned end, so point 5 starts on time.
        if (++refreshes == 2) clock.Advance(0.15);
    };
    GraphWindow* w = Acquiring(5);
    w->Draw();

    const AcquisitionOutcome& out = LastAcquisition();
    ASSERT_EQ(w->Count(), 5u);
    EXPECT_EQ(out.ReadingsPerPoint[2], 1u) << "point 3 starts after its scheduled end";
    EXPECT_NEAR(w->Data.X(3).Value(), 0.35, 1e-3);
    EXPECT_NEAR(w->Data.X(4).Value(), 0.35, 1e-3);
    EXPECT_NEAR(out.ScheduleSlip[3], 0, 1e-3) << "point 4 ends on schedule";
    EXPECT_NEAR(w->Data.X(5).Value(), 0.4, 1e-3) << "point 5 starts on schedule";
}

TEST_F(AcquisitionTest, EachPointIsOnTheScreenBeforeTheNextStarts) {
    bench.inputs[0] = {20000, 10000}; // main 20000, 30000, ...: one reading per point below
    // 65000 lies above the 60000 set below as the auxiliary maximum, so the search for green near
    // that value must find nothing during the run.
    bench.inputs[1] = {65000, 0};     // auxiliary above amax: no auxiliary marker while acquiring
    Settings.AuxEnabled = true;
    Settings.SampleInterval = 0.005; // under one pause: one reading per point
    GraphWindow* w = Acquiring(3, 3);
    SetBounds(*w, 0, 0.02, 0, 70000, 0, 60000);
    std::vector<int> frames;
    std::vector<int> markers;
    pointObserver.Run = [&] {
        // The toolkit presents at most once per 15 ms of real time; this test waits that
        // out so that every point may go to the screen.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The callback runs once per point and adds one entry each time, so the size of frames
        // before the addition gives the number of the point just stored.
        const unsigned i = static_cast<unsigned>(frames.size()) + 1;
        markers.push_back(Near(*w, LightRed, w->Data.X(i), w->Data.P(i)));
        EXPECT_EQ(Near(*w, Green, w->Data.X(i), w->AuxToMain(w->Data.A(i))), 0) << "point " << i;
        frames.push_back(PresentedFrames());
    };
    const int before = PresentedFrames();
    w->Draw();

    ASSERT_EQ(frames.size(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(LastAcquisition().ReadingsPerPoint[i], 1u);
        EXPECT_GT(markers[i], 0) << "marker of point " << i + 1 << " drawn at once";
    }
    // The refresh runs just before the point is presented: a frame went out after
    // each point.
    EXPECT_GT(frames[1], frames[0]);
    EXPECT_GT(frames[2], frames[1]);
    EXPECT_GT(PresentedFrames(), frames[2]);
    EXPECT_GE(frames[0], before);
}

TEST_F(AcquisitionTest, TheMemoHoldsTheStoredValuesOfEveryPointAndConfirmsEachLine) {
    bench.inputs[0] = {100, 7};
    bench.inputs[1] = {3, 1};
    // Dividing by 3 makes stored and raw values differ, so a memo written from the raw readings
    // would not match the expected text.
    ASSERT_EQ(CompileExpression("P", "P/3", Graph().Forms.MainForm), 0);
    Settings.AuxEnabled = true;
    Settings.MemoEnabled = true;
    Settings.SampleInterval = 0.03;
    {
        // The inner block closes the stream, so the old text is in the file before the run starts;
        // the comparison below then fails if any of it remains.
        std::ofstream old("MEMO.CSV");
        old << "an older memo that must go\r\n";
    }
    ClearRecordedTones();
    GraphWindow* w = Acquiring(6, 3);
    w->Draw();

    ASSERT_EQ(w->Count(), 6u);
    std::string expected;
    for (unsigned i = 1; i <= 6; ++i)
        expected += MemoLine(w->Data.X(i), w->Data.P(i), w->Data.A(i).Value());
    EXPECT_EQ(ReadFile("MEMO.CSV"), expected);
    // One 200 Hz tone of 100 ms confirms each line written, hence six for six points.
    EXPECT_EQ(TonesOf(100), std::vector<int>(6, 200));
    EXPECT_FALSE(LastAcquisition().MemoFailure.has_value());
    EXPECT_TRUE(AcquisitionNotices(LastAcquisition()).empty());
}

TEST_F(AcquisitionTest, WithoutTheMemoOptionNoFileIsMadeAndNoToneSounds) {
    Settings.SampleInterval = 0.02;
    ClearRecordedTones();
    Acquiring(3)->Draw();
    EXPECT_FALSE(std::filesystem::exists("MEMO.CSV"));
    EXPECT_TRUE(TonesOf(100).empty());
}

TEST_F(AcquisitionTest, AMemoThatFailsStopsAloneAndIsReportedAfterwards) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*prepare)();
        const char* message;
    } cases[] = {
        {"a folder in the way", [] { std::filesystem::create_directory("MEMO.CSV"); },
         "MEMO.CSV : c'est un répertoire"},
        // Written in place: the link's target is never removed or renamed.
        {"a full device", [] { std::filesystem::create_symlink("/dev/full", "MEMO.CSV"); },
         "MEMO.CSV : disque plein"},
    };
    for (const Case& c : cases) {
        UseHeadlessBackend();
        // remove_all deletes a symbolic link itself and does not follow it, so clearing up after
        // the device case leaves the device alone.
        std::filesystem::remove_all("MEMO.CSV");
        c.prepare();
        Settings.MemoEnabled = true;
        Settings.SampleInterval = 0.02;
        ClearRecordedTones();
        GraphWindow* w = Acquiring(5);
        w->Draw();
        EXPECT_EQ(w->Count(), 5u) << c.what << ": every point stays in the window";
        ASSERT_TRUE(LastAcquisition().MemoFailure.has_value()) << c.what;
        // MemoFailure holds the bare reason; the box shown to the user adds that the acquisition
        // goes on without the memo.
        EXPECT_EQ(*LastAcquisition().MemoFailure, c.message);
        // Said before the first point, once, and not again at the end.
        std::vector<std::string> told;
        for (const auto& m : messages)
            if (m.text.find("MEMO.CSV") != std::string::npos) told.push_back(m.text);
        EXPECT_EQ(told, std::vector<std::string>{std::string(c.message) +
                                                 ", l'acquisition continue sans fichier-mémo"})
            << c.what;
        EXPECT_TRUE(AcquisitionNotices(LastAcquisition()).empty()) << c.what;
        // messages belongs to the fixture and gathers over both cases, so it is emptied to keep
        // the first case's box out of the second's comparison.
        messages.clear();
        EXPECT_EQ(TonesOf(100), std::vector<int>{1000}) << c.what << ": one warning, then silence";
        std::filesystem::remove("MEMO.CSV"); // the link, not its target
    }
}

TEST_F(AcquisitionTest, ALostDriverEndsTheAcquisitionAndKeepsItsPoints) {
    bench.inputs[0] = {500, 0};
    Settings.SampleInterval = 0.05;
    SetDriverReconnectInterval(1000);
    pointObserver.Run = [this] {
        // The server goes away after point 2 is stored, so point 3 gets no answer and adds
        // nothing. TearDown calls StopServer again, which returns at once when the server is
        // already gone.
        if (++refreshes == 2) StopServer();
    };
    GraphWindow* w = Acquiring(10);
    w->Draw();
    SetDriverReconnectInterval(1);

    EXPECT_EQ(w->Count(), 2u);
    EXPECT_TRUE(LastAcquisition().DriverLost);
    EXPECT_EQ(w->Data.P(2).Value(), 500.0L);
    EXPECT_EQ(AcquisitionNotices(LastAcquisition()),
              std::vector<std::string>{
                  "Le pilote de l'interruption 250 ne répond plus : acquisition arrêtée, 2 points gardés.~" +
                  std::string(DriverLostAdvice)});
    EXPECT_FALSE(Acquisition().Running);
}

TEST_F(AcquisitionTest, ALostPointIsAGapInTheJoinedLineAndNotAPointOfTheSeries) {
    // Point 3's readings are all answered out of step, even on a new connection: the
    // driver answers 10000 before it and 60000 after it.
    StopServer();
    enum Phase { Before, OutOfStep, After };
    // Atomic because the driver's handler reads the phase while the test changes it.
    std::atomic<int> phase{Before};
    testsupport::FakeDriver driver{250, [&phase](const DriverRegisters& in) {
                                       const int now = phase.load();
                                       return DriverRegisters{
                                           static_cast<std::uint16_t>(in.AX + (now == OutOfStep ? 1 : 0)),
                                           static_cast<std::uint16_t>(now == After ? 60000 : 10000), in.CX};
                                   }};
    ASSERT_TRUE(driver.Ok());
    Settings.SampleInterval = 0.05;
    GraphWindow* w = Acquiring(4);
    SetBounds(*w, 0, 0.25, 0, 70000, 0, 70000);
    EditFlags(*w, [](PlotFlags& f) { f.JoinPoints = true; });
    pointObserver.Run = [&] {
        // After point 2 (t = 0.1 s), until point 3's readings are over (t = 0.15 s).
        if (++refreshes != 2) return;
        phase = OutOfStep;
        // Point 2 ends at 0.1 s, so the phase changes at 0.1525 s, just after the 0.15 s where the
        // lost point's interval ends.
        clock.At(0.0525, [&phase] { phase = After; });
    };
    w->Draw();

    EXPECT_EQ(LastAcquisition().LostPoints, 1u);
    EXPECT_FALSE(LastAcquisition().DriverLost);
    // The lost point takes no room in the series: the run goes on until four points are measured.
    // The interval from 0.1 to 0.15 s yields none, so index 3 holds the point that starts at 0.15
    // s.
    ASSERT_EQ(w->Count(), 4u) << "the series holds the points measured only";
    EXPECT_EQ(w->Data.P(2).Value(), 10000.0L);
    EXPECT_EQ(w->Data.P(3).Value(), 60000.0L);
    EXPECT_NEAR(static_cast<double>(w->Data.X(3).Value()), 0.15, 0.001);
    // Drawn as it came, then drawn again whole: the line joins 1-2 and 3-4 (the
    // measured points), never 2-3 across the loss.
    for (const char* drawing : {"as acquired", "drawn again"}) {
        // Looks half way between two neighbours, away from their own markers. For points 2 and 3
        // that is 0.1 s and 35000, which a line drawn across the loss would pass through.
        const auto middle = [&](unsigned i) {
            return Near(*w, LightRed, (w->Data.X(i) + w->Data.X(i + 1)) / 2,
                        (w->Data.P(i) + w->Data.P(i + 1)) / 2);
        };
        EXPECT_GT(middle(1), 0) << drawing;
        EXPECT_GT(middle(3), 0) << drawing;
        EXPECT_EQ(middle(2), 0) << drawing << ": no segment across the lost point";
        // Acquired is set by now, so this Draw paints the stored series without measuring again,
        // and the second pass checks that picture.
        w->Draw();
    }
}

TEST_F(AcquisitionTest, MeasurePointReadsAuxiliaryThenMainSortsAndRescalesFromTheSecondPoint) {
    bench.inputs[0] = {300, 100}; // main: 300, 400, 500
    bench.inputs[1] = {50, -20};  // auxiliary: 50, 30, 10
    ASSERT_EQ(CompileExpression("A", "A/10", Graph().Forms.AuxForm), 0);
    GraphWindow* w = Make({}, 2, 3);
    const int drawings = w->DrawCount;
    const Real boundsBefore[] = {w->Scale().xmax, w->Scale().xmin, w->Scale().pmax, w->Scale().pmin};

    // Unlike a timed acquisition, this reads the auxiliary channel before the main one and uses
    // its calibrated value as the abscissa: 50 / 10 = 5.
    w->MeasurePoint();
    ASSERT_EQ(w->Count(), 1u);
    ASSERT_EQ(bench.reads.size(), 2u);
    EXPECT_EQ(bench.reads[0].input, 1) << "the auxiliary channel is read first";
    EXPECT_EQ(bench.reads[1].input, 0);
    EXPECT_EQ(w->Data.X(1).Value(), 5.0L);
    EXPECT_EQ(w->Data.P(1).Value(), 300.0L);
    EXPECT_EQ(w->DrawCount, drawings + 1) << "drawn once";
    const Real boundsAfter[] = {w->Scale().xmax, w->Scale().xmin, w->Scale().pmax, w->Scale().pmin};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(boundsAfter[k].Value(), boundsBefore[k].Value()) << "no rescale, bound " << k;

    w->MeasurePoint();
    ASSERT_EQ(w->Count(), 2u);
    // The second reading gives abscissa 30 / 10 = 3, below the first point's 5, so it moves to
    // index 1 and takes its main value of 400 along.
    EXPECT_EQ(w->Data.X(1).Value(), 3.0L) << "sorted by abscissa";
    EXPECT_EQ(w->Data.P(1).Value(), 400.0L);
    EXPECT_EQ(w->Data.X(2).Value(), 5.0L);
    EXPECT_EQ(w->Scale().xmax.Value(), 5.0L) << "rescaled to the points";
    EXPECT_EQ(w->Scale().xmin.Value(), 3.0L);
    EXPECT_EQ(w->Data.P(0).Value(), 1.0L);
    EXPECT_EQ(w->Data.A(0).Value(), 0.0L);

    w->MeasurePoint();
    ASSERT_EQ(w->Count(), 3u);
    EXPECT_EQ(w->Data.X(1).Value(), 1.0L) << "put in its place";
    EXPECT_EQ(w->Data.P(1).Value(), 500.0L);
    EXPECT_EQ(w->Data.X(3).Value(), 5.0L);
    w->MeasurePoint(); // full: refused without a reading
    EXPECT_EQ(w->Count(), 3u);
    // Three points at two channels each make 6 reads; the count would be higher if the refused
    // call had asked the driver before finding the series full.
    EXPECT_EQ(bench.reads.size(), 6u);
}

// A block's frame is set before it arrives: from the points the run keeps before the
// trigger, at most half of them however many the settings ask.
TEST_F(AcquisitionTest, TheBlockFrameTakesThePretriggerTheRunKeeps) {
    Settings.SampleInterval = 0.001;
    Settings.TriggerEnabled = true;
    for (const auto& [asked, kept] : {std::pair{800u, 500u}, std::pair{200u, 200u}}) {
        Settings.TriggerPretrigger = asked;
        GraphWindow* w = Acquiring(1000);
        FrameForBlock(*w);
        // For 1000 points, 800 asked are cut to 500, so the frame runs from -0.5 s to 0.001 x (999
        // - 500) = 0.499 s. The 200 asked are kept whole and give -0.2 to 0.799 s.
        EXPECT_NEAR(static_cast<double>(w->Scale().xmin.Value()), -0.001 * kept, 1e-9) << asked;
        EXPECT_NEAR(static_cast<double>(w->Scale().xmax.Value()), 0.001 * (999 - kept), 1e-9) << asked;
        w->Close();
    }
}

// The box shown while the trigger is awaited cancels the run when its button is
// clicked, as a key does.
TEST_F(AcquisitionTest, TheTriggerWaitingBoxCancelsOnItsButton) {
    bench.inputs[0] = {1234, 0}; // never reaches the level
    Settings.SampleInterval = 0.1;
    Settings.TriggerEnabled = true;
    Settings.TriggerChannel = 'P';
    Settings.TriggerLevel = 5000;
    GraphWindow* w = Acquiring(20);
    // Copied while the box is open, because the box is gone by the time the label is checked.
    std::string label;
    clock.At(0.5, [&] {
        const PlainBox* box = PlainBoxOfFrame(TopFrame());
        ASSERT_NE(box, nullptr);
        label = box->ButtonLabel;
        // The button's rectangle is relative to its frame, so the frame's origin is added to place
        // the click at the button's centre on the screen.
        const Rect b = box->ButtonRect();
        PushClick(FrameOriginX(box->Frame) + (b.X1 + b.X2) / 2, FrameOriginY(box->Frame) + (b.Y1 + b.Y2) / 2);
        // Should the click not cancel, a key ends the wait a second later, and stays.
        clock.At(1.0, [] { PushKey(KeyCode(0, ScanEsc)); });
    });
    w->Draw();
    EXPECT_EQ(label, "Annuler");
    EXPECT_TRUE(LastAcquisition().TriggerCancelled);
    EXPECT_EQ(w->Count(), 0u);
    // Tells the two ways of stopping apart: a key that ends a wait stays in the queue, so an empty
    // queue means the click did the work and the key armed for later was not needed.
    EXPECT_FALSE(KeyWaiting());
    const PlainBox* top = PlainBoxOfFrame(TopFrame());
    EXPECT_TRUE(top == nullptr || top->ButtonLabel != "Annuler") << "the waiting box is gone";
}

TEST_F(AcquisitionTest, MeasurePointWithoutADriverAddsNoPointAndSaysItOnce) {
    StopServer();
    SetDriverReconnectInterval(1000);
    int told = 0; // the boxes the lost handler would open
    // Set after SetUp has installed its silent handler, so the count covers this test's outage
    // alone.
    SetDriverLostHandler([&](int) { ++told; });
    GraphWindow* w = Make({}, 2, 3);
    MeasurePoint(*w);
    (void)ReadChannel({}); // the status window, later, in the same outage
    SetDriverReconnectInterval(1);
    // The handler refers to the local counter, so it is taken off before the counter goes out of
    // scope.
    SetDriverLostHandler({});
    EXPECT_EQ(w->Count(), 0u);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text, "Le pilote de l'interruption 250 ne répond plus : point non mesuré.");
    // The message box from the measurement has already told the user, so neither that call nor the
    // later channel reading in the same outage may reach the lost handler.
    EXPECT_EQ(told, 0) << "a second box for the same loss";
}

TEST_F(AcquisitionTest, MeasurePointWithAFailedCalibrationAddsNoPoint) {
    bench.inputs[0] = {300, 100};
    bench.inputs[1] = {0, 10}; // auxiliary: 0, then 10
    ASSERT_EQ(CompileExpression("A", "1/A", Graph().Forms.AuxForm), 0);
    GraphWindow* w = Make({}, 2, 3);
    MeasurePoint(*w);
    // The auxiliary channel reads 0 first, so 1/A has no value and the whole point is refused
    // rather than stored at abscissa 0.
    EXPECT_EQ(w->Count(), 0u) << "no point at 0 for a calibration without a value";
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(
        messages.back().text,
        "Étalonnage : Erreur de calcul : division par zéro ou dépassement dans une division : point non "
        "mesuré.");
    MeasurePoint(*w);
    ASSERT_EQ(w->Count(), 1u);
    // The second auxiliary reading is 10, giving 1/10. The expected value passes through Real as
    // well, so both sides carry the same rounding.
    EXPECT_EQ(w->Data.X(1).Value(), Real(0.1L).Value());
    // 400 is the main input's second value, which shows that the refused attempt had read the main
    // channel too.
    EXPECT_EQ(w->Data.P(1).Value(), 400.0L);
}

} // namespace
