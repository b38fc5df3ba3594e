// Task files far beyond what a teacher writes, checked: one line of 100 MB, a million questions.
// The check ends with its findings, and the memory it takes stays a small multiple of the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "engine/QuestionStore.h"
#include "platform/Errors.h"
#include "teaching/Check.h"
#include "tests/support/Memory.h"
#include "tests/support/TempDir.h"

namespace {

constexpr double kMiB = 1 << 20;

// The check of `path`, and the memory it took beyond what the process held before, at its peak.
teaching::CheckReport Checked(const std::string& path, std::size_t& growth) {
    const testsupport::PeakGrowth peak;
    teaching::CheckReport report = teaching::CheckTaskFile(path);
    growth = peak.Bytes();
    return report;
}

// The bytes this process has read so far (the kernel's count of read calls).
std::size_t BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string field;
    std::size_t value = 0;
    while (io >> field >> value) {
        if (field == "rchar:")
            return value;
    }
    return 0;
}

// A file over 2 GiB is refused as the pupil's program refuses it, by its size: nothing of it is
// read first.
TEST(HugeTaskCheck, AFileOver2GibIsRefusedUnread) {
    testsupport::TempDir dir;
    const std::string path = dir / "huge.txt";
    testsupport::WriteFile(path, "Q\r\nA\r\nB\r\nC\r\nD\r\n\r\n");
    std::filesystem::resize_file(path, engine::kMaxTaskFileSize + 1);  // sparse: no disk taken
    const std::size_t before = BytesRead();
    try {
        teaching::CheckTaskFile(path);
        FAIL() << "a file over 2 GiB was checked";
    } catch (const platform::EInOutError& error) {
        EXPECT_EQ(error.Code(), 8);
    }
    EXPECT_LT(BytesRead() - before, std::size_t{1} << 20);
}

TEST(HugeTaskCheck, OneLineOf100Megabytes) {
    constexpr std::size_t kSize = 100u << 20;
    testsupport::TempDir dir;
    // Cyrillic "я" (code page 1251) and no line break at all.
    testsupport::WriteFile(dir / "line.txt", std::string(kSize, '\xFF'));
    std::size_t growth = 0;
    const teaching::CheckReport report = Checked(dir / "line.txt", growth);
    std::cout << "[   NOTE   ] one line: file " << kSize / kMiB << " MiB; memory at its peak "
              << growth / kMiB << " MiB\n";
    EXPECT_EQ(report.questionCount, 1);
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_EQ(report.findings[0].line, 1);
    EXPECT_EQ(report.findings[0].question, 1);
    // The loader's copy of the file, and little else.
    EXPECT_LE(growth, kSize + (16u << 20) + testsupport::SanitizerSlack(kSize));
}

TEST(HugeTaskCheck, AMillionQuestions) {
    constexpr std::int32_t kQuestions = 1'000'000;
    testsupport::TempDir dir;
    std::string bytes;
    const std::string question = "Q\r\nA\r\nB\r\nC\r\nD\r\n\r\n";
    bytes.reserve(question.size() * kQuestions + 8);
    for (std::int32_t q = 0; q < kQuestions; ++q)
        bytes += question;
    bytes += "Q\r\nA";  // the last question cut short
    testsupport::WriteFile(dir / "million.txt", bytes);
    std::size_t growth = 0;
    const teaching::CheckReport report = Checked(dir / "million.txt", growth);
    std::cout << "[   NOTE   ] a million questions: file " << bytes.size() / kMiB
              << " MiB; memory at its peak " << growth / kMiB << " MiB\n";
    EXPECT_EQ(report.questionCount, kQuestions + 1);
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_EQ(report.findings[0].line, 6 * std::int64_t{kQuestions} + 1);
    // The loader's store (the file and six slices a question, its shuffle and correct positions)
    // and one line number a question of the check's own.
    EXPECT_LE(growth,
              bytes.size() + std::size_t{200} * kQuestions + (16u << 20) +
                  testsupport::SanitizerSlack(bytes.size() + std::size_t{200} * kQuestions));
}

}  // namespace
