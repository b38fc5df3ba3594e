// Task files far beyond what a teacher writes, checked: one line of 100 MB, a million questions.
// The check ends with its findings, and the memory it takes stays a small multiple of the file.
#include <gtest/gtest.h>

#include <iostream>

#include "teaching/Check.h"
#include "tests/robust/RobustSupport.h"
#include "tests/support/TempDir.h"

namespace {

constexpr double kMiB = 1 << 20;

// What AddressSanitizer adds of its own: shadow memory of an eighth, and its quarantine of freed
// blocks (256 MiB at most).
std::size_t SanitizerSlack(std::size_t size) {
    return robust::kAddressSanitizer ? size / 8 + (256u << 20) : 0;
}

// The check of `path`, and the memory it took beyond what the process held before, at its peak.
teaching::CheckReport Checked(const std::string& path, std::size_t& growth) {
    const bool reset = robust::ResetPeakMemory();
    const std::size_t before = reset ? robust::CurrentMemory() : robust::PeakMemory();
    teaching::CheckReport report = teaching::CheckTaskFile(path);
    const std::size_t peak = robust::PeakMemory();
    growth = peak > before ? peak - before : 0;
    return report;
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
    EXPECT_LE(growth, kSize + (16u << 20) + SanitizerSlack(kSize));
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
    EXPECT_LE(growth, bytes.size() + std::size_t{200} * kQuestions + (16u << 20) +
                          SanitizerSlack(bytes.size() + std::size_t{200} * kQuestions));
}

}  // namespace
