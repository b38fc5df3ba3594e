/*
 * Makes the path and the bytes of a pupil's result file, without touching the disk. ResultFilePath
 * joins its pieces without looking at them; CheckResultNames is the separate step that judges
 * them, and it reports by throwing.
 */
#include "engine/ResultReport.h"

#include <algorithm>

#include "platform/CodePage.h"
#include "platform/Errors.h"

namespace engine {

namespace {

constexpr char kShare[] = "сеть";
constexpr std::size_t kMaxPathCharacters = 259;

std::size_t CharacterCount(const std::string& utf8) {
    std::size_t count = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped: "сеть" is 8 bytes but
    // counts as 4.
    for (const char ch : utf8) {
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

bool HasSeparator(const std::string& text) {
    // The explicit length 4 keeps the NUL in the set; without it the string would end after ':'.
    return text.find_first_of(std::string("\\/:\0", 4)) != std::string::npos;
}

bool OnlyDotsAndSpaces(const std::string& text) {
    return text.find_first_not_of(". ") == std::string::npos;
}

}  // namespace

std::string ResultsShareFolder(const Settings& settings) {
    return settings.networkRoot + "/" + settings.resultsHost + "/" + kShare;
}

std::string ResultFilePath(const Settings& settings, const std::string& studentClass,
                           const std::string& studentName) {
    return ResultsShareFolder(settings) + "/" + studentClass + "/" + studentName + ".txt";
}

void CheckResultNames(const Settings& settings, const std::string& studentClass,
                      const std::string& studentName) {
    // Only the class is tested for dots and spaces: the name gets ".txt" after it, so it can't
    // become "." or "..".
    if (HasSeparator(studentName) || HasSeparator(studentClass) ||
        OnlyDotsAndSpaces(studentClass)) {
        throw platform::EInOutError(platform::code::kPathNotFound);
    }
    // "\\" HOST "\сеть\" CLASS "\" NAME ".txt"
    const std::size_t length = 2 + CharacterCount(settings.resultsHost) + 1 +
                               CharacterCount(kShare) + 1 + CharacterCount(studentClass) + 1 +
                               CharacterCount(studentName) + 4;
    // Host "SRV", class "7A" and name "Ivanov" give 2+3+1+4+1+2+1+6+4 = 24. Exactly 259 still
    // passes.
    if (length > kMaxPathCharacters)
        throw platform::EInOutError(platform::code::kFilenameTooLong);
}

std::string ResultReportBytes(const std::vector<std::string>& errorList, std::int32_t errorCount,
                              const std::string& resultLine, platform::TextEncoding encoding) {
    std::string bytes;
    // A negative count is caught before the cast, which would turn it into a huge number; min
    // keeps the index inside the list.
    const std::size_t lines =
        errorCount < 0 ? 0 : std::min(static_cast<std::size_t>(errorCount), errorList.size());
    for (std::size_t i = 0; i < lines; ++i) {
        bytes += errorList[i];
        bytes += "\r\n";
    }
    if (encoding == platform::TextEncoding::Cp1251) {
        // The result line is the program's own text, which code page 1251 always holds.
        bytes += platform::Utf8ToCp1251(resultLine).value_or(resultLine);
    } else {
        bytes += resultLine;
    }
    bytes += "\r\n";
    return bytes;
}

}  // namespace engine
