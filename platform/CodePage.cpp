#include "platform/CodePage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

// Characters of the bytes 0x80..0xFF of code page 1251; below 0x80 it is ASCII.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  //
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  //
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  //
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  //
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  //
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  //
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  //
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  //
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  //
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  //
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  //
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  //
};

// The reverse of kHighHalf, by direct lookup: the code page's characters lie in three blocks
// (Latin-1 signs, Cyrillic, general punctuation and letter-like signs). 0 for none.
struct ReverseTable {
    static constexpr char32_t kLatinFirst = 0x00A0;
    static constexpr char32_t kCyrillicFirst = 0x0400;
    static constexpr char32_t kPunctuationFirst = 0x2010;
    std::array<unsigned char, 0x20> latin{};
    std::array<unsigned char, 0x0A0> cyrillic{};
    std::array<unsigned char, 0x0120> punctuation{};

    constexpr ReverseTable() {
        for (std::size_t k = 0; k < kHighHalf.size(); ++k) {
            const char32_t c = kHighHalf[k];
            const auto b = static_cast<unsigned char>(0x80 + k);
            if (c >= kLatinFirst && c < kLatinFirst + latin.size())
                latin[c - kLatinFirst] = b;
            else if (c >= kCyrillicFirst && c < kCyrillicFirst + cyrillic.size())
                cyrillic[c - kCyrillicFirst] = b;
            else if (c >= kPunctuationFirst && c < kPunctuationFirst + punctuation.size())
                punctuation[c - kPunctuationFirst] = b;
        }
    }
};
constexpr ReverseTable kReverse;

// Every character of kHighHalf but U+FFFD lies in one of the blocks.
constexpr bool EveryCharacterReversed() {
    for (std::size_t k = 0; k < kHighHalf.size(); ++k) {
        const char32_t c = kHighHalf[k];
        const unsigned char b =
            c >= 0x2010   ? (c - 0x2010 < 0x120 ? kReverse.punctuation[c - 0x2010] : 0)
            : c >= 0x0400 ? (c - 0x0400 < 0xA0 ? kReverse.cyrillic[c - 0x0400] : 0)
            : c >= 0x00A0 ? (c - 0x00A0 < 0x20 ? kReverse.latin[c - 0x00A0] : 0)
                          : 0;
        if (c != 0xFFFD && b != 0x80 + k)
            return false;
    }
    return true;
}
static_assert(EveryCharacterReversed());

// The code page 1251 byte of a character at or above U+0080; 0 when it has none.
unsigned char ToCp1251(char32_t c) {
    if (c - ReverseTable::kCyrillicFirst < kReverse.cyrillic.size())
        return kReverse.cyrillic[c - ReverseTable::kCyrillicFirst];
    if (c - ReverseTable::kLatinFirst < kReverse.latin.size())
        return kReverse.latin[c - ReverseTable::kLatinFirst];
    if (c - ReverseTable::kPunctuationFirst < kReverse.punctuation.size())
        return kReverse.punctuation[c - ReverseTable::kPunctuationFirst];
    return 0;
}

// Length of the well-formed UTF-8 sequence at the start of `s` (0 when it is not one) and its
// character.
std::size_t DecodeUtf8(const unsigned char* s, std::size_t n, char32_t& c) {
    const unsigned char b0 = s[0];
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    auto cont = [&](std::size_t i) { return i < n && (s[i] & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (!cont(1))
            return 0;
        c = ((b0 & 0x1Fu) << 6) | (s[1] & 0x3Fu);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!cont(1) || !cont(2))
            return 0;
        c = ((b0 & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
        if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))
            return 0;
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        c = ((b0 & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) | (s[3] & 0x3Fu);
        if (c < 0x10000 || c > 0x10FFFF)
            return 0;
        return 4;
    }
    return 0;
}

// The UTF-8 form of each byte of code page 1251: one byte for ASCII, else two or three. Every
// form is written as three bytes (the unused ones are overwritten next), which spares a branch a
// byte in texts where letters and ASCII alternate.
struct Utf8Form {
    std::array<char, 3> bytes{};
    unsigned char length = 0;
};
constexpr std::array<Utf8Form, 256> MakeUtf8Forms() {
    std::array<Utf8Form, 256> forms{};
    for (std::size_t b = 0; b < forms.size(); ++b) {
        const char32_t c = b < 0x80 ? static_cast<char32_t>(b) : kHighHalf[b - 0x80];
        Utf8Form& form = forms[b];
        if (c < 0x80) {
            form.bytes = {static_cast<char>(c), 0, 0};
            form.length = 1;
        } else if (c < 0x800) {
            form.bytes = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)),
                          0};
            form.length = 2;
        } else {
            form.bytes = {static_cast<char>(0xE0 | (c >> 12)),
                          static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (c & 0x3F))};
            form.length = 3;
        }
    }
    return forms;
}
constexpr std::array<Utf8Form, 256> kUtf8Forms = MakeUtf8Forms();

