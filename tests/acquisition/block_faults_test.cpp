// A block run against drivers that answer it wrongly: a captured count above what was
// asked, codes at the ends of their range, a driver that closes in the middle of the
// values, and a flood of bytes nobody called for. Each run ends with what it could keep
// and says why; none reads past its capacity or takes a stray byte for a value.

#include "sampler_support.h"

#include "core/driver_protocol.h"
#include "core/unique_fd.h"
#include "fake_driver.h"
#include "platform/driver.h"
#include "test_support.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

using namespace core;
using namespace platform;
using namespace acquisition;

namespace {

// A driver on one socket whose every answer is a function of the call: the bytes to send
// (any number, in any order), or nothing to close the connection there.
class ScriptedWire {
  public:
    using Answer = std::function<std::optional<std::string>(const DriverRegisters&, unsigned n)>;
    explicit ScriptedWire(Answer answer) : m_answer(std::move(answer)) {
        const std::string path = DriverSocketPath(DriverSocketDirectory(), 250);
        m_listen.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ::unlink(path.c_str());
        m_ok = ::bind(m_listen.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
               ::listen(m_listen.Get(), 4) == 0;
        if (m_ok) m_thread = std::thread([this] { Serve(); });
    }
    ~ScriptedWire() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    bool Ok() const { return m_ok; }
    unsigned Calls() const { return m_calls; }

  private:
    void Serve() {
        while (!m_stop) {
            pollfd p{m_listen.Get(), POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            UniqueFd client(::accept4(m_listen.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!client) continue;
            const std::string greeting = testsupport::FakeDriver::CurrentGreeting();
            (void)!::send(client.Get(), greeting.data(), greeting.size(), MSG_NOSIGNAL);
            unsigned char call[CallSize];
            std::size_t have = 0;
            while (!m_stop) {
                pollfd c{client.Get(), POLLIN, 0};
                if (::poll(&c, 1, 20) <= 0) continue;
                const ssize_t n = ::recv(client.Get(), call + have, CallSize - have, 0);
                if (n <= 0) break;
                have += static_cast<std::size_t>(n);
                if (have < CallSize) continue;
                have = 0;
                const std::optional<std::string> bytes = m_answer(DecodeRegisters(call), m_calls++);
                if (!bytes) break; // closes this connection
                (void)!::send(client.Get(), bytes->data(), bytes->size(), MSG_NOSIGNAL);
            }
        }
    }
    Answer m_answer;
    UniqueFd m_listen;
    bool m_ok = false;
    std::atomic<bool> m_stop{false};
    std::atomic<unsigned> m_calls{0};
    std::thread m_thread;
};

std::string Encoded(const DriverRegisters& r) {
    unsigned char out[CallSize];
    EncodeRegisters(r, out);
    return std::string(reinterpret_cast<const char*>(out), CallSize);
}

// A capable driver: every setting taken, the interval asked, `captured` points in the
// buffer and `value` for every reading.
std::string Capable(const DriverRegisters& in, std::uint16_t captured, std::uint16_t value) {
    DriverRegisters out{in.AX, 1, in.CX};
    if (in.AX == BlockCapabilities) out.BX = BlockCanAcquire | BlockCanTwoChannels | BlockCanTrigger;
    if (in.AX == BlockActualInterval) out.BX = 0;
    if (in.AX == BlockPoll) out.BX = captured;
    if (in.AX == BlockReadValue) out.BX = value;
    return Encoded(out);
}

class BlockFaults : public SamplerTest {
  protected:
    void SetUp() override {
        CloseDriverLinks();
        SetDriverLostHandler([](int) {});
        SetDriverTimeout(0.3);
    }
    void TearDown() override {
        CloseDriverLinks();
        SetDriverLostHandler(nullptr);
        SetDriverTimeout(1);
    }
    AcquisitionOutcome Run(unsigned capacity, bool aux = false) {
        RunOptions options = Options(capacity, 1e-4);
        options.Aux = aux;
        DriverBlock block({250, 0, 0}, {250, 1, 0});
        AcquisitionOutcome out;
        Sampler sampler(clock, control, forms, options);
        sampler.Add(sink);
        sampler.RunBlock(block, out);
        return out;
    }
    testsupport::ScratchDir dir{"ondivar-block"};
    testsupport::ScopedEnv env{"ONDIVAR_PILOTES", dir.Path().string()};
};

TEST_F(BlockFaults, ACountAboveWhatWasAskedFillsTheWindowOnly) {
    ScriptedWire wire([](const DriverRegisters& in, unsigned) { return Capable(in, 0x7FFF, 7); });
    ASSERT_TRUE(wire.Ok());
    const AcquisitionOutcome out = Run(20);
    EXPECT_EQ(out.Points, 20u);
    EXPECT_EQ(sink.points.size(), 20u);
    EXPECT_FALSE(out.DriverLost);
}

TEST_F(BlockFaults, CodesAtTheEndsOfTheirRangeAreReadingsAndAnOverrunIsSaid) {
    // Every value alternates 65535 and 0; the poll says an overrun with its count.
    ScriptedWire wire([](const DriverRegisters& in, unsigned n) {
        return Capable(in, 10 | BlockOverrun, n % 2 ? 65535 : 0);
    });
    ASSERT_TRUE(wire.Ok());
    const AcquisitionOutcome out = Run(10, true);
    ASSERT_EQ(out.Points, 10u);
    EXPECT_TRUE(out.Overrun);
    for (const AcquiredPoint& p : sink.points) {
        EXPECT_TRUE((p.RawMain == 0 && p.RawAux == 65535) || (p.RawMain == 65535 && p.RawAux == 0))
            << p.RawMain << " " << p.RawAux;
    }
}

TEST_F(BlockFaults, ADriverThatClosesAmongTheValuesKeepsThePointsBefore) {
    std::atomic<unsigned> values{0};
    ScriptedWire wire([&](const DriverRegisters& in, unsigned) -> std::optional<std::string> {
        if (in.AX == BlockReadValue && values++ >= 5) return std::nullopt;
        return Capable(in, 30, 3);
    });
    ASSERT_TRUE(wire.Ok());
    const AcquisitionOutcome out = Run(30);
    EXPECT_TRUE(out.DriverLost);
    EXPECT_LT(out.Points, 30u);
    for (const AcquiredPoint& p : sink.points)
        EXPECT_EQ(p.RawMain, 3);
    ASSERT_FALSE(AcquisitionNotices(out).empty());
    EXPECT_NE(AcquisitionNotices(out).back().find("ne répond plus : acquisition arrêtée"), std::string::npos);
}

TEST_F(BlockFaults, AFloodOfBytesAfterAnAnswerIsNeverTakenForValues) {
    // After the first poll's answer, 4000 bytes nobody called for (answers of value 9999).
    std::atomic<bool> flooded{false};
    ScriptedWire wire([&](const DriverRegisters& in, unsigned) {
        std::string bytes = Capable(in, 12, 5);
        if (in.AX == BlockPoll && !flooded.exchange(true))
            for (int k = 0; k < 4000 / static_cast<int>(CallSize); ++k)
                bytes += Encoded({BlockReadValue, 9999, 0});
        return bytes;
    });
    ASSERT_TRUE(wire.Ok());
    const AcquisitionOutcome out = Run(12);
    EXPECT_EQ(out.Points, 12u);
    EXPECT_FALSE(out.DriverLost);
    EXPECT_GE(out.Resynchronised, 1u);
    for (const AcquiredPoint& p : sink.points)
        EXPECT_EQ(p.RawMain, 5) << "a stray byte read as a value";
}

TEST_F(BlockFaults, AKeyWhileTheValuesAreAwaitedEndsTheRunAtOnce) {
    SetDriverTimeout(3);
    ScriptedWire wire([](const DriverRegisters& in, unsigned) {
        if (in.AX == BlockReadValue) std::this_thread::sleep_for(std::chrono::milliseconds(600));
        return Capable(in, 10, 4);
    });
    ASSERT_TRUE(wire.Ok());
    control.keyAt = 0;
    const AcquisitionOutcome out = Run(10);
    EXPECT_TRUE(out.StoppedByKey);
    EXPECT_FALSE(out.DriverLost);
    EXPECT_EQ(out.Points, 0u) << "the run waited for the values before seeing the key";
    EXPECT_GE(control.idles, 1);
}

} // namespace
