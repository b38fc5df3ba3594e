// schooltest-results: a class's results as CSV, for scripts (teaching/ResultsCommand.h).
#include <iostream>
#include <string>
#include <vector>

#include "app/Version.h"
#include "platform/TextFile.h"
#include "teaching/ResultsCommand.h"

// Answers --version before anything else; otherwise the exit status is whatever the command
// returns for the remaining arguments.
int main(int argc, char** argv) {
    if (app::PrintVersionIfAsked(argc, argv, "schooltest-results"))
        return 0;
    // Descriptor 1 is standard output, where std::cout writes.
    return teaching::RunResultsCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                       std::cerr, platform::IsTerminal(1));
}