// The same forms as four bytes in memory order, the form's length in the fourth: one load and
// one store a byte where one byte more may be written.
constexpr std::array<std::uint32_t, 256> MakeUtf8Words() {
    std::array<std::uint32_t, 256> words{};
    for (std::size_t b = 0; b < words.size(); ++b) {
        const Utf8Form& form = kUtf8Forms[b];
        const auto byte = [&](std::size_t k) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(form.bytes[k]));
        };
        words[b] = std::endian::native == std::endian::little
                       ? byte(0) | byte(1) << 8 | byte(2) << 16 | std::uint32_t{form.length} << 24
                       : byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | form.length;
    }
    return words;
}
constexpr std::array<std::uint32_t, 256> kUtf8Words = MakeUtf8Words();

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

std::uint64_t LoadWord(const unsigned char* s) {
    std::uint64_t word;
    std::memcpy(&word, s, 8);
    return word;
}

// True when one of the 8 or 16 bytes at `s` is above 0x7F.
bool HasHighByte(const unsigned char* s, std::size_t count) {
    std::uint64_t high = LoadWord(s);
    if (count == 16)
        high |= LoadWord(s + 8);
    return (high & kHighBits) != 0;
}

// Whether the eight bytes of `word` (the first in its lowest byte) are ASCII and well-formed
// two-byte characters, U+0080..U+07FF, which is all of most texts, Cyrillic ones among them.
// `pending` says the byte before them started a two-byte character and wants its second byte;
// on success it says whether the last of them does. Each byte's test sits in its top bit.
bool TwoByteCharacters(std::uint64_t word, bool& pending) {
    const std::uint64_t high = word & kHighBits;         // 1xxxxxxx
    const std::uint64_t bit6 = (word << 1) & kHighBits;  // x1xxxxxx
    const std::uint64_t bit5 = (word << 2) & kHighBits;  // xx1xxxxx
    const std::uint64_t second = high & ~bit6;           // 10xxxxxx
    const std::uint64_t lead = high & bit6 & ~bit5;      // 110xxxxx
    const std::uint64_t longer = high & bit6 & bit5;     // 111xxxxx
    // 0xC0 and 0xC1 would start an overlong form: a lead must have a bit among its bits 1..4.
    const std::uint64_t notOverlong =
        ((word & 0x1E1E1E1E1E1E1E1Eull) + 0x7E7E7E7E7E7E7E7Eull) & kHighBits;
    const std::uint64_t wanted = (lead << 8) | (pending ? 0x80u : 0u);
    if (longer != 0 || (lead & ~notOverlong) != 0 || second != wanted)
        return false;
    pending = (lead >> 56) != 0;
    return true;
}

#if defined(__SSE2__)
// The same for the sixteen bytes at `s`, with the tests of all sixteen at once: bit k of each
// mask is byte k's.
bool TwoByteCharacters16(const unsigned char* s, bool& pending) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const auto mask = [](__m128i bits) { return static_cast<unsigned>(_mm_movemask_epi8(bits)); };
    const unsigned high = mask(v);                     // 1xxxxxxx
    const unsigned bit6 = mask(_mm_slli_epi16(v, 1));  // x1xxxxxx
    const unsigned bit5 = mask(_mm_slli_epi16(v, 2));  // xx1xxxxx
    const unsigned second = high & ~bit6;              // 10xxxxxx
    const unsigned lead = high & bit6 & ~bit5;         // 110xxxxx
    const unsigned longer = high & bit6 & bit5;        // 111xxxxx
    // 0xC0 and 0xC1 would start an overlong form.
    const unsigned overlong =
        mask(_mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8('\xFE')), _mm_set1_epi8('\xC0')));
    const unsigned wanted = ((lead << 1) | (pending ? 1u : 0u)) & 0xFFFFu;
    if (longer != 0 || overlong != 0 || second != wanted)
        return false;
    pending = (lead >> 15) != 0;
    return true;
}
#endif

}  // namespace

std::string Cp1251ToUtf8(std::string_view bytes) {
    std::string out;
    Cp1251ToUtf8(bytes, out);
    return out;
}

