#pragma once
// The wire protocol between the program and ondivar-pilote, and the function numbers
// every backend answers. One socket per interrupt number; on connection the driver
// sends "ONDV", the version and the signature word; then each call is three
// little-endian 16-bit words each way (AX, BX, CX), one call at a time.

#include <cstddef>
#include <cstdint>
#include <string>

namespace core {

struct DriverRegisters {
    std::uint16_t AX = 0;
    std::uint16_t BX = 0;
    std::uint16_t CX = 0;
};

// Version 2 adds block acquisition; a version-1 driver is still served as before.
inline constexpr std::uint16_t DriverProtocolVersion = 2;
inline constexpr std::uint16_t OldestDriverProtocolVersion = 1;
inline constexpr std::uint16_t DriverSignature = 0xABCD;
inline constexpr std::size_t GreetingSize = 8;
inline constexpr std::size_t CallSize = 6;

// Function numbers (AX).
inline constexpr std::uint16_t ReadUnipolarBase = 0;       // 0..15: input k, 0..10 V on 0..65535
inline constexpr std::uint16_t ReadOffsetBinaryBase = 100; // 100..115: input k, -10..+10 V, 32768 is 0 V
inline constexpr std::uint16_t WriteOutputBase = 1100;     // 1100 + k: output k := BX - 32768
inline constexpr std::uint16_t WriteLogic = 1200;          // logic outputs := BL
inline constexpr std::uint16_t ReadLogic = 1201;           // BL := logic inputs
inline constexpr std::uint16_t DriverName = 2000;          // character CX (1, 2, ...) of the name, 0 after
inline constexpr int MaxChannels = 16;

// Block acquisition (protocol version 2): the driver samples on its own clock into a
// buffer and the program collects it. AX and CX come back as sent, like every call.
inline constexpr std::uint16_t BlockCapabilities = 3000; // BX := bit mask below, 0 for none
inline constexpr std::uint16_t BlockSetInterval =
    3001; // BX, CX := low, high word of the interval in µs; BX := 1 taken, 0 refused
inline constexpr std::uint16_t BlockSetCount = 3002; // BX = points, 1 to BlockMaxPoints; BX := 1 / 0
inline constexpr std::uint16_t BlockSetChannels =
    3003; // BX = first input (+ BlockOffsetBinary), CX = second input + 1, 0 none; BX := 1 / 0
// BX = level (raw code), CX = mode below; BX := 1 / 0
inline constexpr std::uint16_t BlockSetTrigger = 3004;
inline constexpr std::uint16_t BlockSetPretrigger = 3005; // BX = points kept before the trigger; BX := 1 / 0
inline constexpr std::uint16_t BlockArm = 3006;           // BX := 1 started, 0 refused
inline constexpr std::uint16_t BlockPoll =
    3007; // BX := points captured (0 while waiting), + BlockOverrun after a lost sample
inline constexpr std::uint16_t BlockReadValue =
    3008; // BX := next value: point 1 first input, point 1 second input, point 2 ...
inline constexpr std::uint16_t BlockStop = 3009; // stops the capture; BX := 1
inline constexpr std::uint16_t BlockActualInterval =
    3010; // CX = 0, 1, 3: words 0, 1, 2 of the numerator, CX = 2: the denominator of the interval in ns
// BX := the shortest interval in µs the device samples at (65535 for that or more), 0
// when the driver does not say; asked once BlockSetInterval refused, to name the limit.
inline constexpr std::uint16_t BlockShortestInterval = 3011;
inline constexpr std::uint16_t BlockCanAcquire = 1;
inline constexpr std::uint16_t BlockCanTwoChannels = 2;
inline constexpr std::uint16_t BlockCanTrigger = 4;
inline constexpr std::uint16_t BlockOffsetBinary = 0x100;
inline constexpr std::uint16_t BlockOverrun = 0x8000;
inline constexpr std::uint16_t BlockTriggerOff = 0, BlockTriggerRising = 1, BlockTriggerFalling = 2;
inline constexpr std::uint16_t BlockTriggerOnSecond = 4; // added to the mode: the second input triggers
inline constexpr std::uint32_t BlockMinIntervalMicroseconds = 10;
inline constexpr std::uint16_t BlockMaxPoints = 10921;

void EncodeGreeting(unsigned char out[GreetingSize]);
// "ONDV", a version from OldestDriverProtocolVersion to DriverProtocolVersion, the signature.
bool GreetingValid(const unsigned char in[GreetingSize]);
std::uint16_t GreetingVersion(const unsigned char in[GreetingSize]);
void EncodeRegisters(const DriverRegisters& r, unsigned char out[CallSize]);
DriverRegisters DecodeRegisters(const unsigned char in[CallSize]);

// $ONDIVAR_PILOTES, else $XDG_RUNTIME_DIR/ondivar, else /tmp/ondivar-<uid>.
std::string DriverSocketDirectory();
// <directory>/int<N>.sock
std::string DriverSocketPath(const std::string& directory, int interrupt);

} // namespace core
