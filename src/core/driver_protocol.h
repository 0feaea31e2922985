#pragma once
// The wire protocol between the program and ondivar-pilote, and the function numbers
// every backend answers. One socket per interrupt number; on connection the driver
// sends "ONDV", the version and the signature word; then each call is three
// little-endian 16-bit words each way (AX, BX, CX), one call at a time.

#include <cstddef>
#include <cstdint>
#include <string>

struct DriverRegisters {
    std::uint16_t AX = 0;
    std::uint16_t BX = 0;
    std::uint16_t CX = 0;
};

inline constexpr std::uint16_t DriverProtocolVersion = 1;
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

void EncodeGreeting(unsigned char out[GreetingSize]);
bool GreetingValid(const unsigned char in[GreetingSize]);
void EncodeRegisters(const DriverRegisters& r, unsigned char out[CallSize]);
DriverRegisters DecodeRegisters(const unsigned char in[CallSize]);

// $ONDIVAR_PILOTES, else $XDG_RUNTIME_DIR/ondivar, else /tmp/ondivar-<uid>.
std::string DriverSocketDirectory();
// <directory>/int<N>.sock
std::string DriverSocketPath(const std::string& directory, int interrupt);

