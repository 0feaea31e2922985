// A block run of the acquisition layer against a driver whose every answer comes from
// the bytes: sound answers with any BX (capabilities, counts above the block, overrun
// flags, codes at any value), answers of another call, bytes nobody called for, a close
// or a silence anywhere. The run must end, keep at most its capacity, and store only
// Reals; a driver that answered the last connection in step is not said lost.
//
// Bytes: the capacity (1 to 64), a flag byte (two channels, trigger), then one directive
// per answer the driver gives: below 200 a sound answer whose BX is the next two bytes;
// 200 to 219 six raw bytes; 220 to 229 the connection closed; 230 to 239 as many raw
// calls' worth of bytes as the next byte says, after a sound answer; above, no answer.
// When the directives run out the driver closes.

#include "acquisition/block_source.h"
#include "acquisition/sampler.h"
#include "core/driver_protocol.h"
#include "core/real.h"
#include "core/unique_fd.h"
#include "expression/channel_expressions.h"
#include "platform/clock.h"
#include "platform/driver.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

using namespace core;
using namespace platform;
using namespace acquisition;

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// The driver: one thread for the whole run of the fuzzer, its script replaced by each
// input under the mutex.
struct WireDriver {
    std::mutex Mutex;
    std::string Script;
    std::size_t At = 0;
    UniqueFd Listen;
    std::string Directory, Path;

    WireDriver() {
        char dir[] = "/tmp/ondivar-fuzz-XXXXXX";
        Check(mkdtemp(dir) != nullptr);
        Directory = dir;
        setenv("ONDIVAR_PILOTES", dir, 1);
        Path = DriverSocketPath(DriverSocketDirectory(), 250);
        const std::string& path = Path;
        Listen.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        Check(::bind(Listen.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
        Check(::listen(Listen.Get(), 8) == 0);
        std::thread([this] { Serve(); }).detach();
    }
    // The serving thread is still in accept at the end: only the files go.
    ~WireDriver() {
        ::unlink(Path.c_str());
        ::rmdir(Directory.c_str());
    }

    void Serve() {
        for (;;) {
            UniqueFd client(::accept4(Listen.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!client) continue;
            unsigned char greeting[GreetingSize];
            EncodeGreeting(greeting);
            (void)!::send(client.Get(), greeting, sizeof greeting, MSG_NOSIGNAL);
            unsigned char call[CallSize];
            std::size_t have = 0;
            for (;;) {
                const ssize_t n = ::recv(client.Get(), call + have, CallSize - have, 0);
                if (n <= 0) break;
                have += static_cast<std::size_t>(n);
                if (have < CallSize) continue;
                have = 0;
                std::string bytes;
                if (!Answer(DecodeRegisters(call), bytes)) break;
                if (!bytes.empty()) (void)!::send(client.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            }
        }
    }

    // The bytes for this call; false to close the connection.
    bool Answer(const DriverRegisters& in, std::string& bytes) {
        const std::lock_guard<std::mutex> lock(Mutex);
        const auto next = [&]() -> unsigned char { return At < Script.size() ? Script[At++] : 0; };
        if (At >= Script.size()) return false;
        const unsigned char d = next();
        const auto sound = [&] {
            const unsigned lo = next(), hi = next();
            unsigned char out[CallSize];
            EncodeRegisters({in.AX, static_cast<std::uint16_t>(lo | (hi << 8)), in.CX}, out);
            bytes.append(reinterpret_cast<const char*>(out), CallSize);
        };
        if (d < 200) {
            sound();
        } else if (d < 220) {
            for (std::size_t k = 0; k < CallSize; ++k)
                bytes.push_back(static_cast<char>(next()));
        } else if (d < 230) {
            return false;
        } else if (d < 240) {
            sound();
            const unsigned calls = next();
            for (unsigned k = 0; k < calls * CallSize; ++k)
                bytes.push_back(static_cast<char>(next()));
        }
        return true;
    }
};

class QuietControl final : public RunControl {
  public:
    bool Idle() override { return ++m_idles > 100000; }
    bool KeyWaiting() override { return false; }
    void Tell(const std::string&) override {}
    void ShowWaiting(const std::string&) override {}
    void CloseWaiting() override {}
    void Tone(int, int) override {}

  private:
    unsigned m_idles = 0;
};

class Points final : public Sink {
  public:
    void Point(const AcquiredPoint& p) override {
        ++Count;
        for (const Real& r : {p.X, p.P, p.A})
            Check(std::isfinite(static_cast<double>(r.Value())));
    }
    unsigned Count = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static WireDriver driver;
    if (size < 2 || size > 4096) return 0;
    SetDriverTimeout(0.02);
    SetDriverReconnectInterval(0);
    SetDriverLostHandler([](int) {});
    CloseDriverLinks();
    {
        const std::lock_guard<std::mutex> lock(driver.Mutex);
        driver.Script.assign(reinterpret_cast<const char*>(data) + 2, size - 2);
        driver.At = 0;
    }
    RunOptions options;
    options.Capacity = 1 + data[0] % 64;
    options.Interval = 1e-4L;
    options.Aux = data[1] & 1;
    if (data[1] & 2) {
        TriggerSpec trigger;
        trigger.Level = 100;
        trigger.Pretrigger = data[1] >> 4;
        options.Trigger = trigger;
    }
    FakeClock clock;
    QuietControl control;
    expression::ChannelForms forms;
    Points points;
    Sampler sampler(clock, control, forms, options);
    sampler.Add(points);
    DriverBlock block({250, 0, 0}, {250, 1, 0});
    AcquisitionOutcome out;
    sampler.RunBlock(block, out);
    Check(out.Points <= options.Capacity);
    Check(points.Count == out.Points);
    if (out.DriverLost) Check(out.LostInterrupt == 250);
    CloseDriverLinks();
    return 0;
}
