// Arbitrary bytes through the two encodings, each checked against a plain byte-at-a-time form of
// its rules: UTF-8's validity (a character at a time, by its lead byte), code page 1251 decoded
// byte by byte and into reused room, and a mended text valid and unchanged where it was valid.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/CodePage.h"

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

// Well-formed UTF-8, one character at a time: no overlong forms, no surrogates, nothing above
// U+10FFFF.
bool PlainValid(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0)
                low = 0xA0;
            if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0)
                low = 0x90;
            if (b == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (i + length > n || s[i + 1] < low || s[i + 1] > high)
            return false;
        for (std::size_t k = 2; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool valid = platform::IsValidUtf8(bytes);
    Check(valid == PlainValid(bytes));

    const std::string mended = platform::MendUtf8(bytes);
    Check(platform::IsValidUtf8(mended));
    Check(!valid || mended == bytes);

    std::string byByte;
    for (const char ch : bytes)
        byByte += platform::Cp1251ToUtf8(std::string_view(&ch, 1));
    const std::string decoded = platform::Cp1251ToUtf8(bytes);
    Check(decoded == byByte);
    Check(platform::IsValidUtf8(decoded));
    std::string room;
    room.reserve(size * 3);
    room = "left from before";
    platform::Cp1251ToUtf8(bytes, room);
    Check(room == decoded);
    // Every character decoded goes back to its byte, but 0x98, which has none.
    if (bytes.find('\x98') == std::string_view::npos) {
        const auto back = platform::Utf8ToCp1251(decoded);
        Check(back && *back == bytes);
    }
    return 0;
}
