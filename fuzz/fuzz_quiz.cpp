// Arbitrary bytes read as each quiz format (the first byte chooses it). Checked: reading never
// throws; every question taken into the task is what the task file holds (one line of UTF-8 a
// field, no byte 26); what the task holds, written in the same format without a word of warning,
// reads back as the same questions.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/CodePage.h"
#include "teaching/Quiz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static constexpr teaching::QuizFormat kFormats[] = {
        teaching::QuizFormat::Aiken, teaching::QuizFormat::Gift, teaching::QuizFormat::MoodleXml,
        teaching::QuizFormat::Csv};
    const teaching::QuizFormat format = kFormats[data[0] % 4];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const teaching::TaskImport import =
        teaching::ToTask(teaching::ReadQuiz(format, bytes), std::nullopt, nullptr);
    for (const teaching::TaskQuestion& question : import.questions) {
        for (const std::string& field : question.fields) {
            FUZZ_CHECK(platform::IsValidUtf8(field));
            FUZZ_CHECK(field.find_first_of("\r\n\x1A") == std::string::npos);
        }
    }
    teaching::QuizWritten written;
    switch (format) {
        case teaching::QuizFormat::Aiken:
            written = teaching::WriteAiken(import.questions);
            break;
        case teaching::QuizFormat::Gift:
            written = teaching::WriteGift(import.questions);
            break;
        case teaching::QuizFormat::MoodleXml:
            written = teaching::WriteMoodleXml(import.questions, nullptr);
            break;
        default:
            written = teaching::WriteQuizCsv(import.questions);
            break;
    }
    if (written.findings.empty()) {
        const teaching::TaskImport back =
            teaching::ToTask(teaching::ReadQuiz(format, written.bytes), std::nullopt, nullptr);
        FUZZ_CHECK(back.questions == import.questions);
    }
    return 0;
}
