#include "teacher/JournalRecorder.h"

#include <memory>
#include <string>

#include "platform/Clock.h"
#include "teaching/Journal.h"

namespace teacher {

namespace {

struct Recorder {
    std::string setting;
    std::unique_ptr<teaching::Journal> journal;

    void Record(ResultsSnapshot& snapshot) {
        if (!snapshot.report || !snapshot.report->results.error.empty())
            return;
        try {
            const std::string wanted = teaching::ReadJournalSetting();
            if (!journal || wanted != setting) {
                journal.reset();
                journal = teaching::OpenJournal(wanted);
                setting = wanted;
            }
            snapshot.journalAdded = teaching::RecordClass(*journal, snapshot.report->results,
                                                          snapshot.task ? &*snapshot.task : nullptr,
                                                          platform::SecondsSince1970());
        } catch (const teaching::JournalError& error) {
            journal.reset();
            snapshot.journalError = error.what();
        }
    }
};

}  // namespace

ResultsRecorder MakeJournalRecorder() {
    auto recorder = std::make_shared<Recorder>();
    return [recorder](ResultsSnapshot& snapshot) { recorder->Record(snapshot); };
}

}  // namespace teacher
