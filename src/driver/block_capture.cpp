#include "driver/block_capture.h"

#include "core/driver_protocol.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

using namespace core;

namespace pilote {

unsigned RateDecimation(std::uint32_t microseconds, std::uint64_t rate) {
    if (rate == 0) return 0;
    const double periods = static_cast<double>(microseconds) * static_cast<double>(rate) / 1e6;
    return periods < 0.5 ? 0u : static_cast<unsigned>(std::llround(periods));
}

SampleInterval RateInterval(unsigned decimation, std::uint64_t rate) {
    const std::uint64_t ns = 1'000'000'000u;
    const std::uint64_t g = std::gcd(ns, rate);
    if (rate / g <= 0xFFFF) return {decimation * (ns / g), static_cast<std::uint32_t>(rate / g)};
    return {static_cast<std::uint64_t>(std::llround(decimation * 1e9 / static_cast<double>(rate))), 1};
}

void BlockBuffer::Start(const BlockSettings& settings) {
    std::lock_guard lock(m_mutex);
    m_settings = settings;
    m_running = true;
    m_triggered = (settings.triggerMode & 3) == BlockTriggerOff;
    m_havePrevious = false;
    m_overrun = false;
    m_ring.assign(static_cast<std::size_t>(settings.pretrigger) * settings.Inputs(), 0);
    m_ringStart = m_ringPoints = 0;
    m_values.clear();
    m_values.reserve(static_cast<std::size_t>(settings.count) * settings.Inputs());
    m_read = 0;
}

bool BlockBuffer::Crossed(std::uint16_t value) const {
    if (!m_havePrevious) return false;
    const std::uint16_t level = m_settings.triggerLevel;
    if ((m_settings.triggerMode & 3) == BlockTriggerRising) return m_previous < level && value >= level;
    return m_previous > level && value <= level;
}

bool BlockBuffer::Push(std::uint16_t a, std::uint16_t b) {
    std::lock_guard lock(m_mutex);
    if (!m_running) return false;
    const int inputs = m_settings.Inputs();
    if (!m_triggered) {
        const std::uint16_t watched = (m_settings.triggerMode & BlockTriggerOnSecond) && inputs == 2 ? b : a;
        // The trigger is looked for once the ring holds the points asked for before it.
        if (m_ringPoints >= m_settings.pretrigger && Crossed(watched)) {
            m_triggered = true;
            for (std::size_t p = 0; p < m_ringPoints; ++p) {
                const std::size_t slot = (m_ringStart + p) % m_settings.pretrigger;
                for (int c = 0; c < inputs; ++c)
                    m_values.push_back(m_ring[slot * inputs + c]);
            }
        } else {
            m_previous = watched;
            m_havePrevious = true;
            if (m_settings.pretrigger == 0) return true;
            std::size_t slot;
            if (m_ringPoints < m_settings.pretrigger) {
                slot = (m_ringStart + m_ringPoints) % m_settings.pretrigger;
                ++m_ringPoints;
            } else {
                slot = m_ringStart;
                m_ringStart = (m_ringStart + 1) % m_settings.pretrigger;
            }
            m_ring[slot * inputs] = a;
            if (inputs == 2) m_ring[slot * inputs + 1] = b;
            return true;
        }
    }
    m_values.push_back(a);
    if (inputs == 2) m_values.push_back(b);
    if (m_values.size() >= static_cast<std::size_t>(m_settings.count) * inputs) m_running = false;
    return m_running;
}

void BlockBuffer::Overrun() {
    std::lock_guard lock(m_mutex);
    if (!m_running) return;
    if (m_triggered) {
        m_overrun = true;
        return;
    }
    // While the trigger is awaited a lost sample costs nothing but the ring's run of
    // samples: it starts again, so the points kept before the trigger follow each other.
    m_ringStart = m_ringPoints = 0;
    m_havePrevious = false;
}

void BlockBuffer::Stop() {
    std::lock_guard lock(m_mutex);
    m_running = false;
}

bool BlockBuffer::Running() const {
    std::lock_guard lock(m_mutex);
    return m_running;
}

std::uint16_t BlockBuffer::Captured() const {
    std::lock_guard lock(m_mutex);
    return static_cast<std::uint16_t>(m_values.size() / m_settings.Inputs());
}

bool BlockBuffer::Overran() const {
    std::lock_guard lock(m_mutex);
    return m_overrun;
}

std::uint16_t BlockBuffer::ReadNext() {
    std::lock_guard lock(m_mutex);
    if (m_read >= m_values.size()) return 0;
    return m_values[m_read++];
}

void TimedSampler::Start(double intervalSeconds, std::function<bool(int copies)> sample,
                         std::function<void()> overrun) {
    Stop();
    m_stop = false;
    m_thread = std::thread([this, intervalSeconds, sample = std::move(sample), overrun = std::move(overrun)] {
        using Clock = std::chrono::steady_clock;
        const auto interval =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(intervalSeconds));
        const auto start = Clock::now();
        for (std::int64_t j = 0;; ++j) {
            const auto slot = start + interval * j;
            {
                std::unique_lock lock(m_mutex);
                if (m_wake.wait_until(lock, slot, [this] { return m_stop; })) return;
            }
            // Slots that went by while waiting for this one are lost samples.
            const std::int64_t due = (Clock::now() - start) / interval;
            const int copies = due > j ? static_cast<int>(std::min<std::int64_t>(due - j + 1, 1 << 20)) : 1;
            if (copies > 1) overrun();
            if (!sample(copies)) return;
            j += copies - 1;
        }
    });
}

void TimedSampler::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

} // namespace pilote
