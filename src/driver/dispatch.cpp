#include "driver/dispatch.h"

#include "core/charset.h"
#include "core/driver_protocol.h"

#include <algorithm>
#include <cstdio>

using namespace core;

namespace pilote {

void Dispatcher::Unsupported(std::uint16_t function) {
    if (!m_reported.insert(function).second) return;
    std::fprintf(stderr, "ondivar-pilote : fonction %u non prise en charge par « %s ».\n",
                 static_cast<unsigned>(function), m_backend.Name().c_str());
}

Dispatcher::~Dispatcher() {
    StopCapture();
}

Registers Dispatcher::Call(const Registers& in) {
    if (in.AX >= BlockCapabilities && in.AX <= BlockShortestInterval && m_backend.BlockFeatures() != 0)
        return Block(in);
    std::lock_guard lock(m_backend.Lock());
    return Ordinary(in);
}

void Dispatcher::StopCapture() {
    if (!m_capturing) return;
    m_backend.StopBlock();
    m_buffer.Stop();
    m_capturing = false;
}

Registers Dispatcher::Block(const Registers& in) {
    Registers out = in;
    out.BX = 0;
    const Capabilities caps = m_backend.Describe();
    const std::uint16_t features = m_backend.BlockFeatures();
    switch (in.AX) {
    case BlockCapabilities:
        out.BX = features;
        break;
    case BlockSetInterval: {
        const std::uint32_t us = in.BX | (static_cast<std::uint32_t>(in.CX) << 16);
        SampleInterval interval{0, 1};
        if (us >= BlockMinIntervalMicroseconds) {
            std::lock_guard lock(m_backend.Lock());
            interval = m_backend.BlockInterval(us);
        }
        if (interval.numerator == 0) break;
        m_block.intervalMicroseconds = us;
        m_interval = interval;
        out.BX = 1;
        break;
    }
    case BlockSetCount:
        if (in.BX < 1 || in.BX > BlockMaxPoints) break;
        m_block.count = in.BX;
        out.BX = 1;
        break;
    case BlockSetChannels: {
        const int first = in.BX & 0xFF, second = static_cast<int>(in.CX) - 1;
        if (first >= caps.analogInputs || (in.BX & ~(0xFF | BlockOffsetBinary)) != 0) break;
        if (second >= caps.analogInputs || (second >= 0 && !(features & BlockCanTwoChannels))) break;
        m_block.first = first;
        m_block.second = second;
        m_block.offsetBinary = (in.BX & BlockOffsetBinary) != 0;
        out.BX = 1;
        break;
    }
    case BlockSetTrigger:
        if ((in.CX & 3) > BlockTriggerFalling || (in.CX & ~7) != 0) break;
        if ((in.CX & 3) != BlockTriggerOff && !(features & BlockCanTrigger)) break;
        m_block.triggerMode = in.CX;
        m_block.triggerLevel = in.BX;
        out.BX = 1;
        break;
    case BlockSetPretrigger:
        if (in.BX > BlockMaxPoints / 2) break;
        m_block.pretrigger = in.BX;
        out.BX = 1;
        break;
    case BlockArm: {
        StopCapture();
        if (m_interval.numerator == 0 || m_block.count == 0 || m_block.pretrigger >= m_block.count) break;
        m_buffer.Start(m_block);
        bool started;
        {
            std::lock_guard lock(m_backend.Lock());
            started = m_backend.StartBlock(m_block, m_interval, m_buffer);
        }
        if (!started) {
            m_buffer.Stop();
            break;
        }
        m_capturing = true;
        out.BX = 1;
        break;
    }
    case BlockPoll: {
        if (m_capturing) {
            std::lock_guard lock(m_backend.Lock());
            m_backend.PumpBlock();
        }
        out.BX = static_cast<std::uint16_t>(m_buffer.Captured() | (m_buffer.Overran() ? BlockOverrun : 0));
        // A full block lets the bench's capture go.
        if (m_capturing && !m_buffer.Running()) StopCapture();
        break;
    }
    case BlockReadValue:
        out.BX = m_buffer.ReadNext();
        break;
    case BlockStop:
        StopCapture();
        out.BX = 1;
        break;
    case BlockShortestInterval: {
        // The intervals a device takes run from its shortest on: the first taken.
        std::lock_guard lock(m_backend.Lock());
        const auto takes = [&](std::uint32_t us) { return m_backend.BlockInterval(us).numerator != 0; };
        std::uint32_t high = BlockMinIntervalMicroseconds;
        while (high < 65535 && !takes(high))
            high = std::min<std::uint32_t>(high * 2, 65535);
        if (!takes(high)) {
            out.BX = 65535;
            break;
        }
        std::uint32_t low = BlockMinIntervalMicroseconds;
        while (low < high) {
            const std::uint32_t mid = low + (high - low) / 2;
            if (takes(mid))
                high = mid;
            else
                low = mid + 1;
        }
        out.BX = static_cast<std::uint16_t>(high);
        break;
    }
    case BlockActualInterval:
        if (in.CX == 0) out.BX = static_cast<std::uint16_t>(m_interval.numerator & 0xFFFF);
        if (in.CX == 1) out.BX = static_cast<std::uint16_t>((m_interval.numerator >> 16) & 0xFFFF);
        if (in.CX == 2) out.BX = static_cast<std::uint16_t>(m_interval.denominator);
        if (in.CX == 3) out.BX = static_cast<std::uint16_t>((m_interval.numerator >> 32) & 0xFFFF);
        break;
    default:
        break;
    }
    return out;
}

Registers Dispatcher::Ordinary(const Registers& in) {
    Registers out = in;
    out.BX = 0;
    const Capabilities caps = m_backend.Describe();
    const std::uint16_t f = in.AX;
    if (f < ReadUnipolarBase + MaxChannels) {
        const int k = f - ReadUnipolarBase;
        if (k < caps.analogInputs)
            out.BX = m_backend.ReadInput(k, false);
        else
            Unsupported(f);
    } else if (f >= ReadOffsetBinaryBase && f < ReadOffsetBinaryBase + MaxChannels) {
        const int k = f - ReadOffsetBinaryBase;
        if (k < caps.analogInputs)
            out.BX = m_backend.ReadInput(k, true);
        else
            Unsupported(f);
    } else if (f >= WriteOutputBase && f < WriteOutputBase + MaxChannels) {
        const int k = f - WriteOutputBase;
        if (k < caps.analogOutputs) {
            m_backend.WriteOutput(k, static_cast<std::int16_t>(in.BX - 32768));
            out.BX = in.BX;
        } else {
            Unsupported(f);
        }
    } else if (f == WriteLogic) {
        if (caps.logicOutputs) {
            m_backend.WriteLogic(static_cast<std::uint8_t>(in.BX & 0xFF));
            out.BX = in.BX & 0xFF;
        } else {
            Unsupported(f);
        }
    } else if (f == ReadLogic) {
        if (caps.logicInputs)
            out.BX = m_backend.ReadLogic();
        else
            Unsupported(f);
    } else if (f == DriverName) {
        // Not kept: a hardware bench learns its name once the board has answered.
        const std::string name = Utf8ToCp437(m_backend.Name());
        if (in.CX >= 1 && in.CX <= name.size()) out.BX = static_cast<unsigned char>(name[in.CX - 1]);
    } else {
        Unsupported(f);
    }
    return out;
}

} // namespace pilote
