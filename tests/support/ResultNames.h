// What the engine's check of a pupil's name and class must answer, written down once for the
// tests and the fuzz target that hold the engine to it.
#pragma once

#include <cstddef>
#include <string>

namespace testsupport {

// The characters of a UTF-8 text (bytes that do not continue a sequence).
inline std::size_t Utf8Characters(const std::string& text) {
    std::size_t count = 0;
    for (const char ch : text)
        count += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    return count;
}

// 0 when the check accepts the pair, else the code of its refusal: 3 for a separator or a NUL in
// either, or a class of nothing but full stops and spaces; 206 for a result path
// \\teacher\сеть\CLASS\NAME.txt longer than Windows takes (259 characters).
inline int ExpectedNameCheck(const std::string& klass, const std::string& name) {
    const std::string separators("\\/:\0", 4);
    if (klass.find_first_of(separators) != std::string::npos ||
        name.find_first_of(separators) != std::string::npos ||
        klass.find_first_not_of(". ") == std::string::npos) {
        return 3;
    }
    return 20 + Utf8Characters(klass) + Utf8Characters(name) > 259 ? 206 : 0;
}

}  // namespace testsupport
