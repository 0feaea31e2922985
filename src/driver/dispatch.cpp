#include "driver/dispatch.h"

#include "core/charset.h"

#include <cstdio>

namespace pilote {

void Dispatcher::Unsupported(std::uint16_t function) {
    if (!m_reported.insert(function).second) return;
    std::fprintf(stderr, "ondivar-pilote : fonction %u non prise en charge par « %s ».\n",
                 static_cast<unsigned>(function), m_backend.Name().c_str());
}

Registers Dispatcher::Call(const Registers& in) {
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
