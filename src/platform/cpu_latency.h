#pragma once
// While a run goes on, the processor is asked not to sleep deeper than it can wake
// from at once: 0 written to /dev/cpu_dma_latency, held as long as the descriptor is
// open (the kernel's power-management QoS request). It cut a driver call from 63 µs to
// 11 µs on a laptop. Where the file cannot be opened (no right to it, no such file)
// nothing is held and the run goes on as before.

#include "core/unique_fd.h"

#include <string>

namespace platform {

inline constexpr const char* CpuLatencyPath = "/dev/cpu_dma_latency";

class CpuLatencyHold {
  public:
    explicit CpuLatencyHold(const std::string& path = CpuLatencyPath);
    CpuLatencyHold(const CpuLatencyHold&) = delete;
    CpuLatencyHold& operator=(const CpuLatencyHold&) = delete;
    // True when the request is held; released when the hold is destroyed.
    bool Held() const { return m_fd.Valid(); }

  private:
    core::UniqueFd m_fd;
};

} // namespace platform
