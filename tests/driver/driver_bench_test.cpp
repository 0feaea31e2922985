// The benches behind ondivar-pilote and the function table, without sockets.
#include "driver/backend.h"
#include "driver/dispatch.h"
#include "driver/script_bench.h"
#include "driver/simulated_bench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

using pilote::Registers;

TEST(BenchMapping, VoltsMapOntoCodesClamped) {
    struct Case {
        double volts;
        bool offsetBinary;
        std::uint16_t code;
    };
    const Case cases[] = {
        {0.0, false, 0},      {10.0, false, 65535}, {5.0, false, 32768}, {-0.5, false, 0},
        {12.0, false, 65535}, {-10.0, true, 0},     {0.0, true, 32768},  {10.0, true, 65535},
        {-11.0, true, 0},     {11.0, true, 65535},  {2.5, false, 16384}, {NAN, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pilote::VoltsToCode(c.volts, c.offsetBinary), c.code)
            << c.volts << " V, offset " << c.offsetBinary;
    EXPECT_DOUBLE_EQ(pilote::OutputVolts(-32768), -10.0);
    EXPECT_DOUBLE_EQ(pilote::OutputVolts(16384), 5.0);
}

class SimulatedBenchTest : public ::testing::Test {
  protected:
    double t = 0.0;
    pilote::SimulatedBench bench{42, [this] { return t; }};
};

TEST_F(SimulatedBenchTest, DeterministicSignalsFollowTime) {
    struct Case {
        int input;
        double time, volts;
    };
    const Case cases[] = {
        {0, 0.0, 5.0},
        {0, 0.25, 9.0},
        {0, 0.75, 1.0},
        {0, 10.5, 5.0}, // 1 Hz sine, 4 V around 5 V
        {2, 0.0, 3.0},
        {2, 1.0, -3.0 / std::exp(0.1)},
        {2, 2.0, 3.0 / std::exp(0.2)}, // 0.5 Hz, damped
        {2, 30.0, 3.0 / std::exp(3.0)},
        {2, 60.0, 3.0}, // released again
        {4, 1.0, 5.0},
        {4, 3.0, 0.0},
        {4, 6.0, 5.0}, // 0.2 Hz square
    };
    for (const auto& c : cases)
        EXPECT_NEAR(bench.InputVolts(c.input, c.time), c.volts, 1e-9) << c.input << " at " << c.time;
    EXPECT_LT(std::abs(bench.InputVolts(2, 30.0)), 0.05 * 3.0) << "the pendulum has not died down in 30 s";
}

TEST_F(SimulatedBenchTest, CapacitorChargesThroughOutput0WithTimeConstant2s) {
    EXPECT_NEAR(bench.InputVolts(1, 0.0), 0.0, 1e-12);
    bench.WriteOutput(0, 16384); // 5 V
    t = 2.0;
    EXPECT_NEAR(bench.InputVolts(1, t), 5.0 * (1 - std::exp(-1.0)), 1e-9);
    t = 4.0;
    const double charged = 5.0 * (1 - std::exp(-2.0));
    EXPECT_NEAR(bench.InputVolts(1, t), charged, 1e-9);
    bench.WriteOutput(0, 0);
    t = 6.0;
    EXPECT_NEAR(bench.InputVolts(1, t), charged * std::exp(-1.0), 1e-9);
    EXPECT_EQ(bench.ReadInput(1, false), pilote::VoltsToCode(charged * std::exp(-1.0), false));
}

TEST(SimulatedBenchNoise, AddedNoiseHasItsDeviationAndRepeatsWithItsSeed) {
    // --bruit 2mV: every input gets a Gaussian noise of 2 mV around its exact signal.
    double t = 0.25;
    pilote::SimulatedBench noisy{7, [&t] { return t; }, 0.002};
    pilote::SimulatedBench again{7, [&t] { return t; }, 0.002};
    pilote::SimulatedBench exact{7, [&t] { return t; }};
    const int n = 4000;
    double sum = 0, sq = 0;
    for (int i = 0; i < n; ++i) {
        const double v = noisy.InputVolts(0, t);
        EXPECT_EQ(v, again.InputVolts(0, t)) << "reading " << i;
        sum += v - 9.0;
        sq += (v - 9.0) * (v - 9.0);
    }
    const double mean = sum / n;
    EXPECT_NEAR(mean, 0.0, 0.0002);
    EXPECT_NEAR(std::sqrt(sq / n - mean * mean), 0.002, 0.0002);
    EXPECT_EQ(exact.InputVolts(0, t), 9.0) << "without --bruit the bench stays exact";
}

TEST_F(SimulatedBenchTest, NoisyInputsStayNearTheirLevel) {
    bench.WriteOutput(1, 8192); // 2.5 V looped back onto input 5
    double sum5 = 0, sum9 = 0, sq9 = 0;
    const int n = 2000;
    for (int i = 0; i < n; ++i) {
        const double v5 = bench.InputVolts(5, 0);
        EXPECT_NEAR(v5, 2.5, 0.05);
        sum5 += v5;
        const double v9 = bench.InputVolts(9, 0);
        sum9 += v9;
        sq9 += v9 * v9;
    }
    EXPECT_NEAR(sum5 / n, 2.5, 0.002);
    EXPECT_NEAR(sum9 / n, 0.0, 0.01);
    EXPECT_GT(std::sqrt(sq9 / n), 0.02) << "input 9 is not noisy";
    // The thermometer warms from 20 towards 80 degrees at 50 mV a degree.
    EXPECT_NEAR(bench.InputVolts(3, 0.0), 1.0, 0.06);
    EXPECT_NEAR(bench.InputVolts(3, 300.0), 0.05 * (80 - 60 / std::exp(1.0)), 0.06);
    EXPECT_NEAR(bench.InputVolts(3, 5000.0), 4.0, 0.06);
}

TEST(SimulatedBench, SeedMakesNoiseRepeatable) {
    auto series = [](std::uint64_t seed) {
        pilote::SimulatedBench bench(seed, [] { return 1.0; });
        std::vector<std::uint16_t> codes;
        for (int i = 0; i < 20; ++i)
            codes.push_back(bench.ReadInput(9, true));
        return codes;
    };
    EXPECT_EQ(series(5), series(5));
    EXPECT_NE(series(5), series(6));
}

// A bench with few capabilities that remembers what it was asked.
class SmallBench final : public pilote::Backend {
  public:
    pilote::Capabilities Describe() const override { return {2, 1, false, false}; }
    std::string Name() const override { return "Bé"; }
    std::uint16_t ReadInput(int k, bool offsetBinary) override {
        return static_cast<std::uint16_t>(k * 10 + offsetBinary);
    }
    void WriteOutput(int k, std::int16_t value) override { written.push_back({k, value}); }
    std::vector<std::pair<int, std::int16_t>> written;
};

TEST(Dispatcher, FunctionTableAndUnsupportedFunctions) {
    SmallBench bench;
    pilote::Dispatcher dispatcher(bench);
    struct Case {
        Registers in;
        std::uint16_t bx;
    };
    const Case cases[] = {
        {{0, 7, 9}, 0},      {{1, 0, 0}, 10},           {{100, 0, 0}, 1},  {{101, 0, 0}, 11},
        {{2, 0, 0}, 0},      {{115, 0, 0}, 0},          {{16, 0, 0}, 0},   // beyond the bench's inputs
        {{1100, 0, 0}, 0},   {{1100, 65535, 0}, 65535}, {{1101, 5, 0}, 0}, // output 1 missing
        {{1200, 3, 0}, 0},   {{1201, 0, 0}, 0},                            // no logic on this bench
        {{2000, 0, 1}, 'B'}, {{2000, 0, 2}, 0x82},      {{2000, 0, 3}, 0}, {{2000, 0, 0}, 0},
        {{999, 1, 1}, 0},
    };
    testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        const Registers out = dispatcher.Call(c.in);
        EXPECT_EQ(out.BX, c.bx) << "AX " << c.in.AX << " BX " << c.in.BX << " CX " << c.in.CX;
        EXPECT_EQ(out.AX, c.in.AX);
        EXPECT_EQ(out.CX, c.in.CX);
    }
    dispatcher.Call({16, 0, 0});
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(bench.written.size(), 2u);
    EXPECT_EQ(bench.written[0], (std::pair<int, std::int16_t>{0, -32768}));
    EXPECT_EQ(bench.written[1], (std::pair<int, std::int16_t>{0, 32767}));
    for (const char* f : {"fonction 2 ", "fonction 16 ", "fonction 1101 ", "fonction 1200 ", "fonction 999 "})
        EXPECT_NE(said.find(f), std::string::npos) << f;
    // Each unsupported function is said once.
    std::size_t count = 0;
    for (std::size_t at = said.find("fonction 16 "); at != std::string::npos;
         at = said.find("fonction 16 ", at + 1))
        ++count;
    EXPECT_EQ(count, 1u);
}

