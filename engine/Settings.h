// Where the engine puts result files.
#pragma once

#include <string>

namespace engine {

// Where result files go: <networkRoot>/<resultsHost>/сеть/<class>/<name>.txt. Fixed at build
// time for the program; tests point them at a temporary folder.
struct Settings {
    std::string networkRoot;
    std::string resultsHost;
};

}  // namespace engine
