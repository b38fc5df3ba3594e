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

// The bytes as UTF-8, each byte of a malformed sequence replaced by U+FFFD (as a window shows
// them).
std::string MendUtf8(std::string_view bytes);

// A text for a terminal: the bytes of control characters (C0, DEL, C1) and of what is not UTF-8
// written as \x1b, \xc2\x9b, \xff, the backslash as \\; everything else as it is. Nothing a file
// name holds can then move the cursor, retitle the window or forge a line.
std::string TerminalText(std::string_view text);

}  // namespace platform
