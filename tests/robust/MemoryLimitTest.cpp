// A task that the memory cannot hold, in a child process whose address space is limited (as
// `prlimit --as` limits a program): the load ends with "I/O error 8" (the Windows code for "not
// enough memory") and an empty store, and the engine goes on to load the next task. Once where
// the task's bytes do not fit, once where they fit and the index of its questions does not.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Engine.h"
#include "platform/Errors.h"
#include "tests/robust/ChildProcess.h"
#include "tests/support/Memory.h"
#include "tests/support/NullView.h"
#include "tests/support/TempDir.h"

namespace {

// The address space this process has mapped, in bytes.
std::size_t MappedBytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmSize:") {
            std::size_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

// In a child: limits the address space to what it has mapped and `room` more, loads `task`,
// then `small`; tells what came of each.
std::string LoadUnderLimit(const std::string& task, const std::string& small, std::size_t room) {
    return robust::RunInChild(
        [&] {
            const rlimit limit{MappedBytes() + room, MappedBytes() + room};
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                return std::string("no limit");
            testsupport::NullView view;
            engine::Engine engine(view, engine::Settings{"/nonexistent", "teacher"});
            std::string report;
            try {
                engine.LoadTask(task);
                report = "loaded";
            } catch (const platform::EInOutError& e) {
                report = "EInOutError " + std::to_string(e.Code()) + " \"" + e.what() + "\"";
            }
            report += ", " + std::to_string(engine.Store().QuestionCount()) + " questions; then ";
            engine.LoadTask(small);
            return report + std::to_string(engine.Store().QuestionCount()) + " questions";
        },
        robust::ChildOptions{false, {}});
}

}  // namespace

TEST(MemoryLimitTest, ATaskTheMemoryCannotHoldIsIOErrorEightAndLeavesNothing) {
    if (testsupport::kAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer's allocator ends the process on a failed allocation";
    testsupport::TempDir dir;
    const std::string small = dir / "small.txt";
    testsupport::WriteFile(small, "q1\r\na\r\nb\r\nc\r\nd\r\n\r\nq2\r\na\r\nb\r\nc\r\nd\r\n\r\n");
    // 256 MiB of zero bytes, one line; sparse, so that the test writes nothing.
    const std::string bytes = dir / "bytes.txt";
    testsupport::WriteFile(bytes, "");
    std::filesystem::resize_file(bytes, 256u << 20);
    // 40 MiB of CRs: 7 million questions, whose index needs about 35 MiB beside the bytes.
    const std::string index = dir / "index.txt";
    testsupport::WriteFile(index, std::string(40u << 20, '\r'));

    const std::string refused = "EInOutError 8 \"I/O error 8\", 0 questions; then 2 questions";
    EXPECT_EQ(LoadUnderLimit(bytes, small, 64u << 20), refused) << "the bytes do not fit";
    EXPECT_EQ(LoadUnderLimit(index, small, 64u << 20), refused) << "the index does not fit";
    // The same tasks with room enough load.
    EXPECT_EQ(LoadUnderLimit(index, small, 256u << 20),
              "loaded, 6990507 questions; then 2 questions");
}
