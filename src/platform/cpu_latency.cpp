#include "platform/cpu_latency.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

CpuLatencyHold::CpuLatencyHold(const std::string& path) {
    core::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (!fd) return;
    // The kernel takes a binary 32-bit count of microseconds.
    const std::int32_t zero = 0;
    if (::write(fd.Get(), &zero, sizeof zero) != static_cast<ssize_t>(sizeof zero)) return;
    m_fd = std::move(fd);
}

} // namespace platform
