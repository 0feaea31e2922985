// The trigger's level turned into a raw code and a direction for the driver, through
// increasing and decreasing calibrations, and the crossing test of the timed acquisition.
#include "acquisition/trigger.h"

#include "expression/expression.h"

#include <gtest/gtest.h>

using namespace expression;
using namespace acquisition;

namespace {

TEST(TriggerLevel, CodeAndDirectionThroughTheCalibration) {
    struct Case {
        const char* calibration;
        long double level;
        bool falling, signedReadings;
        std::optional<std::uint16_t> code; // empty: refused
        bool rawFalling;
    };
    const Case cases[] = {
        {"P", 1000, false, false, 1000, false},
        {"P", 1000, true, false, 1000, true},
        {"P/10", 100.05L, false, false, 1001, false}, // the first code at or above the level
        {"P/10", 100.05L, true, false, 1000, true},   // the last code at or below it
        {"-P", -1000, false, false, 1000, true},      // rising on the value falls on the codes
        {"-P", -1000, true, false, 1000, false},
        {"P", 0, false, true, 32768, false}, // offset binary: 0 is code 32768
        {"P", 70000, false, false, std::nullopt, false},
        {"P", -1, false, false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        CompiledExpression form;
        ASSERT_EQ(CompileExpression("P", c.calibration, form), ExpressionOk) << c.calibration;
        TriggerSpec t;
        t.Level = c.level;
        t.Falling = c.falling;
        const auto raw = RawTriggerLevel(form, t, c.signedReadings);
        const std::string what = std::string(c.calibration) + " at " +
                                 std::to_string(static_cast<double>(c.level)) +
                                 (c.falling ? " falling" : " rising");
        ASSERT_EQ(raw.has_value(), c.code.has_value()) << what;
        if (!raw) {
            EXPECT_EQ(raw.message(), "Niveau de déclenchement hors de ce que la voie peut donner.") << what;
            continue;
        }
        EXPECT_EQ(raw->Code, *c.code) << what;
        EXPECT_EQ(raw->Falling, c.rawFalling) << what;
    }
}

TEST(TriggerLevel, CrossingNeedsThePreviousPointOnTheOtherSide) {
    TriggerSpec rising;
    rising.Level = 5;
    TriggerSpec falling = rising;
    falling.Falling = true;
    EXPECT_TRUE(TriggerCrossed(rising, 4, 5));
    EXPECT_FALSE(TriggerCrossed(rising, 5, 6)) << "already at the level";
    EXPECT_FALSE(TriggerCrossed(rising, 6, 4));
    EXPECT_TRUE(TriggerCrossed(falling, 6, 5));
    EXPECT_FALSE(TriggerCrossed(falling, 5, 4));
    EXPECT_FALSE(TriggerCrossed(falling, 4, 6));
}

} // namespace
