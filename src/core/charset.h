#pragma once
// Text in memory is UTF-8; data files hold single bytes of the PC character set
// (code page 437). These convert at the file boundary.

#include <string>
#include <string_view>

namespace core {

// Each character that code page 437 lacks, and each malformed UTF-8 byte, becomes '?'.
std::string Utf8ToCp437(std::string_view utf8);
// Every byte maps to one character.
std::string Cp437ToUtf8(std::string_view cp437);
// Valid UTF-8 stays as it is; any byte that does not form a valid sequence is read
// as a code page 437 character (old DOS text files read right).
std::string DecodeLegacyText(std::string_view bytes);

} // namespace core
