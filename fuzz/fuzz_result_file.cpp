// Arbitrary bytes as a pupil's result file, through the teacher's reader: the parse, the match
// against a small task, and the CSV row. Checked: a result has a mark of 2..5 and no more
// questions than the file has line breaks; everything decoded is valid UTF-8; the CSV is one
// header row and one row, each ended by CR LF outside quotes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/CodePage.h"
#include "teaching/Results.h"
#include "teaching/ResultsCsv.h"

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

// Records outside quotes: every CR LF that is not inside a quoted field.
int Records(std::string_view csv) {
    int records = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < csv.size(); ++i) {
        if (csv[i] == '"')
            quoted = !quoted;
        else if (!quoted && csv[i] == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n')
            ++records;
    }
    Check(!quoted);
    return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    teaching::PupilResult pupil;
    pupil.fileName = "Ученик.txt";
    pupil.pupil = "Ученик";
    pupil.SetParsed(teaching::ParseResult(bytes));
    const teaching::ParsedResult& parsed = *pupil.parsed;

    if (parsed.problem == teaching::Problem::None) {
        Check(parsed.mark >= 2 && parsed.mark <= 5);
        std::size_t breaks = 0;
        for (const char ch : bytes)
            breaks += ch == '\r';
        Check(parsed.wrongQuestions.size() <= breaks);
    } else {
        Check(pupil.WrongCount() == 0 && pupil.Mark() == 0);
    }
    Check(platform::IsValidUtf8(parsed.lastLine));
    for (const std::string_view line : parsed.wrongQuestions)
        Check(platform::IsValidUtf8(line));

    teaching::ClassReport report;
    report.results.name = "7кл";
    report.results.pupils.push_back(pupil);
    const teaching::TaskQuestions task{"task.txt", {"Вопрос", "", "Вопрос"}};
    report.match = teaching::MatchTask(task, report.results);
    int counted = 0;
    for (const auto& q : report.match->questions)
        counted += q.wrongCount;
    Check(counted <= pupil.WrongCount());
    Check(report.match->counted == (pupil.IsResult() && report.match->Belongs(0) ? 1 : 0));

    const std::string csv = teaching::ResultsCsv({report});
    Check(platform::IsValidUtf8(csv));
    Check(Records(csv) == 2);
    return 0;
}
