/*
 * Builds the function that records a results snapshot in the journal and leaves the outcome, or
 * the error text, in that snapshot.
 */
#include "teacher/JournalRecorder.h"

#include <memory>

#include "platform/Clock.h"
#include "teaching/Journal.h"

namespace teacher {

namespace {

struct Recorder {
    teaching::JournalKeeper keeper;

    void Record(ResultsSnapshot& snapshot) {
        // Without a report, or with one that failed, nothing is recorded.
        if (!snapshot.report || !snapshot.report->results.error.empty())
            return;
        try {
            snapshot.journalAdded = keeper.Record(
                teaching::ReadJournalSetting(), snapshot.report->results,
                snapshot.task ? &*snapshot.task : nullptr, platform::SecondsSince1970());
        } catch (const teaching::JournalError& error) {
            snapshot.journalError = error.what();
        }
    }
};

}  // namespace

ResultsRecorder MakeJournalRecorder() {
    auto recorder = std::make_shared<Recorder>();
    // Copies of the returned function share one keeper.
    return [recorder](ResultsSnapshot& snapshot) { recorder->Record(snapshot); };
}

}  // namespace teacher
