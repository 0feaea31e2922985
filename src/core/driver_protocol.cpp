/*
 * Packs and unpacks the fixed-size messages exchanged with a driver and builds the path of its
 * socket. Words are written low byte first with masks and shifts, so the layout does not depend on
 * the machine's byte order. GreetingVersion reads its field without any check, so the number means
 * something only once GreetingValid has accepted the same bytes.
 */
#include "core/driver_protocol.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace core {

void EncodeGreeting(unsigned char out[GreetingSize]) {
    std::memcpy(out, "ONDV", 4);
    out[4] = DriverProtocolVersion & 0xFF;
    out[5] = DriverProtocolVersion >> 8;
    out[6] = DriverSignature & 0xFF;
    out[7] = DriverSignature >> 8;
}

std::uint16_t GreetingVersion(const unsigned char in[GreetingSize]) {
    return static_cast<std::uint16_t>(in[4] | (in[5] << 8));
}

bool GreetingValid(const unsigned char in[GreetingSize]) {
    const std::uint16_t version = GreetingVersion(in);
    return std::memcmp(in, "ONDV", 4) == 0 && version >= OldestDriverProtocolVersion &&
           version <= DriverProtocolVersion && (in[6] | (in[7] << 8)) == DriverSignature;
}

// An AX of 1100 (0x044C) goes out as 4C 04, and BX and CX follow the same way.
void EncodeRegisters(const DriverRegisters& r, unsigned char out[CallSize]) {
    const std::uint16_t words[3] = {r.AX, r.BX, r.CX};
    for (int i = 0; i < 3; ++i) {
        out[2 * i] = static_cast<unsigned char>(words[i] & 0xFF);
        out[2 * i + 1] = static_cast<unsigned char>(words[i] >> 8);
    }
}

DriverRegisters DecodeRegisters(const unsigned char in[CallSize]) {
    auto word = [&](int i) { return static_cast<std::uint16_t>(in[2 * i] | (in[2 * i + 1] << 8)); };
    return {word(0), word(1), word(2)};
}

std::string DriverSocketDirectory() {
    // An empty variable counts as unset; otherwise the socket path would start at the root, as in
    // "/int5.sock".
    if (const char* dir = std::getenv("ONDIVAR_PILOTES"); dir && *dir) return dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/ondivar";
    return "/tmp/ondivar-" + std::to_string(::geteuid());
}

std::string DriverSocketPath(const std::string& directory, int interrupt) {
    return directory + "/int" + std::to_string(interrupt) + ".sock";
}

} // namespace core
