// The block through the driver link against a fake driver: the calls that set a block
// up and arm it, and the refusals said before the interface is asked anything it
// cannot do.

#include "acquisition/block_source.h"

#include "acquisition/outcome.h"
#include "core/driver_protocol.h"
#include "expression/channel_expressions.h"
#include "platform/driver.h"

#include "fake_driver.h"
#include "sampler_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <utility>

using namespace core;
using namespace expression;
using namespace platform;
using namespace acquisition;

namespace {

using testsupport::FakeDriver;

// Runs DriverBlock against a FakeDriver on interrupt 250, first directly and then through the
// sampler. The fake driver's answers are a function of the registers it receives: AX names the
// call, BX and CX carry its arguments and its result. A test scripts the driver in a function,
// arms the block, then checks what came back and which calls went out. Arming ends in one of three
// results: an armed block, a refusal with its text, or the loss of an interrupt. Driver links
// outlive a test, so the fixtures close them before and after each one.
class DriverBlockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CloseDriverLinks();
        SetDriverLostHandler([](int) {});
    }
    void TearDown() override {
        CloseDriverLinks();
        SetDriverLostHandler(nullptr);
    }
    // A driver that can do every block function: it takes every setting, samples at
    // 20 µs whatever was asked, has captured 10 points and reads 40000 for each value.
    static DriverRegisters Capable(const DriverRegisters& in) {
        // AX comes back unchanged because an altered AX counts as a garbled answer. BX 1 accepts a
        // setting; 0 would refuse it.
        DriverRegisters out{in.AX, 1, in.CX};
        if (in.AX == BlockCapabilities) out.BX = BlockCanAcquire | BlockCanTwoChannels | BlockCanTrigger;
        // CX picks which part of the interval is read: 0 gives 20000 and 2 gives 1, and a key not
        // in the map gives 0. Arm makes 20000e-9 s of them.
        if (in.AX == BlockActualInterval) out.BX = std::map<int, std::uint16_t>{{0, 20000}, {2, 1}}[in.CX];
        if (in.AX == BlockPoll) out.BX = 10 | BlockOverrun;
        if (in.AX == BlockReadValue) out.BX = 40000;
        return out;
    }
    testsupport::ScratchDir dir{"ondivar-block"};
    testsupport::ScopedEnv env{"ONDIVAR_PILOTES", dir.Path().string()};
    ChannelForms forms;
};

TEST_F(DriverBlockTest, ArmingSetsTheBlockUpAndReadsTheIntervalTheInterfaceSamplesAt) {
    FakeDriver driver(250, Capable, FakeDriver::CurrentGreeting());
    DriverBlock block({250, 2, 100}, {250, 5, 100}); // inputs 2 and 5, signed readings
    TriggerSpec trigger;
    trigger.OnAux = true;
    trigger.Level = 0;
    trigger.Falling = true;
    trigger.Pretrigger = 3;
    const ArmResult armed = block.Arm({500, true, 1e-5L, trigger, &forms});
    ASSERT_TRUE(std::holds_alternative<ArmedBlock>(armed));
    const ArmedBlock& a = std::get<ArmedBlock>(armed);
    EXPECT_EQ(a.Interval, 20000e-9L) << "the interval the interface reports, not the one asked";
    EXPECT_EQ(a.Pretrigger, 3u);
    EXPECT_TRUE(a.AwaitsTrigger);

    // Keeps the last call made for each AX. operator[] makes up an entry for a call that never
    // came, so only count() can tell that one is missing.
    std::map<std::uint16_t, DriverRegisters> asked;
    for (const DriverRegisters& call : driver.Calls())
        asked[call.AX] = call;
    EXPECT_EQ(asked[BlockSetInterval].BX, 10) << "10 µs";
    EXPECT_EQ(asked[BlockSetCount].BX, 500);
    EXPECT_EQ(asked[BlockSetChannels].BX, 2 | BlockOffsetBinary)
        << "function 2 + offset 100: input 2, offset binary";
    EXPECT_EQ(asked[BlockSetChannels].CX, 5 + 1) << "the second input, plus one";
    // Codes are signed readings shifted up by 32768, so level 0 goes out as 0 + 32768. Read undoes
    // the same shift below.
    EXPECT_EQ(asked[BlockSetTrigger].BX, 32768) << "level 0 on signed codes";
    EXPECT_EQ(asked[BlockSetTrigger].CX, BlockTriggerFalling | BlockTriggerOnSecond);
    EXPECT_EQ(asked[BlockSetPretrigger].BX, 3);
    // The map holds one entry per AX, so this shows that the arm call was made, not how many
    // times.
    EXPECT_EQ(asked.count(BlockArm), 1u);

    const auto polled = block.Poll();
    ASSERT_TRUE(std::holds_alternative<CapturedCount>(polled));
    EXPECT_EQ(std::get<CapturedCount>(polled).Points, 10u);
    EXPECT_TRUE(std::get<CapturedCount>(polled).Overrun);
    std::vector<long double> values;
    // Read returns a loss only on failure, so an empty optional is success. 4 points of 2 channels
    // give 8 values, each 40000 - 32768 = 7232.
    EXPECT_FALSE(block.Read(4, values));
    EXPECT_EQ(values, std::vector<long double>(8, 40000 - 32768.0L)) << "two values a point, signed";
}

