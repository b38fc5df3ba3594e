// Code page 1251 (Windows Cyrillic) and UTF-8, the two encodings a task file may use.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class TextEncoding { Cp1251, Utf8 };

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

// Which of the two encodings a text without a byte order mark is in: UTF-8 when its bytes are
// well-formed UTF-8 and not all ASCII, code page 1251 otherwise (a code page 1251 text with a
// letter of its own is as good as never well-formed UTF-8).
TextEncoding GuessEncoding(std::string_view bytes);

// A text of `encoding` as UTF-8, as a window shows it: code page 1251 decoded, UTF-8 mended.
std::string ToUtf8(std::string_view bytes, TextEncoding encoding);

// A text that may be in either encoding, such as a file name a pupil's computer wrote, as UTF-8:
// as it is when it is well-formed UTF-8, decoded from code page 1251 otherwise.
std::string EitherToUtf8(std::string_view bytes);

// How many bytes the UTF-8 character that starts with `lead` has: 1 for ASCII and for a byte
// that starts none, else 2, 3 or 4 by the lead byte alone.
constexpr std::size_t Utf8Length(unsigned char lead) {
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The first character of a UTF-8 text that code page 1251 has no form for, as its bytes; empty
// when there is none.
std::string FirstWithoutCp1251(std::string_view utf8);

// A text for a terminal: the bytes of control characters (C0, DEL, C1) and of what is not UTF-8
// written as \x1b, \xc2\x9b, \xff, the backslash as \\; everything else as it is. Nothing a file
// name holds can then move the cursor, retitle the window or forge a line.
std::string TerminalText(std::string_view text);

}  // namespace platform
