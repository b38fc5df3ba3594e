// --version of the teacher's commands: the command's name and the version of the packages it
// comes in (SCHOOLTEST_VERSION, from the target schooltest_version).
#pragma once

#include <cstdio>
#include <cstring>

namespace app {

// Prints "NAME VERSION" and returns true when an argument is --version.
inline bool PrintVersionIfAsked(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", name, SCHOOLTEST_VERSION);
            return true;
        }
    }
    return false;
}

}  // namespace app
