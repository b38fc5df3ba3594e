// What ties the results page to the class journal: every read of the share is recorded, on the
// reading thread, in the journal the setting names (read again before each record, so a journal
// chosen on the journal page is used from the next read on).
#pragma once

#include "teacher/ResultsPage.h"

namespace teacher {

// A recorder for ResultsPage::SetRecorder, through one teaching::JournalKeeper: a journal that
// fails is opened again (a server restarted between reads), and one that cannot be opened is
// tried again at the next read (a server that was away, a disk that was full).
ResultsRecorder MakeJournalRecorder();

}  // namespace teacher
