// The journal's side of `schooltest-results`: `--record` writes what the share holds into the
// journal (for a timer on the teacher's computer), `--items` prints the item analysis of a task.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace teaching {

// The lines of `schooltest-results --help` for these two.
extern const char kJournalCommandHelp[];

// True when the arguments ask for --record or --items.
bool IsJournalCommand(const std::vector<std::string>& args);

// Runs `--record SHARE [CLASS…] [--task FILE] [--journal SETTING]`: exit status 0 when every
// class was recorded, 2 for a wrong command line, a share that cannot be read or a journal that
// cannot be written. Or `--items TASK CLASS_FOLDER…`: the analysis as CSV on `out`; 0 when every
// file was counted, 1 when some were not (not results, or not from this task: their number goes
// to `err`), 2 for a wrong command line or a task or folder that cannot be read.
int RunJournalCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      bool outIsTerminal = false);

}  // namespace teaching
