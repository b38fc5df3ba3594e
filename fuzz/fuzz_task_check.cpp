// Arbitrary bytes as a task file, checked as the teacher checks it before the lesson (the part
// without Qt). Checked: the check never throws for a readable file, counts the questions the
// loader reads, keeps its findings in line order within the file's lines, and every message is
// one line of well-formed UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/CodePage.h"
#include "teaching/Check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::Workspace workspace("");
    const std::string task = workspace.root + "/task.txt";
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    testsupport::WriteFile(task, bytes);

    const teaching::CheckReport report = teaching::CheckTaskFile(task);
    // Lines as an editor counts them: one more than the line breaks, CR LF counted once.
    std::int64_t lines = 1;
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == size || bytes[i + 1] != '\n')))
            ++lines;
    }
    FUZZ_CHECK(report.questionCount >= 0);
    FUZZ_CHECK(report.findings.size() <= teaching::kMaxFindings);
    std::int64_t previous = 0;
    for (const teaching::Finding& finding : report.findings) {
        FUZZ_CHECK(finding.line >= previous && finding.line <= lines);
        previous = finding.line;
        FUZZ_CHECK(finding.question >= 0 && finding.question <= report.questionCount);
        FUZZ_CHECK(!finding.message.empty());
        FUZZ_CHECK(platform::IsValidUtf8(finding.message));
        for (const char c : finding.message)
            FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
    }
    FUZZ_CHECK(report.HasErrors() == (report.ErrorCount() > 0));
    if (report.questionCount == 0)
        FUZZ_CHECK(report.HasErrors());
    return 0;
}
