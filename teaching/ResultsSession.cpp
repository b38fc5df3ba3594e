/*
 * Keeps a view of one class's results up to date while the share is read elsewhere. Refresh gives
 * the view a closure that runs ReadShare, and the snapshot it makes comes back through ReadDone,
 * which compares it with the one shown and calls Show if something visible changed. At most one
 * read runs at a time; requests made meanwhile set `again_` and end in one further read. The
 * places where rows differ gather in `differing_`, so that ShowRows and MakeFigures redo just
 * those, in that order, since MakeFigures empties the list. The remaining methods answer from the
 * snapshot, rows and figures last stored.
 */
#include "teaching/ResultsSession.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iterator>
#include <unordered_map>

#include "platform/Errors.h"
#include "platform/Folders.h"
#include "teaching/ErrorText.h"
#include "teaching/PictureNames.h"

namespace teaching {

// What a read shares with the session: the reader that remembers what it read, the last task
// read with its stamp, and the progress of the running read.
struct ResultsSession::Shared {
    // The reader, the task and its stamp have no lock: they rely on Refresh starting no second
    // read while one runs.
    ResultsReader reader;
    // Set and reset together with the stamp, so a remembered task has the stamp it was read under.
    std::optional<TaskQuestions> task;
    std::optional<FileStamp> taskStamp;
    // These three are atomic because the session uses them while a read is running: it polls the
    // counts and sets the flag.
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> total{0};
    std::atomic<bool> stop{false};
};

namespace {

// One read of the share. Never throws: every failure is part of the snapshot.
std::shared_ptr<ResultsSnapshot> ReadShare(
    ResultsReader& reader, std::optional<TaskQuestions>& task, std::optional<FileStamp>& taskStamp,
    std::atomic<std::size_t>& done, std::atomic<std::size_t>& total, const std::atomic<bool>& stop,
    const std::string& share, const std::string& folder, const std::string& taskPath) {
    auto snapshot = std::make_shared<ResultsSnapshot>();
    snapshot->share = share;
    try {
        // An empty path means that no task is chosen, and the remembered one is dropped.
        if (taskPath.empty()) {
            task.reset();
            taskStamp.reset();
        } else {
            // Read again only when the task file changed (the teacher may be editing it).
            const FileStamp stamp = StampOf(platform::StatusOf(taskPath));
            // The stamp was taken before the file is read, so a change made during the reading
            // gives a different stamp next time and the task is read again.
            if (!task || task->path != taskPath || taskStamp != stamp) {
                task.reset();
                task = ReadTaskQuestions(taskPath);
                taskStamp = stamp;
            }
            snapshot->task = task;
        }
    } catch (const std::exception& error) {
        // With nothing remembered, the next read tries the file again. The class is still read
        // below, just without a match.
        task.reset();
        taskStamp.reset();
        snapshot->taskError = WhyNotRead(error, taskPath, false);
    }
    try {
        snapshot->classes = reader.Classes(share);
    } catch (const std::exception& error) {
        snapshot->shareError = ErrorText(error, ErrorSubject::ResultsFolder);
        return snapshot;
    }
    // Without a chosen class, or when its folder is gone, the snapshot carries the class list
    // alone. The first read of a share ends here; Show then picks a class and ReadDone asks for
    // another read.
    if (folder.empty() || std::find(snapshot->classes.begin(), snapshot->classes.end(), folder) ==
                              snapshot->classes.end())
        return snapshot;
    try {
        std::optional<ClassResults> results =
            reader.ReadClass(share, folder, [&](std::size_t d, std::size_t t) {
                // Told a file at a time, read only to draw the progress bar: no ordering.
                done.store(d, std::memory_order_relaxed);
                total.store(t, std::memory_order_relaxed);
                return !stop.load(std::memory_order_relaxed);
            });
        // The callback above answers false once Stop has been called. Without results the snapshot
        // simply has no report.
        if (!results)
            return snapshot;
        ClassReport report{std::move(*results), std::nullopt};
        if (snapshot->task)
            report.match = MatchTask(*snapshot->task, report.results);
        snapshot->report = std::move(report);
    } catch (const std::exception& error) {
        snapshot->shareError = ErrorText(error, ErrorSubject::ResultsFolder);
    }
    return snapshot;
}

// The same order of precedence as in AppendResultsCsvRows: the file's own problem first, then the
// mismatch with the task. Keep the two alike, or the exported notes will differ between them.
std::string NoteOf(const ClassReport& report, std::size_t p) {
    std::string note = ProblemText(report.results.pupils[p]);
    if (note.empty() && report.match)
        note = ForeignText(report.match->foreign[p]);
    return note;
}

// The one rule of the figures: with a task chosen, a result that cannot come from it counts in
// none of them.
bool Counted(const ClassReport& report, std::size_t p) {
    return report.results.pupils[p].IsResult() && (!report.match || report.match->Belongs(p));
}

ReportRow MakeRow(const ClassReport& report, std::size_t p) {
    const PupilResult& pupil = report.results.pupils[p];
    ReportRow row;
    row.fileName = pupil.fileName;
    row.pupil = p;
    row.name = PupilDisplayName(pupil);
    row.mark = pupil.IsResult() ? std::to_string(pupil.Mark()) : "—";
    row.errors = pupil.IsResult() ? std::to_string(pupil.WrongCount()) : "—";
    row.saved = FormatSavedTime(pupil.savedSeconds);
    row.owner = pupil.owner;
    row.note = NoteOf(report, p);
    // The keys hold the same values as numbers. A file that is not a result gets 0 and -1, and the
    // -1 keeps it apart from a result with no errors, whose errorsKey is 0.
    row.markKey = pupil.IsResult() ? pupil.Mark() : 0;
    row.errorsKey = pupil.IsResult() ? pupil.WrongCount() : -1;
    // Seconds and nanoseconds in one number tell apart files saved within the same second: 2 s and
    // 5 ns give 2000000005. In 64 bits this reaches about 292 years either side of 1970.
    row.savedKey = pupil.savedSeconds * 1000000000LL + pupil.savedNanoseconds;
    return row;
}

// `sum / count` to one decimal, halves rounded up, with a decimal comma: "3,5".
std::string Average(int sum, int count) {
    // The exact decimal digits of the quotient as a double, rounded by hand: printf would round
    // a half to even.
    char digits[96];
    // `count` must not be 0; MakeFigures checks that. An average of marks from 2 to 5 has at most
    // 51 binary places as a double, so sixty decimals show it exactly.
    std::snprintf(digits, sizeof digits, "%.60f", static_cast<double>(sum) / count);
    std::string text(digits);
    // Needs '.' as the decimal point in what snprintf wrote. The second digit after it decides the
    // rounding: 13 / 4 is 3.25, the text is cut to "3.2" and goes up to "3,3".
    const std::size_t point = text.find('.');
    const bool up = text[point + 2] >= '5';
    text.resize(point + 2);
    if (up) {
        std::size_t i = text.size();
        // Carries from the last digit leftwards over nines, stepping over the point: 3.96 is cut
        // to "3.9" and becomes "4.0". If the first digit is a nine too, a 1 goes in front: 9.96
        // gives "10.0". That moves the point, so it is looked up again below.
        while (i-- > 0) {
            if (text[i] == '.')
                continue;
            if (text[i] != '9') {
                ++text[i];
                break;
            }
            text[i] = '0';
            if (i == 0)
                text.insert(text.begin(), '1');
        }
    }
    text[text.find('.')] = ',';
    return text;
}

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Starts no read: the first one comes from Poll, Refresh or one of the setters.
ResultsSession::ResultsSession(ResultsView& view, std::string share,
                               std::vector<std::string> pupilClasses)
    : view_(view),
      share_(std::move(share)),
      pupilClasses_(std::move(pupilClasses)),
      shared_(std::make_shared<Shared>()) {}

// Does not wait for a running read. The read's closure holds its own reference to Shared and
// copies of the strings, so it can finish after the session is gone.
ResultsSession::~ResultsSession() {
    Stop();
}

void ResultsSession::Stop() {
    // Nothing sets the flag back, so later reads of this session are told to stop as well.
    shared_->stop = true;
}

void ResultsSession::Poll() {
    // Unlike Refresh, asks for no further read when one is running, so regular polling does not
    // pile up work behind a slow share.
    if (!reading_)
        Refresh();
}

void ResultsSession::SetShare(std::string share) {
    share_ = std::move(share);
    // A class folder belongs to the share it was found in. With none chosen, Show takes the first
    // class of the new share.
    currentClass_.clear();
    Refresh();
}

void ResultsSession::SelectClass(std::string folder) {
    // Choosing the class already chosen starts nothing, whereas SetTask reads again even for the
    // same path.
    if (folder == currentClass_)
        return;
    currentClass_ = std::move(folder);
    Refresh();
}

void ResultsSession::SetTask(std::string path) {
    task_ = std::move(path);
    Refresh();
}

void ResultsSession::Refresh() {
    // However many requests arrive during a read, they come to one more read, which uses the
    // choices as they stand when it starts.
    if (reading_) {
        again_ = true;
        return;
    }
    reading_ = true;
    again_ = false;
    shared_->done = 0;
    shared_->total = 0;
    // The closure takes copies of the share, class and task, so the setters may change the members
    // while it runs.
    view_.StartRead([reading = shared_, share = share_, folder = currentClass_, task = task_,
                     recorder = recorder_] {
        std::shared_ptr<ResultsSnapshot> snapshot =
            ReadShare(reading->reader, reading->task, reading->taskStamp, reading->done,
                      reading->total, reading->stop, share, folder, task);
        // Called as part of the read, before ReadDone gets the snapshot; ReadShare itself fills in
        // none of the journal fields.
        if (recorder)
            recorder(*snapshot);
        return snapshot;
    });
}

std::pair<std::size_t, std::size_t> ResultsSession::Progress() const {
    // The counts are loaded one after the other and may come from different moments, so the pair
    // is fit for drawing progress and not for deciding that a read is over.
    return {shared_->done.load(), shared_->total.load()};
}

void ResultsSession::ReadDone(std::shared_ptr<ResultsSnapshot> snapshot) {
    // Cleared first, since both calls of Refresh below would otherwise just set `again_`.
    reading_ = false;
    if (again_) {
        // Read for a share, class or task no longer chosen: never shown.
        journalAddedUnshown_ += snapshot->journalAdded;
        Refresh();
        return;
    }
    // A read that found what is shown shows nothing.
    std::vector<std::size_t> differing;
    bool known = false;
    const bool same = ShowsAsShown(*snapshot, differing, known);
    // Without a known list of places, the next Show has to compare rows by name and count the
    // figures from the start.
    if (!known) {
        differingKnown_ = false;
        differing_.clear();
    } else if (differingKnown_) {
        std::vector<std::size_t> both;
        both.reserve(differing_.size() + differing.size());
        // Places pile up over several reads, because a read that shows nothing new returns before
        // Show can use them. Both lists must be in ascending order for set_union, and ShowsAsShown
        // makes its list so: {1, 4} and {4, 7} give {1, 4, 7}.
        std::set_union(differing_.begin(), differing_.end(), differing.begin(), differing.end(),
                       std::back_inserter(both));
        differing_ = std::move(both);
    }
    std::shared_ptr<const ResultsSnapshot> before =
        std::make_shared<const ResultsSnapshot>(std::move(snapshot_));
    // Stored even when nothing is shown again, so that Pupil, Csv and Report work from the latest
    // read. The comparison above had to come first, as this replaces what it compared with.
    snapshot_ = std::move(*snapshot);
    view_.Release(std::move(before));
    snapshot_.journalAdded += journalAddedUnshown_;
    journalAddedUnshown_ = 0;
    if (same)
        return;
    shownAny_ = true;
    // True when Show chose a class by itself: the snapshot has no results for it yet, so they are
    // read now.
    if (Show())
        Refresh();
}

// Gives two separate answers. The result says whether nothing visible changed; `known` says
// whether `differing` lists the places whose rows differ, which holds only if both reads have the
// same files in the same order. A changed mark, for instance, can give false with `known` true.
bool ResultsSession::ShowsAsShown(const ResultsSnapshot& s, std::vector<std::size_t>& differing,
                                  bool& known) const {
    known = false;
    const ResultsSnapshot& t = snapshot_;
    if (!shownAny_ || s.task.has_value() != t.task.has_value() ||
        s.report.has_value() != t.report.has_value())
        return false;
    // Another task, or changed question texts, can alter the note and the counting of unchanged
    // files, so comparing the files would not be enough.
    if (s.task && (s.task->path != t.task->path || s.task->texts != t.task->texts))
        return false;
    // What is shown outside the rows. A difference here calls for a new Show, but the rows may
    // still be compared place by place.
    const bool rest = s.share == t.share && s.shareError == t.shareError &&
                      s.taskError == t.taskError && s.journalError == t.journalError &&
                      s.classes == t.classes;
    if (!s.report)
        return rest;
    const ClassResults& a = s.report->results;
    const ClassResults& b = t.report->results;
    if (a.folder != b.folder || a.error != b.error || a.pupils.size() != b.pupils.size())
        return false;
    // A class read again unchanged gives the very rows it gave before.
    if (a.pupils.SameRows(b.pupils)) {
        // An empty `differing` with `known` set means that no row has to be made again.
        known = true;
        return rest;
    }
    bool same = rest;
    for (std::size_t p = 0; p < a.pupils.size(); ++p) {
        if (a.pupils.SameRow(p, b.pupils, p))
            continue;  // the one row of a file that did not change
        const PupilResult& x = a.pupils[p];
        const PupilResult& y = b.pupils[p];
        if (x.fileName != y.fileName)
            return false;
        if (x.size != y.size || x.savedSeconds != y.savedSeconds ||
            x.savedNanoseconds != y.savedNanoseconds || x.problem != y.problem ||
            x.owner != y.owner || x.error != y.error) {
            same = false;
            differing.push_back(p);
        } else if (x.parsed != y.parsed) {
            // Only `parsed` differs: no reason to show anew, but the place is noted, so that the
            // row and the figures are brought up to date at the next Show.
            differing.push_back(p);
        }
    }
    known = true;
    return same;
}

// Uses the current share_ and task_ beside the snapshot's errors. They belong together when Show
// calls this, because ReadDone drops a read whose choices have changed since it started.
std::vector<std::string> ResultsSession::Problems() const {
    std::vector<std::string> problems;
    if (!snapshot_.shareError.empty())
        problems.push_back("Папка результатов " + share_ + " не читается: " + snapshot_.shareError +
                           ". Выберите её кнопкой «Папка результатов…».");
    if (!snapshot_.taskError.empty())
        problems.push_back("Задание " + task_ + " не прочитано: " + snapshot_.taskError);
    if (!snapshot_.journalError.empty())
        problems.push_back("В журнал не записано: " + snapshot_.journalError);
    if (snapshot_.report && !snapshot_.report->results.error.empty())
        problems.push_back("Папка класса не читается: " + snapshot_.report->results.error);
    return problems;
}

std::vector<std::string> ResultsSession::MissingClasses() const {
    std::vector<std::string> missing;
    // With a share that is unreadable or not yet read the class list is empty, and every class of
    // the pupils' program would look missing.
    if (!snapshot_.shareError.empty() || snapshot_.share.empty())
        return missing;
    // The pupil's program opens the class folder by the name exactly as picked.
    for (const std::string& name : pupilClasses_) {
        if (std::find(snapshot_.classes.begin(), snapshot_.classes.end(), name) ==
            snapshot_.classes.end())
            missing.push_back(name);
    }
    return missing;
}

bool ResultsSession::Show() {
    view_.ShowProblems(Problems());
    view_.ShowMissingClasses(MissingClasses());
    std::vector<ClassEntry> classes;
    classes.reserve(snapshot_.classes.size());
    std::size_t chosen = std::string::npos;
    for (const std::string& folder : snapshot_.classes) {
        // Stays npos when no class is chosen yet and also when the chosen folder has gone; either
        // way the first class takes its place, if there is one.
        if (folder == currentClass_)
            chosen = classes.size();
        classes.push_back({folder, DisplayFileName(folder)});
    }
    // The first class is shown until the teacher chooses another; its results come with the
    // next read.
    const bool first = chosen == std::string::npos && !classes.empty();
    if (first) {
        chosen = 0;
        currentClass_ = classes.front().folder;
    }
    view_.ShowClasses(classes, chosen);
    // Has to come before MakeFigures, which empties the list of differing places that the rows are
    // remade from.
    ShowRows();
    MakeFigures();
    view_.ShowFigures(figures_);
    return first;
}

void ResultsSession::ShowRows() {
    RowsChange change;
    if (!snapshot_.report) {
        // Rows and sources are parallel lists, so they are emptied together.
        rows_.clear();
        sources_.clear();
        view_.ShowRows(rows_, change);
        return;
    }
    const ClassReport& report = *snapshot_.report;
    const auto& pupils = report.results.pupils;
    const auto sourceOf = [](const PupilResult& pupil) {
        return RowSource{pupil.parsed, pupil.size,    pupil.savedSeconds, pupil.savedNanoseconds,
                         pupil.owner,  pupil.problem, pupil.error};
    };
    // The same files as shown, in the same order: only the changed ones are made again. When
    // the read was compared with the one shown, only the files that differ are looked at.
    const bool known = differingKnown_ && pupils.size() == rows_.size();
    // When the differing places are known, ShowsAsShown has already matched the file names place
    // by place and the loop is skipped.
    bool same = pupils.size() == rows_.size();
    for (std::size_t p = 0; same && !known && p < pupils.size(); ++p)
        same = rows_[p].fileName == pupils[p].fileName;
    if (same) {
        change.anew = false;
        const auto remake = [&](std::size_t p) {
            // The note is compared apart from the source, since it also depends on the chosen
            // task: a file that did not change can get another note.
            if (sources_[p].Of(pupils[p]) && NoteOf(report, p) == rows_[p].note)
                return;
            rows_[p] = MakeRow(report, p);
            sources_[p] = sourceOf(pupils[p]);
            change.changed.push_back(p);
        };
        if (known) {
            for (const std::size_t p : differing_)
                remake(p);
        } else {
            for (std::size_t p = 0; p < pupils.size(); ++p)
                remake(p);
        }
        view_.ShowRows(rows_, change);
        return;
    }
    // Files came or went: the rows of the files still there are kept as they were made.
    std::unordered_map<std::string, std::size_t> kept;
    kept.reserve(rows_.size());
    // Maps a file name to its old row. The old rows and sources are still needed in the loop
    // below, so the new lists replace them only after it.
    for (std::size_t r = 0; r < rows_.size(); ++r)
        kept.emplace(rows_[r].fileName, r);
    std::vector<ReportRow> rows;
    std::vector<RowSource> sources;
    rows.reserve(pupils.size());
    sources.reserve(pupils.size());
    change.before.reserve(pupils.size());
    for (std::size_t p = 0; p < pupils.size(); ++p) {
        const auto old = kept.find(pupils[p].fileName);
        if (old != kept.end() && sources_[old->second].Of(pupils[p]) &&
            rows_[old->second].note == NoteOf(report, p)) {
            // `before` holds, for each new row, the index of the old row it was kept from, or -1
            // for a row made now: files a, b, c becoming a, c, d give 0, 2, -1 when a and c are
            // unchanged.
            change.before.push_back(static_cast<std::ptrdiff_t>(old->second));
            // The old row is moved out, so it can be taken once; this needs file names that are
            // unique within the class. Its pupil index is then set to the new place.
            rows.push_back(std::move(rows_[old->second]));
            rows.back().pupil = p;
        } else {
            change.before.push_back(-1);
            rows.push_back(MakeRow(report, p));
        }
        sources.push_back(sourceOf(pupils[p]));
    }
    rows_ = std::move(rows);
    sources_ = std::move(sources);
    view_.ShowRows(rows_, change);
}

// `by` is 1 or -1. For the unsigned counters -1 turns into the largest value, and the addition
// wraps round to one less: 3 becomes 2. The default branch uses the part itself as an index, so
// the four marks must be the values 0 to 3 and the two other parts must lie outside them.
void ResultsSession::Tally::Add(Tallied part, int by) {
    switch (part) {
        case Tallied::LeftOut:
            leftOut += static_cast<std::size_t>(by);
            break;
        case Tallied::NoResult:
            problems += static_cast<std::size_t>(by);
            break;
        default:
            marks[static_cast<std::size_t>(part)] += by;
    }
}

void ResultsSession::MakeFigures() {
    figures_ = ResultsFigures{};
    if (!snapshot_.report) {
        // Dropped with the report, so that the next class to come is counted from the start.
        tallied_.clear();
        tally_ = Tally{};
        differingKnown_ = false;
        differing_.clear();
        if (!currentClass_.empty())
            figures_.summary = "Нет папки класса";
        return;
    }
    const ClassReport& report = *snapshot_.report;
    const auto& pupils = report.results.pupils;
    figures_.shown = true;
    figures_.className = report.results.name;
    const auto partOf = [&](std::size_t p) {
        // Marks 2 to 5 become parts 0 to 3. A result is LeftOut when it does not belong to the
        // task or its mark lies outside that range; a file that is not a result is NoResult.
        const int mark = pupils[p].Mark();
        if (Counted(report, p) && mark >= 2 && mark <= 5)
            return static_cast<Tallied>(mark - 2);
        return pupils[p].IsResult() ? Tallied::LeftOut : Tallied::NoResult;
    };
    // Where the rows differ from those shown only in known places, only those are counted again.
    if (differingKnown_ && tallied_.size() == pupils.size()) {
        // `tallied_` remembers where each pupil was counted, so the old part can be taken off
        // before the new one is added: a mark going from 3 to 5 lowers marks[1] and raises
        // marks[3].
        for (const std::size_t p : differing_) {
            const Tallied part = partOf(p);
            tally_.Add(tallied_[p], -1);
            tally_.Add(part, 1);
            tallied_[p] = part;
        }
    } else {
        tally_ = Tally{};
        tallied_.resize(pupils.size());
        for (std::size_t p = 0; p < pupils.size(); ++p) {
            tallied_[p] = partOf(p);
            tally_.Add(tallied_[p], 1);
        }
    }
    // Rows and tally now agree with the snapshot, so later reads gather their differences from an
    // empty list.
    differing_.clear();
    differingKnown_ = true;
    int sum = 0;
    for (std::size_t m = 0; m < 4; ++m) {
        figures_.marks[m] = tally_.marks[m];
        figures_.counted += tally_.marks[m];
        // Index m stands for the mark m + 2. Two threes and one five give 11 over 3 results, shown
        // as "3,7".
        sum += tally_.marks[m] * static_cast<int>(m + 2);
    }
    figures_.leftOut = tally_.leftOut;
    figures_.problems = tally_.problems;
    std::string text = "Результатов: " + std::to_string(figures_.counted);
    // Also keeps Average from dividing by zero when no result counts.
    if (figures_.counted > 0) {
        figures_.average = Average(sum, figures_.counted);
        text += ", средняя оценка " + figures_.average;
    }
    if (figures_.problems > 0)
        text += ", не прочитано как результат: " + std::to_string(figures_.problems);
    if (figures_.leftOut > 0)
        text += ". Не из этого задания: " + std::to_string(figures_.leftOut) +
                " (в них есть вопросы, которых в задании нет); они не учтены ни в оценках, ни в "
                "средней, ни в вопросах";
    figures_.summary = std::move(text);
    if (report.match) {
        figures_.withTask = true;
        figures_.missed = report.match->Ranked();
        figures_.outOf = report.match->counted;
    }
}

// `p` is the place in the class's pupils, which a ReportRow carries in `pupil`; a place past the
// end, or no report, gives nothing.
std::optional<PupilDetail> ResultsSession::Pupil(std::size_t p) const {
    if (!snapshot_.report || p >= snapshot_.report->results.pupils.size())
        return std::nullopt;
    const ClassReport& report = *snapshot_.report;
    const PupilResult& pupil = report.results.pupils[p];
    PupilDetail detail;
    const std::string name = PupilDisplayName(pupil);
    if (!pupil.IsResult()) {
        detail.text = name + ": " + ProblemText(pupil);
    } else if (pupil.WrongCount() == 0) {
        detail.text = name + ": ошибок нет, оценка " + std::to_string(pupil.Mark());
    } else {
        detail.text = name + ": оценка " + std::to_string(pupil.Mark()) + ", ошибки в вопросах (" +
                      std::to_string(pupil.WrongCount()) + "):";
        detail.wrong = pupil.parsed;
        // Question numbers exist only against a task. They are indexed by pupil, like the other
        // lists of the match.
        if (report.match)
            detail.numbers = report.match->numbers[p];
    }
    return detail;
}

std::string ResultsSession::TaskDialogFolder(const std::string& editorTask) const {
    if (!task_.empty())
        return FolderOf(task_);
    // The task the teacher has open in the editor is most likely the one the class took.
    if (!editorTask.empty())
        return FolderOf(editorTask);
    // FolderOf gives the folder that holds the share, not the share itself: "/srv/net" gives
    // "/srv".
    return FolderOf(share_);
}

// Empty when there is no report to name. The extension may come with or without its dot: ".pdf"
// and "pdf" give the same name.
std::string ResultsSession::SuggestedReportName(const std::string& day,
                                                const std::string& extension) const {
    if (!snapshot_.report)
        return {};
    // Named by the class and the day, so that a report of each lesson keeps its own file.
    return SafePictureName(
        snapshot_.report->results.name + " " + day,
        extension.empty() || extension[0] != '.' ? extension : extension.substr(1),
        [](const std::string&) { return false; });
}

std::string ResultsSession::Csv() const {
    std::vector<std::vector<std::string>> table;
    table.push_back({"Класс", "Ученик", "Оценка", "Ошибок", "Сохранено", "Владелец файла",
                     "Замечание", "Вопросы с ошибками"});
    if (snapshot_.report) {
        const ClassResults& results = snapshot_.report->results;
        if (!results.error.empty())
            table.push_back({results.name, "", "", "", "", "",
                             "Папка класса не читается: " + results.error, ""});
        // Goes through the rows as shown, so names, times and notes match the screen. The dashes
        // shown for a file that is not a result become empty fields.
        for (const ReportRow& row : rows_) {
            const PupilResult& pupil = results.pupils[row.pupil];
            std::string questions;
            bool first = true;
            for (const std::string_view line : pupil.WrongQuestions()) {
                if (!first)
                    questions += '\n';
                first = false;
                questions += line;
            }
            table.push_back({results.name, row.name, pupil.IsResult() ? row.mark : "",
                             pupil.IsResult() ? row.errors : "", row.saved, row.owner, row.note,
                             std::move(questions)});
        }
    }
    return CsvTable(table);
}

std::optional<Printout> ResultsSession::Report() const {
    if (!snapshot_.report)
        return std::nullopt;
    Printout printout;
    printout.title = "Результаты теста: класс " + snapshot_.report->results.name;
    if (snapshot_.task)
        printout.taskName = FileNameOf(task_);
    printout.summary = figures_.summary;
    // Points at the session's own rows: the printout must be used before the next ShowRows changes
    // them and while the session exists.
    printout.rows = &rows_;
    // Stopping at the first question nobody missed relies on Ranked putting the most missed ones
    // first.
    for (const QuestionMisses& q : figures_.missed) {
        if (q.wrongCount == 0)
            break;
        printout.missed.push_back(q);
    }
    printout.withTask = figures_.withTask;
    printout.outOf = figures_.outOf;
    printout.marks = figures_.marks;
    return printout;
}

// One class and several get different wording, with several names joined by commas. The sentence
// on who may create the folders is added when this account may not.
std::string MissingClassesText(const std::vector<std::string>& missing, bool mayCreate) {
    if (missing.empty())
        return {};
    std::string text;
    if (missing.size() == 1) {
        text = "На общей папке нет папки класса " + missing.front() +
               ": учеников этого класса программа не сможет сохранить.";
    } else {
        std::string names;
        for (const std::string& name : missing)
            names += (names.empty() ? "" : ", ") + name;
        text = "На общей папке нет папок классов " + names +
               ": учеников этих классов программа не сможет сохранить.";
    }
    if (!mayCreate)
        text +=
            " Создать папки может владелец папки результатов: этой учётной записи "
            "создавать в ней папки нельзя.";
    return text;
}

// A bare name gives ".", a path directly under the root gives "/", and "/a/b" gives "/a". The root
// needs its own case because cutting at position 0 would leave an empty string.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace teaching
