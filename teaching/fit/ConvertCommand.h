// The command `schooltest-convert`: a task file to and from the quiz formats, variants from a
// bank, a paper copy. Formats come from the files' extensions (or -f / -t), "-" is standard input
// or output. Findings go to `err` as the check writes them, "FILE:LINE: ошибка: …".
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace teaching::fit {

// Runs the command with its arguments (without the program's name). Exit status: 0 when all went
// over, 1 when a question could not be converted (it is named on `err` and left out), 2 for a
// wrong command line or a file that cannot be read or written. Needs a QGuiApplication for the
// paper copy and for pictures that are not bitmaps.
int RunConvertCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                      std::ostream& err, const std::string& version);

}  // namespace teaching::fit
