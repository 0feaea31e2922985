#pragma once
// Shared set-up of the acquisition tests: a scripted program clock, a scripted bench served
// in-process on interrupt 250 (input k reads start + step x n on its n-th read; every
// read and output is logged in order), a fresh current directory for the memo file,
// and windows ready to acquire.

#include "graph_test_support.h"

#include "driver/backend.h"
#include "driver/server.h"
#include "driver/test_driver.h"
#include "expression/channel_expressions.h"
#include "graph/acquisition.h"
#include "graph/graph_actions.h"
#include "graph/graph_state.h"
#include "platform/clock.h"
#include "platform/driver.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class LoggingBench final : public pilote::Backend {
  public:
    pilote::Capabilities Describe() const override { return {16, 16, true, true}; }
    std::string Name() const override { return "banc d'acquisition"; }
    std::uint16_t ReadInput(int k, bool) override {
        std::lock_guard lock(mutex);
        Input& in = inputs[k];
        const auto v = static_cast<std::uint16_t>(in.start + in.step * static_cast<int>(in.reads++));
        reads.push_back({k, v});
        return v;
    }
    void WriteOutput(int k, std::int16_t value) override {
        std::lock_guard lock(mutex);
        outputs.push_back({k, value, reads.size()});
    }

    struct Input {
        int start = 0, step = 0;
        unsigned reads = 0;
    };
    struct Read {
        int input;
        std::uint16_t value;
    };
    struct Output {
        int channel;
        std::int16_t value;
        std::size_t readsBefore; // reads served before this output
    };
    std::mutex mutex;
    Input inputs[16];
    std::vector<Read> reads;
    std::vector<Output> outputs;
};

// A clock that moves only when told, like FakeClock, and that can run an action once
// when it passes a given time: a key pressed in the middle of a point.
class ScriptedClock final : public platform::Clock {
  public:
    std::int64_t MonotonicNanoseconds() override { return m_now; }
    double SecondsSinceMidnight() override { return 36000.0; }
    void Sleep(std::int64_t nanoseconds) override {
        m_now += nanoseconds > 0 ? nanoseconds : 0;
        if (m_action && m_now >= m_actionAt) {
            auto action = std::move(m_action);
            m_action = nullptr;
            action();
        }
    }
    void Advance(double seconds) { Sleep(static_cast<std::int64_t>(seconds * 1e9)); }
    // Seconds from now.
    void At(double seconds, std::function<void()> action) {
        m_actionAt = m_now + static_cast<std::int64_t>(seconds * 1e9);
        m_action = std::move(action);
    }

  private:
    std::int64_t m_now = 0;
    std::int64_t m_actionAt = 0;
    std::function<void()> m_action;
};

// Runs a function after each acquired point.
struct PointCallback final : acquisition::AcquisitionObserver {
    std::function<void()> Run;
    void PointAcquired() const override {
        if (Run) Run();
    }
};

class AcquisitionTest : public GraphWindowTest {
  protected:
    void SetUp() override {
        platform::SetProgramClock(&clock);
        GraphWindowTest::SetUp();
        platform::CloseDriverLinks();
        platform::SetDriverLostHandler([](int) {});
        graph::Graph().Forms.MainForm = graph::Graph().Forms.AuxForm = expression::FirstVariableExpression();
        graph::Graph().WindowActions = &graph::ProgramActions;
        acquisition::Acquisition().PointObserver = &pointObserver;
        pointObserver.Run = [this] { ++refreshes; };
        core::Settings.MainChannelFunction = 0;
        core::Settings.AuxChannelFunction = 1;
        directory = std::make_unique<pilote::PrivateDriverDirectory>();
        StartServer();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(directory->Path());
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        acquisition::Acquisition().PointObserver = nullptr;
        platform::CloseDriverLinks();
        StopServer();
        directory.reset();
        platform::SetDriverLostHandler(nullptr);
        graph::Graph().Forms.MainForm = graph::Graph().Forms.AuxForm = expression::FirstVariableExpression();
        GraphWindowTest::TearDown();
        platform::SetProgramClock(nullptr);
    }

    void StartServer() {
        server = std::make_unique<pilote::DriverServer>(bench, 250, directory->Path());
        ASSERT_TRUE(server->Open().has_value());
        thread = std::thread([this] { server->Run(); });
    }
    void StopServer() {
        if (!server) return;
        server->Stop();
        thread.join();
        server.reset();
    }

    // A window that acquires on its first Draw; bounds 0..10 in time, 0..70000 on both
    // channels so every raw reading lies inside.
    graph::GraphWindow* Acquiring(unsigned capacity, unsigned columns = 2) {
        graph::GraphWindow* w = graph::GraphWindow::Init(100, 100, 450, 200);
        EXPECT_NE(w, nullptr);
        w->Capacity = capacity;
        EXPECT_TRUE(w->AllocateSeries());
        w->ColumnCount = columns;
        w->BuildMenus();
        w->Acquired = false;
        SetBounds(*w, 0, 10, 0, 70000, 0, 70000);
        return w;
    }

    // Every tone of the given length (the memo's are 100 ms).
    static std::vector<int> TonesOf(int milliseconds) {
        std::vector<int> f;
        for (const toolkit::RecordedTone& t : toolkit::RecordedTones())
            if (t.Milliseconds == milliseconds) f.push_back(t.FrequencyHz);
        return f;
    }

    ScriptedClock clock;
    LoggingBench bench;
    std::unique_ptr<pilote::PrivateDriverDirectory> directory;
    std::unique_ptr<pilote::DriverServer> server;
    std::thread thread;
    std::filesystem::path previous;
    int refreshes = 0;
    PointCallback pointObserver;
};
