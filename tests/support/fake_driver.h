#pragma once
// A driver inside the test process: one thread serving one socket of the driver wire
// protocol, answering each call through a function the test gives and keeping the calls
// it saw. Lets a test see the exact registers and make a driver that misbehaves.

#include "core/driver_protocol.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class FakeDriver {
  public:
    // Null: a driver that reads every call and never answers.
    using Answer = std::function<core::DriverRegisters(const core::DriverRegisters&)>;
    // Listens on DriverSocketPath(DriverSocketDirectory(), interrupt). `greeting` is sent on
    // connection. When the socket cannot be made the test fails and Ok() is false.
    FakeDriver(int interrupt, Answer answer, std::string greeting = StandardGreeting());
    ~FakeDriver();
    FakeDriver(const FakeDriver&) = delete;
    FakeDriver& operator=(const FakeDriver&) = delete;
    // A version-1 greeting, which every program since the first understands.
    static std::string StandardGreeting();
    // The greeting of the current protocol version, as ondivar-pilote sends it.
    static std::string CurrentGreeting();
    bool Ok() const { return m_ok; }
    // Calls seen so far.
    std::vector<core::DriverRegisters> Calls();
    // The next answer is sent twice: a stray answer the program did not call for.
    void RepeatNextAnswer() { m_repeatNext = true; }
    // Answers sent so far, stray copies included: once a test has seen one counted, it
    // is in the caller's socket.
    std::size_t AnswersSent() const { return m_sent; }
    // Closes the listening socket and every connection at once.
    void Close();

  private:
    void Serve();
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    bool m_ok = false;
    std::string m_path;
    Answer m_answer;
    std::string m_greeting;
    std::mutex m_mutex;
    std::vector<core::DriverRegisters> m_calls;
    std::atomic<bool> m_repeatNext{false};
    std::atomic<std::size_t> m_sent{0};
    std::thread m_thread;
};

} // namespace testsupport