void Cp1251ToUtf8(std::string_view bytes, std::string& out) {
    // Each byte is one to three bytes of UTF-8. Where `out` already has room for the most, the
    // text is written there and cut; else the bytes are counted first, so that the text is made
    // once in its exact size (a line of a hundred megabytes takes no three hundred), and two bytes
    // more for the last character's three written bytes.
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (out.capacity() >= n * 3) {
        out.resize(n * 3);
    } else {
        std::size_t size = 0;
        for (std::size_t i = 0; i < n; ++i)
            size += kUtf8Forms[s[i]].length;
        out.resize(size + 2);
    }
    char* to = out.data();
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII copied sixteen bytes at a time, then eight; a block with a byte above
        // 0x7F is decoded byte by byte.
        const std::size_t block = n - i >= 16 ? 16 : n - i >= 8 ? 8 : n - i;
        if (block >= 8 && !HasHighByte(s + i, block)) {
            std::memcpy(to, s + i, block);
            to += block;
            i += block;
            continue;
        }
        // Four bytes written for each but the text's last byte, which has only the room of three.
        const std::size_t end = i + block;
        const std::size_t wide = std::min(end, n - 1);
#pragma GCC unroll 4
        for (; i < wide; ++i) {
            const std::uint32_t word = kUtf8Words[s[i]];
            std::memcpy(to, &word, 4);
            to += std::endian::native == std::endian::little ? word >> 24 : word & 0xFF;
        }
        for (; i < end; ++i) {
            const Utf8Form& form = kUtf8Forms[s[i]];
            std::memcpy(to, form.bytes.data(), 3);
            to += form.length;
        }
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
}

std::optional<std::string> Utf8ToCp1251(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t c = 0;
        const std::size_t len = DecodeUtf8(s + i, utf8.size() - i, c);
        if (len == 0)
            return std::nullopt;
        i += len;
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        const unsigned char b = ToCp1251(c);
        if (b == 0)
            return std::nullopt;
        out += static_cast<char>(b);
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // ASCII and two-byte characters (Cyrillic among them), most of any text, are checked
        // sixteen bytes at a time where the processor has SSE2, then eight bytes at a time, runs
        // of ASCII sixteen at a time. A two-byte character cut by the end of a block is finished
        // in the next.
        bool pending = false;
#if defined(__SSE2__)
        while (i + 16 <= n && TwoByteCharacters16(s + i, pending))
            i += 16;
        // The last bytes, fewer than sixteen, as a block padded with noughts (ASCII): a character
        // cut short by the text's end fails there, and is looked at below.
        if (i < n && n - i < 16) {
            std::array<unsigned char, 16> last{};
            std::memcpy(last.data(), s + i, n - i);
            bool open = pending;
            if (TwoByteCharacters16(last.data(), open))
                return true;
        }
#endif
        if constexpr (std::endian::native == std::endian::little) {
            while (i + 8 <= n) {
                if (!pending && i + 16 <= n && !HasHighByte(s + i, 16)) {
                    i += 16;
                    continue;
                }
                if (!TwoByteCharacters(LoadWord(s + i), pending))
                    break;
                i += 8;
            }
        }
        if (pending)
            --i;  // its lead byte, checked again below with what follows it
        if (i >= n)
            break;
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        char32_t c = 0;
        const std::size_t len = DecodeUtf8(s + i, n - i, c);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

bool IsAscii(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    std::uint64_t high = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s + i, 8);
        high |= word;
    }
    for (; i < n; ++i)
        high |= s[i];
    return (high & 0x8080808080808080ull) == 0;
}

std::string MendUtf8(std::string_view bytes) {
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t c = 0;
        const std::size_t len = DecodeUtf8(s + i, bytes.size() - i, c);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes.data() + i, len);
            i += len;
        }
    }
    return out;
}

TextEncoding GuessEncoding(std::string_view bytes) {
    return IsValidUtf8(bytes) && !IsAscii(bytes) ? TextEncoding::Utf8 : TextEncoding::Cp1251;
}

std::string ToUtf8(std::string_view bytes, TextEncoding encoding) {
    return encoding == TextEncoding::Utf8 ? MendUtf8(bytes) : Cp1251ToUtf8(bytes);
}

std::string EitherToUtf8(std::string_view bytes) {
    return IsValidUtf8(bytes) ? std::string(bytes) : Cp1251ToUtf8(bytes);
}

std::string FirstWithoutCp1251(std::string_view utf8) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::string_view character =
            utf8.substr(i, Utf8Length(static_cast<unsigned char>(utf8[i])));
        if (!Utf8ToCp1251(character))
            return std::string(character);
        i += character.size();
    }
    return {};
}

std::string TerminalText(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::string out;
    out.reserve(text.size());
    auto escape = [&](unsigned char b) {
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 15];
    };
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c = 0;
        const std::size_t len = DecodeUtf8(s + i, text.size() - i, c);
        if (len == 0) {
            escape(s[i]);
            ++i;
            continue;
        }
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            escape(static_cast<unsigned char>(c));
        } else if (c >= 0x80 && c <= 0x9F) {
            escape(s[i]);  // C1 (CSI is U+009B), written by its two bytes
            escape(s[i + 1]);
        } else {
            out.append(text.data() + i, len);
        }
        i += len;
    }
    return out;
}

}  // namespace platform
