// Code page 1251 (Windows Cyrillic) and UTF-8, the two encodings a task file may use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Each byte to its character; 0x98, which code page 1251 leaves unassigned, becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view bytes);
// The same into `out`, whose memory is used again.
void Cp1251ToUtf8(std::string_view bytes, std::string& out);

// The code page 1251 bytes of a UTF-8 text, or nothing when a character has no form there.
std::optional<std::string> Utf8ToCp1251(std::string_view utf8);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// True when no byte is above 127.
bool IsAscii(std::string_view bytes);

}  // namespace platform
