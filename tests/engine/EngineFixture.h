// An engine on a temporary results share with a recording view.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "tests/support/RecordingView.h"
#include "tests/support/TaskFile.h"
#include "tests/support/TempDir.h"

namespace testsupport {

// Every draw 0: the shown answers are the file answers 2, 3, 4, 1, so the correct one is on
// button 4.
inline engine::DrawFunction AllZero() {
    return [](std::int32_t) { return 0; };
}

class EngineTest : public ::testing::Test {
  protected:
    explicit EngineTest(engine::DrawFunction draw = AllZero()) { MakeEngine(std::move(draw)); }

    void MakeEngine(engine::DrawFunction draw, platform::WriteFunction write = nullptr) {
        engine::Dependencies deps;
        deps.draw = std::move(draw);
        deps.clock = [] { return platform::TimeOfDay{10, 20, 30, 400}; };
        deps.write = write;
        engine_ = std::make_unique<engine::Engine>(view, engine::Settings{dir / "net", "teacher"},
                                                   std::move(deps));
    }

    // Lays out <dir>/net/teacher/сеть/<class> folders.
    std::string MakeClassFolder(const std::string& klass) {
        const std::string folder = dir / ("net/teacher/сеть/" + klass);
        std::filesystem::create_directories(folder);
        return folder;
    }

    std::string WriteTask(const std::string& name, const std::string& bytes) {
        const std::string path = dir / name;
        WriteFile(path, bytes);
        return path;
    }

    // Writes the task, points the engine at it and starts the test.
    void Start(const std::string& bytes, const std::string& name = "task.txt") {
        engine().SetTaskFilePath(WriteTask(name, bytes));
        engine().StartTest();
    }

    engine::Engine& engine() { return *engine_; }

    TempDir dir;
    RecordingView view;

  private:
    std::unique_ptr<engine::Engine> engine_;
};

}  // namespace testsupport