TEST(ScriptBench, InputsFollowTheirScript) {
    auto parsed = pilote::ScriptBench::Parse("# banc d'essai\n"
                                             "nom  Banc d'essai  \n"
                                             "entrée 0 constante 1234\n"
                                             "entree 1 suite 10 20 30\n"
                                             "entrée 2 rampe 65534 1   # wraps\n"
                                             "entrée 3 rampe 100 -30\n");
    ASSERT_TRUE(parsed) << parsed.message();
    const std::unique_ptr<pilote::ScriptBench>& bench = *parsed;
    EXPECT_EQ(bench->Name(), "Banc d'essai");
    const std::vector<std::uint16_t> expected[] = {
        {1234, 1234, 1234, 1234}, {10, 20, 30, 30}, {65534, 65535, 0, 1}, {100, 70, 40, 10}, {0, 0, 0, 0}};
    for (int k = 0; k < 5; ++k) {
        std::vector<std::uint16_t> got;
        for (int i = 0; i < 4; ++i)
            got.push_back(bench->ReadInput(k, i % 2 == 1));
        EXPECT_EQ(got, expected[k]) << "input " << k;
    }
    bench->WriteOutput(3, -5);
    EXPECT_EQ(bench->Output(3), -5);
    bench->WriteLogic(0x81);
    EXPECT_EQ(bench->ReadLogic(), 0x81);
}