// Four refusals that follow from the greeting, the channels or the interval, then two where the
// driver itself turns the interval down, and last a link with no driver, which is a loss and not a
// refusal.
TEST_F(DriverBlockTest, ABlockTheDriverCannotDoIsRefusedWithItsReason) {
    struct Case {
        const char* what;
        std::string greeting;
        DriverChannel main, aux;
        bool twoChannels;
        long double interval;
        const char* refusal;
    };
    const Case cases[] = {
        {"a driver of the first protocol",
         FakeDriver::StandardGreeting(),
         {250, 0, 0},
         {250, 1, 0},
         false,
         1e-3,
         NoBlockAcquisitionText},
        {"channels on two interrupts",
         FakeDriver::CurrentGreeting(),
         {250, 0, 0},
         {251, 1, 0},
         true,
         1e-3,
         "Acquisition rapide : les deux voies doivent être sur la même interruption."},
        {"not an analogue input",
         FakeDriver::CurrentGreeting(),
         {250, 20, 0},
         {250, 1, 0},
         false,
         1e-3,
         "Acquisition rapide : les voies doivent être des entrées analogiques 0 à 15."},
        {"under 10 µs",
         FakeDriver::CurrentGreeting(),
         {250, 0, 0},
         {250, 1, 0},
         false,
         5e-6,
         "Acquisition rapide : intervalle de 10 µs au moins."},
    };
    for (const Case& c : cases) {
        CloseDriverLinks();
        FakeDriver driver(250, Capable, c.greeting);
        DriverBlock block(c.main, c.aux);
        const ArmResult armed = block.Arm({100, c.twoChannels, c.interval, std::nullopt, &forms});
        ASSERT_TRUE(std::holds_alternative<Refusal>(armed)) << c.what;
        EXPECT_EQ(std::get<Refusal>(armed).Text, c.refusal) << c.what;
        for (const DriverRegisters& call : driver.Calls())
            EXPECT_NE(call.AX, BlockArm) << c.what << ": never armed";
    }

    // An interval the device cannot do: the driver names its shortest; one that does
    // not know it answers 0 and the refusal says only that.
    for (const auto& [shortest, refusal] :
         {std::pair<std::uint16_t, std::string>{
              50,
              "Acquisition rapide : intervalle refusé par le pilote : 50 µs au moins pour ce périphérique."},
          std::pair<std::uint16_t, std::string>{0,
                                                "Acquisition rapide : intervalle refusé par le pilote."}}) {
        CloseDriverLinks();
        FakeDriver driver(
            250,
            [shortest](const DriverRegisters& in) {
                DriverRegisters out = Capable(in);
                // BX is the interval in µs. The block asks for 20 µs, and 20 < 50 gives 0, a
                // refusal.
                if (in.AX == BlockSetInterval) out.BX = in.BX >= 50 ? 1 : 0;
                if (in.AX == BlockShortestInterval) out.BX = shortest;
                return out;
            },
            FakeDriver::CurrentGreeting());
        DriverBlock block({250, 0, 0}, {250, 1, 0});
        // 20 µs is above the 10 µs floor met in the cases above, so the refusal has to come from
        // the driver's answer and not from that check.
        const ArmResult armed = block.Arm({100, false, 20e-6L, std::nullopt, &forms});
        ASSERT_TRUE(std::holds_alternative<Refusal>(armed)) << shortest;
        EXPECT_EQ(std::get<Refusal>(armed).Text, refusal);
    }

    CloseDriverLinks();
    // The loop's fake drivers have gone out of scope, so nothing answers on 250 any more.
    DriverBlock nobody({250, 0, 0}, {250, 1, 0});
    const ArmResult lost = nobody.Arm({100, false, 1e-3L, std::nullopt, &forms});
    ASSERT_TRUE(std::holds_alternative<Loss>(lost)) << "no driver at all";
    EXPECT_EQ(std::get<Loss>(lost), Loss{250});
}

} // namespace

