#pragma once
// The sampler's tests run it alone: a fake clock that moves only when the run sleeps,
// channels and a block given by functions, the program's side recorded (idle turns,
// messages, the waiting box, tones) and a sink that keeps what it was given.

#include "acquisition/block_source.h"
#include "acquisition/channels.h"
#include "acquisition/sampler.h"
#include "expression/channel_expressions.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Channels whose n-th reading (from 0) is given by a function of the channel, n and the
// clock's seconds; outputs are recorded with the readings made before them.
class FakeChannels final : public acquisition::ChannelSource {
  public:
    using Value = std::function<acquisition::Reading(acquisition::Channel, unsigned n, double seconds)>;
    FakeChannels(platform::Clock& clock, Value value) : m_clock(clock), m_value(std::move(value)) {}
    acquisition::Reading Read(acquisition::Channel channel) override {
        unsigned& n = channel == acquisition::Channel::Main ? mainReads : auxReads;
        return m_value(channel, n++, static_cast<double>(m_clock.MonotonicNanoseconds()) * 1e-9);
    }
    bool Output(std::int16_t value) override {
        outputs.push_back({value, mainReads});
        return outputWorks;
    }
    struct Written {
        std::int16_t value;
        unsigned readsBefore;
    };
    unsigned mainReads = 0, auxReads = 0;
    std::vector<Written> outputs;
    bool outputWorks = true;

  private:
    platform::Clock& m_clock;
    Value m_value;
};

// The program's side: a key that comes at a given time of the clock, everything else noted.
class FakeControl final : public acquisition::RunControl {
  public:
    explicit FakeControl(platform::Clock& clock) : m_clock(clock) {}
    bool Idle() override {
        ++idles;
        return KeyWaiting();
    }
    bool KeyWaiting() override {
        return keyAt && static_cast<double>(m_clock.MonotonicNanoseconds()) * 1e-9 >= *keyAt;
    }
    void Tell(const std::string& text) override { told.push_back(text); }
    void ShowWaiting(const std::string& text) override { waiting.push_back("shown: " + text); }
    void CloseWaiting() override { waiting.push_back("closed"); }
    void Tone(int frequencyHz, int) override { tones.push_back(frequencyHz); }

    std::optional<double> keyAt; // seconds of the clock
    int idles = 0;
    std::vector<std::string> told, waiting;
    std::vector<int> tones;

  private:
    platform::Clock& m_clock;
};

// Keeps every call it had.
class RecordingSink final : public acquisition::Sink {
  public:
    void Begin(const acquisition::RunInfo& i) override {
        info = i;
        ++begun;
    }
    void Point(const acquisition::AcquiredPoint& p) override { points.push_back(p); }
    void Settled(const acquisition::AcquiredPoint& p) override { settled.push_back(p.Index); }
    void End(const acquisition::RunInfo&, unsigned n, acquisition::AcquisitionOutcome&) override {
        ended = n;
        ++ends;
    }
    acquisition::RunInfo info;
    int begun = 0, ends = 0;
    unsigned ended = 0;
    std::vector<acquisition::AcquiredPoint> points;
    std::vector<unsigned> settled;
};

class SamplerTest : public ::testing::Test {
  protected:
    // A run of `capacity` points at `interval` seconds with the given channels.
    acquisition::AcquisitionOutcome RunTimed(acquisition::RunOptions options, FakeChannels::Value value) {
        FakeChannels channels(clock, std::move(value));
        acquisition::AcquisitionOutcome out;
        acquisition::Sampler sampler(clock, control, forms, options);
        sampler.Add(sink);
        sampler.RunTimed(channels, out);
        mainReads = channels.mainReads;
        outputs = channels.outputs;
        return out;
    }
    static acquisition::RunOptions Options(unsigned capacity, double interval) {
        acquisition::RunOptions o;
        o.Capacity = capacity;
        o.Interval = interval;
        return o;
    }
    static FakeChannels::Value Constant(long double main, long double aux = 0) {
        return [=](acquisition::Channel c, unsigned, double) -> acquisition::Reading {
            return c == acquisition::Channel::Main ? main : aux;
        };
    }

    platform::FakeClock clock;
    FakeControl control{clock};
    expression::ChannelForms forms;
    RecordingSink sink;
    unsigned mainReads = 0;
    std::vector<FakeChannels::Written> outputs;
};