TEST(ScriptBench, WrongScriptsNameTheirLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"entrée 0 constante 1\nsortie 1 2\n", "ligne 2"},
        {"entrée 16 constante 1\n", "ligne 1"},
        {"entrée 0 constante 1 2\n", "nombre de valeurs"},
        {"entrée 0 rampe 1\n", "nombre de valeurs"},
        {"entrée 0 suite\n", "nombre de valeurs"},
        {"entrée 0 constante x\n", "valeur incorrecte"},
        {"entrée 0 sinus 1\n", "forme inconnue"},
        {"entrée 0 constante 70000\n", "valeur incorrecte"},
    };
    for (const auto& [text, reason] : cases) {
        const auto refused = pilote::ScriptBench::Parse(text);
        EXPECT_FALSE(refused) << text;
        EXPECT_NE(refused.message().find(reason), std::string::npos)
            << text << " gave: " << refused.message();
    }
}

TEST(Backends, RegistryPicksByName) {
    pilote::BackendOptions options;
    options.seeded = true;
    for (const char* name : {"simulé", "simule"}) {
        const pilote::MadeBackend bench = pilote::MakeBackend(name, options);
        ASSERT_TRUE(bench) << name << ": " << bench.message();
        EXPECT_EQ((*bench)->Name(), "Banc simulé Ondivar");
        EXPECT_EQ((*bench)->Describe().analogInputs, 16);
    }
    for (const char* bad : {"script", "simulé:x", "inconnu", "script:/nonexistent/banc.txt"}) {
        const pilote::MadeBackend refused = pilote::MakeBackend(bad, options);
        EXPECT_FALSE(refused) << bad;
        EXPECT_FALSE(refused.message().empty()) << bad;
    }
}

} // namespace
