/*
 * Brings the core protocol's constants, encoders and socket paths into this namespace without
 * redefining a value, so both ends of the wire keep a single definition.
 */
#pragma once
// The driver's names for the wire protocol it shares with the program
// (core/driver_protocol.h).

#include "core/driver_protocol.h"

namespace pilote {

using Registers = core::DriverRegisters;
using core::CallSize;
using core::DecodeRegisters;
using core::DriverName;
using core::EncodeGreeting;
using core::EncodeRegisters;
using core::GreetingSize;
using core::GreetingValid;
using core::MaxChannels;
using core::ReadLogic;
using core::ReadOffsetBinaryBase;
using core::ReadUnipolarBase;
using core::WriteLogic;
using core::WriteOutputBase;
inline constexpr std::uint16_t ProtocolVersion = core::DriverProtocolVersion;
inline constexpr std::uint16_t Signature = core::DriverSignature;
inline std::string SocketDirectory() {
    return core::DriverSocketDirectory();
}
// Takes the directory as an argument, so a caller can check or create the one from SocketDirectory
// first and then build the path inside that same directory.
inline std::string SocketPath(const std::string& directory, int interrupt) {
    return core::DriverSocketPath(directory, interrupt);
}

} // namespace pilote
