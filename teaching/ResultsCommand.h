// The command `schooltest-results`: a results share as CSV on standard output, for scripts.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace teaching {

class ResultsReader;
struct ClassResults;

// The classes `wanted` of the share (every class when none is named), read by `reader`; or, said
// on `err` (escaped), a class the share does not hold or a share that cannot be read.
std::optional<std::vector<ClassResults>> ReadWantedClasses(ResultsReader& reader,
                                                           const std::string& share,
                                                           const std::vector<std::string>& wanted,
                                                           std::ostream& err);

// Runs the command with its arguments (without the program's name). Exit status: 0 when every
// file was read as a result, 1 when one could not be (it is still a row of the CSV, and named on
// `err`), 2 for a wrong command line or a share or class that cannot be read. What goes to `err`
// has its control characters escaped (platform::TerminalText), and so have the CSV's texts when
// `outIsTerminal`; the CSV written to a file or a pipe keeps every byte.
int RunResultsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      bool outIsTerminal = false);

}  // namespace teaching
