// Engine dependencies that make a run repeatable: every draw 0, so that the correct answer stands
// on answer button 4, and a clock that always says 9:00.
#pragma once

#include <cstdint>

#include "engine/Engine.h"

namespace testsupport {

inline engine::Dependencies FixedDependencies() {
    engine::Dependencies deps;
    deps.draw = [](std::int32_t) { return 0; };
    deps.clock = [] { return platform::TimeOfDay{9, 0, 0, 0}; };
    return deps;
}

}  // namespace testsupport
