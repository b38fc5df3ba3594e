// The class journal: every result the teacher's program has seen, kept lesson after lesson. A
// result file is named after its pupil, so the next test overwrites the last one; the journal
// keeps each version: class, pupil, the file's owner account, mark, wrong questions, when it was
// saved, when it was first seen, and the task it belongs to, with that task's name and questions
// as they were (a later edit of the task does not change what was recorded).
//
// One interface, two databases behind it: SQLite in a file of the teacher's data folder (the
// default), or PostgreSQL for a school or district that keeps one journal on a server. Both
// speak the same SQL through a small connection (JournalSql.h), with every value a bound
// parameter. The schema carries its version and is brought up to date when the journal is
// opened, in one transaction (the steps are kJournalSchemaVersion of them, in JournalDb.cpp).
// Each Record call is one transaction: a killed
// program or a full disk loses nothing recorded before, and records nothing of that call.
//
// Recording is idempotent: an entry is known by its class, file name, the file's modification
// time and a digest of what it says; the same file seen again is the same entry, a file
// overwritten by a new save is a new one, and the old one stays.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "teaching/Results.h"

namespace teaching {

// Every failure of the journal: the database cannot be opened or written, its schema is newer
// than this program's. what() is the text for the teacher, in Russian.
class JournalError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The schema this program writes; a journal at a higher version is refused, never changed.
inline constexpr int kJournalSchemaVersion = 2;

// A task as it was when a result was recorded against it.
struct JournalTask {
    std::string name;                    // the task file's name (UTF-8)
    std::vector<std::string> questions;  // question q is questions[q − 1], UTF-8
    bool operator==(const JournalTask&) const = default;
};

// One result as it goes into the journal. Every text is UTF-8 without a NUL (RecordsOf makes them
// so from whatever a class folder held).
struct JournalRecord {
    std::string className;  // the class folder's name for the screen
    std::string fileName;   // the result file's name for the screen
    std::string pupil;
    std::string owner;
    int mark = 0;
    std::vector<std::string> wrongQuestions;
    std::int64_t savedSeconds = 0;
    std::int32_t savedNanoseconds = 0;
    std::shared_ptr<const JournalTask> task;  // none: the task is not known
};

// One entry of the journal.
struct JournalEntry : JournalRecord {
    std::int64_t id = 0;
    std::int64_t firstSeenSeconds = 0;
};

class Journal {
  public:
    virtual ~Journal() = default;

    // The schema version the journal is at (kJournalSchemaVersion once opened).
    virtual int SchemaVersion() = 0;
    // Records `records` in one transaction, all or none; an entry already in the journal is left
    // as it is. `nowSeconds` is the first-seen time of the new ones. Returns how many are new.
    virtual int Record(const std::vector<JournalRecord>& records, std::int64_t nowSeconds) = 0;
    // The classes with entries, in natural order.
    virtual std::vector<std::string> Classes() = 0;
    // A class's entries, oldest save first.
    virtual std::vector<JournalEntry> Entries(const std::string& className) = 0;
    // The task of the class's latest entry with a task, if any.
    virtual std::optional<JournalTask> LastTask(const std::string& className) = 0;
    // Where the journal is, for the screen (the file, or the server and database); never a
    // password.
    virtual std::string Where() = 0;
};

// The SQLite journal in the file `path`, made with its folders when missing.
std::unique_ptr<Journal> OpenSqliteJournal(const std::string& path);
// The PostgreSQL journal at `conninfo` (libpq's "key=value" words or a postgresql:// address). A
// password in it is refused: it belongs in ~/.pgpass or a service file, where libpq reads it.
std::unique_ptr<Journal> OpenPostgresJournal(const std::string& conninfo);

// The connection setting: empty for the default file, "sqlite:PATH" for another file,
// "postgresql:CONNINFO" for a server.
std::unique_ptr<Journal> OpenJournal(std::string_view setting);
// $XDG_DATA_HOME/schooltest/journal.sqlite, else ~/.local/share/schooltest/journal.sqlite.
std::string DefaultJournalPath();
// Where the setting is kept for the teacher's program and schooltest-results alike:
// $XDG_CONFIG_HOME/schooltest/journal.conf, else ~/.config/schooltest/journal.conf.
std::string JournalSettingPath();
// The setting saved there (its first line), empty when there is none.
std::string ReadJournalSetting();
// Saves the setting there; a setting that holds a password is refused with JournalError.
void WriteJournalSetting(std::string_view setting);
// Throws JournalError when the setting names a PostgreSQL password.
void CheckJournalSetting(std::string_view setting);

// A text from a class folder as the journal keeps it: valid UTF-8 (else read as code page 1251),
// every NUL replaced by U+FFFD.
std::string JournalText(std::string_view text);

// The results of a class, ready for the journal: every file that is a result, with `task` where
// `match` says the result belongs to it.
std::vector<JournalRecord> RecordsOf(const ClassResults& results, const TaskMatch* match,
                                     const std::shared_ptr<const JournalTask>& task);

// The task as the journal keeps it: its file's name and its questions.
std::shared_ptr<const JournalTask> JournalTaskOf(const TaskQuestions& task);

// Records a class: against `task` when given, else against the task last recorded for this
// class (so a timer records the rest of a lesson against the task the teacher chose). Returns
// how many entries are new.
int RecordClass(Journal& journal, const ClassResults& results, const TaskQuestions* task,
                std::int64_t nowSeconds);

// The journal a program records every read of the share in: opened at the first record, opened
// afresh when the setting changes. A journal that was open and fails (a server restarted
// between two reads, a connection dropped) is opened again and the class recorded once more at
// once; recording is idempotent, so nothing is counted twice. A failure of the fresh journal
// is thrown, and the next record opens it again.
class JournalKeeper {
  public:
    // RecordClass in the journal `setting` names; returns how many entries are new. Throws
    // JournalError.
    int Record(std::string_view setting, const ClassResults& results, const TaskQuestions* task,
               std::int64_t nowSeconds);

  private:
    std::string setting_;
    std::unique_ptr<Journal> journal_;
};

}  // namespace teaching
