// The oscilloscope's loop on a fake interface: the mean of N sweeps of a noisy sine
// lowers the noise as 1/sqrt(N), the witness is the sweep shown before, a single shot
// takes one sweep, and Space pauses and resumes.

#include "sampler_support.h"

#include "acquisition/scope.h"

#include <cmath>
#include <deque>
#include <random>

using namespace acquisition;

namespace {

constexpr double Noise = 20; // raw units, standard deviation
double Signal(unsigned k) {
    return 2048 + 1000 * std::sin(2 * M_PI * k / 100.0);
}

// A block of a sine with a seeded Gaussian noise on each value, complete at once.
class NoisyBlock final : public BlockSource {
  public:
    ArmResult Arm(const BlockRequest& request) override {
        m_points = request.Points;
        m_next = 0;
        ++arms;
        return ArmedBlock{1e-5L, 0, false};
    }
    std::variant<CapturedCount, Loss> Poll() override { return CapturedCount{m_points, false}; }
    std::optional<Loss> Read(unsigned points, std::vector<long double>& values) override {
        for (unsigned k = 0; k < points; ++k, ++m_next)
            values.push_back(Signal(m_next) + m_noise(m_random));
        return std::nullopt;
    }
    unsigned ReadBatch() const override { return 256; }
    void Stop() override {}
    int arms = 0;

  private:
    unsigned m_points = 0, m_next = 0;
    std::mt19937 m_random{12345};
    std::normal_distribution<double> m_noise{0.0, Noise};
};

// Keys at given times of the clock, Space or another.
class KeyedControl final : public RunControl {
  public:
    explicit KeyedControl(platform::Clock& clock) : m_clock(clock) {}
    bool Idle() override { return KeyWaiting(); }
    bool KeyWaiting() override {
        return !keys.empty() &&
               static_cast<double>(m_clock.MonotonicNanoseconds()) * 1e-9 >= keys.front().first;
    }
    Key TakeKey() override {
        if (!KeyWaiting()) return Key::None;
        const Key k = keys.front().second;
        keys.pop_front();
        return k;
    }
    void Tell(const std::string&) override {}
    void ShowWaiting(const std::string&) override {}
    void CloseWaiting() override {}
    void Tone(int, int) override {}
    std::deque<std::pair<double, Key>> keys;

  private:
    platform::Clock& m_clock;
};

// Counts the sweeps, checks the witness, and asks for a key after `stopAfter` of them.
class CountingView final : public ScopeView {
  public:
    CountingView(platform::FakeClock& clock, KeyedControl& control, unsigned stopAfter)
        : m_clock(clock), m_control(control), m_stopAfter(stopAfter) {}
    void Sweep(const std::vector<AcquiredPoint>& shown, const std::vector<AcquiredPoint>& previous,
               double rate) override {
        EXPECT_EQ(previous.size(), last.size());
        if (!previous.empty() && !last.empty()) {
            EXPECT_EQ(previous.back().P.Value(), last.back().P.Value()) << "the witness is the sweep before";
        }
        last = shown;
        lastRate = rate;
        m_clock.Advance(0.05); // the window's drawing: 20 sweeps a second at most
        if (++sweeps == m_stopAfter)
            m_control.keys.push_back(
                {static_cast<double>(m_clock.MonotonicNanoseconds()) * 1e-9, RunControl::Key::Other});
    }
    unsigned sweeps = 0;
    double lastRate = 0;
    std::vector<AcquiredPoint> last;

  private:
    platform::FakeClock& m_clock;
    KeyedControl& m_control;
    unsigned m_stopAfter;
};

class ScopeTest : public ::testing::Test {
  protected:
    ScopeOutcome Run(const ScopeOptions& options, CountingView& view) {
        RunOptions run;
        run.Capacity = 1000;
        run.Interval = 1e-5;
        return RunScope(
            clock, control, options,
            [&](Sink& sink, AcquisitionOutcome& out) {
                Sampler sampler(clock, control, forms, run);
                sampler.Add(sink);
                sampler.RunBlock(block, out);
            },
            view);
    }
    static double NoiseLeft(const std::vector<AcquiredPoint>& shown) {
        double sum = 0;
        for (std::size_t k = 0; k < shown.size(); ++k) {
            const double e = static_cast<double>(shown[k].P.Value()) - Signal(static_cast<unsigned>(k));
            sum += e * e;
        }
        return std::sqrt(sum / static_cast<double>(shown.size()));
    }
    platform::FakeClock clock;
    KeyedControl control{clock};
    expression::ChannelForms forms;
    NoisyBlock block;
};

TEST_F(ScopeTest, TheMeanOfNSweepsLowersTheNoiseAsOneOverRootN) {
    for (const unsigned n : {1u, 4u, 16u, 64u}) {
        SCOPED_TRACE(n);
        ScopeOptions options;
        options.Averaging = n;
        // Twice N sweeps: the mean is of the last N, not of all of them.
        CountingView view(clock, control, 2 * n);
        const ScopeOutcome out = Run(options, view);
        EXPECT_EQ(out.Sweeps, 2 * n);
        ASSERT_EQ(out.Shown.size(), 1000u);
        const double ratio = NoiseLeft(out.Shown) * std::sqrt(static_cast<double>(n)) / Noise;
        EXPECT_GT(ratio, 0.85);
        EXPECT_LT(ratio, 1.15);
        EXPECT_NEAR(view.lastRate, 20, 1) << "sweeps a second";
    }
}

TEST_F(ScopeTest, ASingleShotTakesOneSweepAndSpacePausesAndResumes) {
    ScopeOptions single;
    single.SingleShot = true;
    CountingView one(clock, control, 1000);
    EXPECT_EQ(Run(single, one).Sweeps, 1u);
    EXPECT_EQ(block.arms, 1);

    // Space after the third sweep pauses for a second, Space again resumes, and another
    // key after the sixth ends the run.
    const double now = static_cast<double>(clock.MonotonicNanoseconds()) * 1e-9;
    control.keys = {{now + 0.12, RunControl::Key::Space}, {now + 1.2, RunControl::Key::Space}};
    CountingView view(clock, control, 6);
    const ScopeOutcome out = Run({}, view);
    EXPECT_EQ(out.Sweeps, 6u);
    EXPECT_FALSE(out.Paused);
    EXPECT_GE(static_cast<double>(clock.MonotonicNanoseconds()) * 1e-9, now + 1.2 + 0.15)
        << "it waited paused";
    EXPECT_TRUE(control.keys.empty());
}

} // namespace