TEST_F(DriverBlockTest, AReadThatFailsHalfwayKeepsTheWholePointsAnswered) {
    // The driver answers 5,001 values right, then garbles its answers: two-channel points
    // keep the 2,500 whole ones, the odd value of the half point is dropped.
    std::atomic<int> reads{0};
    FakeDriver driver(
        250,
        [&](const DriverRegisters& in) {
            DriverRegisters out = Capable(in);
            if (in.AX == BlockReadValue) {
                // The value is the number of values answered before it, taken before the
                // increment: the first is 0 and the 5,001st is 5000.
                out.BX = static_cast<std::uint16_t>(reads);
                if (++reads > 5001) out.AX = 0xFFFF;
            }
            return out;
        },
        FakeDriver::CurrentGreeting());
    // Offset 0 leaves the readings unshifted, so they can be compared with the driver's counter
    // directly.
    DriverBlock block({250, 2, 0}, {250, 5, 0});
    // 2,730 points of two channels are 5,460 values, more than the 5,001 good ones, so the failure
    // falls inside the single read.
    ASSERT_TRUE(std::holds_alternative<ArmedBlock>(block.Arm({2730, true, 1e-5L, std::nullopt, &forms})));
    std::vector<long double> values{-1};
    const std::optional<Loss> loss = block.Read(2730, values);
    ASSERT_TRUE(loss);
    EXPECT_EQ(loss->Interrupt, 250);
    ASSERT_EQ(values.size(), 1u + 5000u) << "appended after what was there";
    for (std::size_t k = 1; k < values.size(); ++k)
        ASSERT_EQ(values[k], static_cast<long double>(k - 1));
}

// A block through the driver link from a driver that misbehaves, run by the sampler:
// every value it answered is kept, and a count that stops short ends the run.
class FaultyBlockTest : public SamplerTest {
  protected:
    void SetUp() override {
        CloseDriverLinks();
        SetDriverLostHandler([](int) {});
    }
    void TearDown() override {
        CloseDriverLinks();
        SetDriverLostHandler(nullptr);
    }
    testsupport::ScratchDir dir{"ondivar-faulty-block"};
    testsupport::ScopedEnv env{"ONDIVAR_PILOTES", dir.Path().string()};
};

// The sampler turns the two failures into different outcomes: garbled answers are a lost driver, a
// count that stops moving is an incomplete block with the driver still present.
TEST_F(FaultyBlockTest, ValuesAnsweredBeforeAFailureOrAStalledCountAreKept) {
    struct Case {
        const char* what;
        unsigned points;
        double interval;
        unsigned captured;  // what the driver's count says
        unsigned goodReads; // values answered right before it garbles (0: all)
        unsigned kept;
        bool lost;
        unsigned incomplete;
    };
    const Case cases[] = {
        {"answers garbled after 1,500 values of a long block", 2000, 1e-3, 2000, 1500, 1500, true, 0},
        {"a count that stops at 300 of 1,000", 1000, 1e-5, 300, 0, 300, false, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CloseDriverLinks();
        // The sink belongs to the fixture, so points of the previous case would otherwise be
        // counted in this one.
        sink = RecordingSink{};
        std::atomic<unsigned> reads{0};
        FakeDriver driver(
            250,
            [&](const DriverRegisters& in) {
                DriverRegisters out{in.AX, 1, in.CX};
                if (in.AX == BlockCapabilities) out.BX = BlockCanAcquire;
                if (in.AX == BlockActualInterval) out.BX = 0; // the interval asked
                // Each poll gets the same count. With 300 of 1,000 it never reaches the request,
                // so the sampler has to give up by itself.
                if (in.AX == BlockPoll) out.BX = static_cast<std::uint16_t>(c.captured);
                if (in.AX == BlockReadValue) {
                    out.BX = static_cast<std::uint16_t>(reads);
                    // With goodReads 0 the second condition fails and no answer is garbled; with
                    // 1500 the 1,501st is the first garbled one.
                    if (++reads > c.goodReads && c.goodReads > 0) out.AX = 0xFFFF;
                }
                return out;
            },
            FakeDriver::CurrentGreeting());
        ASSERT_TRUE(driver.Ok());
        DriverBlock block({250, 0, 0}, {250, 1, 0});
        RunOptions options;
        options.Capacity = c.points;
        options.Interval = c.interval;
        AcquisitionOutcome out;
        Sampler sampler(clock, control, forms, options);
        sampler.Add(sink);
        sampler.RunBlock(block, out);
        EXPECT_EQ(out.Points, c.kept);
        EXPECT_EQ(out.DriverLost, c.lost);
        EXPECT_EQ(out.IncompleteBlockAsked, c.incomplete);
        ASSERT_EQ(sink.points.size(), c.kept);
        // The driver answers its own counter, so a value dropped, repeated or out of order would
        // show at its index.
        for (unsigned k = 0; k < c.kept; ++k)
            ASSERT_EQ(sink.points[k].RawMain, k) << "value " << k << " as the driver answered it";
    }
}
