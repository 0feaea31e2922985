#pragma once
// Devices of libsigrok with analog channels (multimeters, oscilloscopes, the demo
// device): a continuous acquisition runs on its own thread; analog channels, in
// libsigrok's order, are inputs 0, 1, ...; a read gives the mean since the last read,
// or repeats the latest value when no sample came meanwhile.

#include "driver/backend.h"

#include <memory>
#include <string>

namespace pilote {

// "DRIVER[:key=value...]": scan options of the driver, else settings of the device
// (samplerate=...); the sample rate is 100 Hz by default where it can be set.
[[nodiscard]] MadeBackend MakeSigrokBench(const std::string& spec, const BackendOptions& options);

} // namespace pilote
