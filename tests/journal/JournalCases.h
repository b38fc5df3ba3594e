// The cases every journal must pass, SQLite and PostgreSQL alike. Each test program gives the
// journal of its database through a JournalPlace; JournalCases.cpp holds the table of cases.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "teaching/Journal.h"

namespace journaltest {

// A fresh, empty journal of one database, opened as often as a case needs.
class JournalPlace {
  public:
    virtual ~JournalPlace() = default;
    virtual std::unique_ptr<teaching::Journal> Open() = 0;
    // Runs statements on the database behind the journal's back, as another program could.
    virtual void RunRaw(const std::string& statements) = 0;
};

// Set by each test program's main or fixture: makes a fresh place for every case.
std::unique_ptr<JournalPlace> MakePlace();

// A pupil's result as the reader gives it: `file` is "NAME.txt", `wrong` the wrong questions.
teaching::PupilResult Pupil(const std::string& file, int mark, std::vector<std::string> wrong,
                            std::int64_t saved, std::string owner = "pupil");
// A class read from the folder `name`.
teaching::ClassResults Class(const std::string& name, std::vector<teaching::PupilResult> pupils);

}  // namespace journaltest
