/*
 * Carries one open task through editing, saving and checking, while the view shows and asks. A
 * command becomes an EditStep; Record runs its edits through Apply, which changes model_ and
 * current_, tells the view and ends in TaskChanged. That raises revision_ and asks for a later
 * check: CheckNow hands out a snapshot, RunCheck turns one into an outcome without touching the
 * session, and CheckDone drops an outcome of another revision. SaveTo copies pictures, writes the
 * file, and only then takes over the new path. Questions count from 1; current_ is 0 when there
 * are none.
 */
#include "teaching/EditorSession.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "engine/PicturePath.h"
#include "platform/Errors.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/SaveFile.h"
#include "platform/TextFile.h"
#include "teaching/ErrorText.h"
#include "teaching/PictureNames.h"

namespace teaching {

namespace {

const char kNewTaskName[] = "Новое задание";

// Takes what follows the last '/', so "a/b.txt" gives "b.txt"; a path without a slash comes back
// whole, and one that ends in a slash gives an empty name.
std::string FileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::vector<std::string>& parts, const char* between) {
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : between) + part;
    return out;
}

// A name relative to the task's folder, which a task not saved yet does not have; a name from
// the root or the network is found from any folder.
bool IsRelativeName(const std::string& name) {
    return !name.empty() && name[0] != '/' && name[0] != '\\';
}

// The files a save into another folder reads, compares and copies.
namespace fs = std::filesystem;

// The error_code overload keeps a missing or unreachable path from throwing: it simply counts as
// no file. A link to a regular file counts as one.
bool IsFile(const std::string& path) {
    std::error_code ignored;
    return fs::is_regular_file(path, ignored);
}

// Resolves links, "." and "..", so two spellings of one place compare equal. The path must exist;
// on a failure the result is empty.
std::string Canonical(const std::string& path) {
    std::error_code failed;
    const fs::path canonical = fs::canonical(path, failed);
    return failed ? std::string() : canonical.string();
}

// Compares the sizes first, so files of different length are told apart without being read. A file
// whose size or bytes cannot be read counts as different, which makes CarryPictures plan a copy
// instead of relying on a file it could not compare.
bool SameBytes(const std::string& a, const std::string& b) {
    std::error_code failed;
    const auto size = fs::file_size(a, failed);
    if (failed || fs::file_size(b, failed) != size || failed)
        return false;
    const platform::WholeFile first = platform::ReadWholeFile(a, size);
    const platform::WholeFile second = platform::ReadWholeFile(b, size);
    // The sizes actually read are compared again, since a file may change between the size query
    // and the read; std::equal would otherwise run past the shorter buffer.
    return first.outcome == platform::WholeFile::Outcome::Read &&
           second.outcome == platform::WholeFile::Outcome::Read && first.size == second.size &&
           std::equal(first.bytes.get(), first.bytes.get() + first.size, second.bytes.get());
}

// A copy that never replaces anything already there.
bool CopyFile(const std::string& from, const std::string& to) {
    std::error_code failed;
    // With copy_options::none an existing target is an error, so true means this call created the
    // file. SaveTo depends on that when it takes its copies back.
    return fs::copy_file(from, to, fs::copy_options::none, failed) && !failed;
}

// Used to take back copies after a save that did not happen; a failure here is ignored so that it
// does not hide the answer the save already has.
void RemoveFile(const std::string& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// Answers false instead of throwing, so that SaveTo can list the pictures as not copied and let
// the teacher decide.
bool HaveFolder(const std::string& path) {
    if (platform::IsFolder(path))
        return true;
    try {
        platform::MakeFolder(path);
        return true;
    } catch (const platform::EInOutError&) {
        return false;
    }
}

// The names are case-folded, so a name looked up in the list must be folded too, as CarryPictures
// does.
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    try {
        for (const platform::FolderEntry& entry : platform::ListFolder(folder))
            names.push_back(platform::FoldCase(entry.name));
    } catch (const platform::EInOutError&) {
        // No folder yet: no name is taken.
    }
    return names;
}

}  // namespace

// Starts from a full copy and changes only what differs, so the question's contents stay in the
// edit: that is what lets a Remove turn back into an Insert. A move from 2 to 5 becomes one from 5
// to 2. Inverting twice gives the first edit again.
TaskEdit TaskEdit::Inverse() const {
    TaskEdit inverse = *this;
    switch (kind) {
        case Kind::Field:
            std::swap(inverse.before, inverse.after);
            break;
        case Kind::Insert:
            inverse.kind = Kind::Remove;
            break;
        case Kind::Remove:
            inverse.kind = Kind::Insert;
            break;
        case Kind::Move:
            std::swap(inverse.q, inverse.to);
            break;
    }
    return inverse;
}

// Both texts are kept: Apply writes `after`, and Inverse swaps the two to get the old text back.
// The kind stays at its default here, while the other factories set theirs.
TaskEdit TaskEdit::Field(int q, TaskField field, std::string before, std::string after) {
    TaskEdit edit;
    edit.q = q;
    edit.field = field;
    edit.before = std::move(before);
    edit.after = std::move(after);
    return edit;
}

// `at` is the number the new question will have, not the one it follows: Apply selects that same
// number after inserting.
TaskEdit TaskEdit::Insert(int at, TaskQuestion question) {
    TaskEdit edit;
    edit.kind = Kind::Insert;
    edit.q = at;
    edit.question = std::move(question);
    return edit;
}

// Removing needs only the number; the contents are carried so that the inverse can put the
// question back as it was.
TaskEdit TaskEdit::Remove(int q, TaskQuestion question) {
    TaskEdit edit = Insert(q, std::move(question));
    edit.kind = Kind::Remove;
    return edit;
}

// `to` is the question's number after the move, which Apply then makes the current one.
TaskEdit TaskEdit::Move(int from, int to) {
    TaskEdit edit;
    edit.kind = Kind::Move;
    edit.q = from;
    edit.to = to;
    return edit;
}

// Joins consecutive typing in one field into a single step of undo. Both steps must be typing,
// hold exactly one Field edit, and name the same question and field; otherwise the answer is false
// and `step` is left as it was.
bool MergeSteps(EditStep& step, const EditStep& next) {
    if (!step.typing || !next.typing || step.edits.size() != 1 || next.edits.size() != 1)
        return false;
    TaskEdit& edit = step.edits.front();
    const TaskEdit& more = next.edits.front();
    if (edit.kind != TaskEdit::Kind::Field || more.kind != TaskEdit::Kind::Field ||
        edit.q != more.q || edit.field != more.field)
        return false;
    // The older `before` stays and the newer `after` replaces the older one: "" to "a" followed by
    // "a" to "ab" becomes "" to "ab".
    edit.after = more.after;
    return true;
}

// True for a step that changes nothing, such as merged typing that came back to its first text,
// and for a step without edits. An insert, a removal or a move makes the step count as a change.
bool IsEmpty(const EditStep& step) {
    return std::all_of(step.edits.begin(), step.edits.end(), [](const TaskEdit& edit) {
        return edit.kind == TaskEdit::Kind::Field && edit.before == edit.after;
    });
}

// Works on the request's own task and answers by value, carrying the revision back for CheckDone
// to compare. A refusal to encode and a platform error both come back as text in the outcome, so
// the caller gets an outcome to pass on in those cases too.
CheckOutcome RunCheck(const CheckRequest& request, const std::string& emptyFolder,
                      const PictureProbe* pictures, const TextMeasure* measure) {
    CheckOutcome outcome;
    outcome.revision = request.revision;
    const TaskModel& task = *request.task;
    try {
        EncodedTask encoded;
        try {
            encoded = task.Encode();
        } catch (const EditRefused& refused) {
            // Any other refusal is rethrown to the outer handler, which records it as `refused`:
            // the task then cannot be saved at all and there is nothing to check.
            if (refused.Why() != EditRefused::Reason::Encoding)
                throw;
            // Saving offers UTF-8 for a letter code page 1251 has no form for: the rest of the
            // task is checked as it will then be saved.
            TaskModel utf8 = task;
            // The change is made on a copy because the request's task is const. A refusal of this
            // second encoding also ends in the outer handler.
            utf8.SetEncoding(platform::TextEncoding::Utf8, true);
            encoded = utf8.Encode();
            outcome.encodingNote = refused.what();
        }
        CheckOptions options;
        options.networkRoot = request.networkRoot;
        options.pictures = pictures;
        options.measure = measure;
        // CheckTask takes an empty folder name as the current folder. A task not saved yet has no
        // folder, so `emptyFolder` stands in and pictures are not looked up wherever the program
        // happens to run.
        const std::string& folder =
            request.pictureFolder.empty() ? emptyFolder : request.pictureFolder;
        outcome.report = CheckTask(encoded.bytes, folder, options);
        // One slot more than there are questions, so that a question's number is its index; slot 0
        // is not used.
        outcome.blank.assign(static_cast<std::size_t>(task.QuestionCount()) + 1, false);
        for (std::int32_t q = 1; q <= task.QuestionCount(); ++q) {
            bool blank = true;
            // The loop stops at the first field with something in it, so a question is blank only
            // when all its fields are empty. A single space already counts as text.
            for (int f = 0; f < kTaskFieldCount && blank; ++f)
                blank = task.Field(q, static_cast<TaskField>(f)).empty();
            outcome.blank[static_cast<std::size_t>(q)] = blank;
        }
    } catch (const EditRefused& refused) {
        outcome.refused = refused.what();
    } catch (const platform::Error& error) {
        outcome.failed = error.what();
    }
    return outcome;
}

// The order of the tests matters: `load` is looked at only after the name is known to be there and
// not to be waiting for a saved file, because otherwise no picture was there to load.
std::string PictureNote(const PictureLocation& picture, const PictureProbe::Result& load,
                        int areaWidth, int areaHeight) {
    if (picture.name.empty())
        return "Без рисунка.";
    if (picture.waitsForTheFile)
        return PictureWaitsNote();
    if (!load.loaded)
        return PictureErrorNote(load.error);
    std::string note =
        "Рисунок " + std::to_string(load.width) + " × " + std::to_string(load.height) + ".";
    // Either side being too large is enough, and the part in sight is the smaller value on each
    // side: a 1000 × 200 picture in a 400 × 300 area is told as 400 × 200.
    if (load.width > areaWidth || load.height > areaHeight) {
        note += " Ученик увидит только его левую верхнюю часть " +
                std::to_string(std::min(load.width, areaWidth)) + " × " +
                std::to_string(std::min(load.height, areaHeight)) +
                ": выберите рисунок заново, и он будет уменьшен.";
    }
    return note;
}

std::string PictureErrorNote(const std::string& error) {
    return "Ученик увидит вместо рисунка сообщение: «" + ErrorBoxText(error) + "»";
}

std::string PictureWaitsNote() {
    return "Задание ещё не сохранено: рисунок ищется в папке файла задания.";
}

EditorSession::EditorSession(EditorView& view, engine::Settings settings)
    : view_(view), settings_(std::move(settings)) {}

// True means the caller may replace or drop the task. After the answer Save, the result is that of
// the save itself, so a cancelled file dialog or a failed write keeps the task open.
bool EditorSession::MayClose() {
    if (!IsModified())
        return true;
    const std::string name = path_.empty() ? "новое задание" : FileName(path_);
    switch (view_.AskSave("Сохранить изменения в файле «" + name + "»?")) {
        case EditorView::SaveAnswer::Save:
            return Save();
        case EditorView::SaveAnswer::Discard:
            return true;
        case EditorView::SaveAnswer::Cancel:
            return false;
    }
    return false;
}

bool EditorSession::New() {
    if (!MayClose())
        return false;
    TaskModel model;
    // A new task starts with one empty question, so that Load selects question 1 and there is a
    // field to put the focus in.
    model.Insert(1, TaskQuestion{});
    Load(std::move(model), std::string());
    view_.ShowStatus("Новое задание. Напишите первый вопрос и ответы к нему.");
    view_.FocusField(TaskField::Question);
    return true;
}

bool EditorSession::Open() {
    if (!MayClose())
        return false;
    const std::string path = view_.ChooseTaskToOpen(TaskFolder());
    if (path.empty())
        return false;
    return Open(path);
}

// Does not ask about unsaved changes: the overload without a path calls MayClose before it comes
// here, and another caller has to do the same.
bool EditorSession::Open(const std::string& path) {
    try {
        // The file is read completely before Load starts, so a failed read leaves the current
        // task, its path and its history as they were.
        Load(TaskModel::Open(path), path);
    } catch (const platform::EInOutError& error) {
        view_.Warn("Не удалось открыть файл «" + path +
                   "»: " + ErrorText(error, ErrorSubject::TaskFile) + ".");
        return false;
    }
    view_.Remember(path);
    view_.ShowStatus("Открыт файл «" + path + "»: вопросов " +
                     std::to_string(model_.QuestionCount()) + ".");
    return true;
}

void EditorSession::Load(TaskModel model, const std::string& path) {
    // The old steps refer to questions of the task being replaced and would change the wrong ones
    // if applied to the new task.
    view_.ForgetHistory();
    // The model is replaced inside the callback so that the view can prepare its list before the
    // change and refresh it after. The view must run the callback before returning, since the
    // lines below already read model_.
    view_.ChangeQuestionList(EditorView::ListChange::Reset, 0, 0,
                             [&] { model_ = std::move(model); });
    path_ = path;
    // Changes the model reports right after loading are ones that saving will make to the file
    // without any edit by the teacher; ShowNotice lists them until the next save.
    pendingChanges_ = !model_.Changes().empty();
    historyClean_ = true;
    current_ = model_.QuestionCount() > 0 ? 1 : 0;
    ShowCurrent();
    ShowNotice();
    TaskChanged();
}

bool EditorSession::Save() {
    if (path_.empty())
        return SaveAs();
    return SaveTo(path_);
}

bool EditorSession::SaveAs() {
    std::string path = view_.ChooseTaskToSave(path_);
    if (path.empty())
        return false;
    // A name without an extension gets the one the pupil's program looks for.
    const std::string name = FileName(path);
    // The dot is sought in the file's name and not in the path, so a dot in a folder's name does
    // not pass for an extension: "v1.2/task" becomes "v1.2/task.txt", and "task.dat" stays as it
    // is.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size())
        path += ".txt";
    return SaveTo(path);
}

// The pictures a save into `toFolder` must copy there for the task to find them, and the names
// the task then gives them: none within the task's own folder.
CarriedPictures EditorSession::CarryPictures(const std::string& toFolder) const {
    // Only plans: nothing is copied or renamed here. A rename refers to its copy by index in
    // `copies`, so SaveTo can skip the renames whose copy failed and must not reorder the list.
    CarriedPictures carried;
    const std::string fromFolder = TaskFolder();
    // Compared in canonical form, so the same folder reached by another spelling or through a link
    // is not taken for a new one. A task not saved yet has no folder to bring pictures from.
    if (fromFolder.empty() || Canonical(fromFolder) == Canonical(toFolder))
        return carried;
    const std::string target = toFolder + "/" + kPictureFolder;
    // Names planned for this save, by the file they copy, and every name in use (Windows
    // tells names apart without regard to case).
    std::map<std::string, std::pair<std::string, std::size_t>> planned;
    // Starts with the names on disk and grows with each copy planned below, so a new name collides
    // with neither.
    std::vector<std::string> taken = NamesIn(target);
    const std::string toTaskFolder = toFolder + "/";
    for (int q = 1; q <= model_.QuestionCount(); ++q) {
        const std::string name = model_.Field(q, TaskField::Picture);
        // Question 1's picture is looked for in the task's folder whatever its name; a later
        // question's named from the root or the network is found from any folder.
        if (name.empty() || (q > 1 && !IsRelativeName(name)))
            continue;
        const std::string source = PictureOf(q).path;
        if (!IsFile(source))
            continue;  // missing already: the check says so
        // Looks the name up as the saved task will, with the new folder in place of the old. If
        // the same picture is already found there, the name stays right and nothing needs copying.
        const std::string there = platform::ResolveWithoutCase(
            engine::PictureOf(q, name, platform::TextEncoding::Utf8,
                              {toTaskFolder, settings_.networkRoot, toTaskFolder})
                .path);
        if (IsFile(there) && SameBytes(source, there))
            continue;
        // Questions that use one file, even under different spellings, share one copy: the first
        // plans it, and the later ones only add a rename with the same index.
        const std::string key = Canonical(source);
        auto found = planned.find(key);
        if (found == planned.end()) {
            const std::string file = FileName(source);
            const std::size_t dot = file.rfind('.');
            // The extension is split off and its Latin letters are lowered: "Photo.JPG" gives the
            // stem "Photo" and the extension "jpg". Without a dot the whole name is the stem,
            // because substr then gets npos.
            std::string extension = dot == std::string::npos ? "" : file.substr(dot + 1);
            for (char& c : extension)
                c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            const std::string copy =
                SafePictureName(file.substr(0, dot), extension, [&](const std::string& name) {
                    return std::find(taken.begin(), taken.end(), platform::FoldCase(name)) !=
                           taken.end();
                });
            // Reserved at once, though the file does not exist yet: two different pictures named
            // alike in different folders would otherwise be given the same target.
            taken.push_back(platform::FoldCase(copy));
            carried.copies.push_back({source, target + "/" + copy});
            found = planned.emplace(key, std::make_pair(copy, carried.copies.size() - 1)).first;
        }
        carried.renames.push_back(
            {q, std::string(kPictureFolder) + "/" + found->second.first, found->second.second});
    }
    return carried;
}

bool EditorSession::SaveTo(const std::string& path) {
    // Saved into another folder, the task takes its pictures with it; what cannot be copied is
    // named before anything is written.
    const std::string toFolder = platform::FolderOf(path);
    // Must run while path_ still names the old file, since the pictures are looked up from its
    // folder.
    CarriedPictures carried = CarryPictures(toFolder);
    std::vector<std::string> created;
    std::vector<std::string> missing;
    // Takes back what this save has copied. The list holds only files that CopyFile itself
    // created, so a picture that was there before is not removed.
    const auto removeCreated = [&] {
        for (const std::string& file : created)
            RemoveFile(file);
    };
    if (!carried.copies.empty()) {
        const std::string target = toFolder + "/" + kPictureFolder;
        const bool haveFolder = HaveFolder(target);
        for (CarriedPictures::Copy& copy : carried.copies) {
            // Without the folder no copy is tried, and each planned picture goes to the list of
            // missing ones.
            copy.done = haveFolder && CopyFile(copy.from, copy.to);
            if (copy.done)
                created.push_back(copy.to);
            else
                missing.push_back(FileName(copy.from));
        }
        if (!missing.empty() &&
            !view_.Confirm("Рисунки не удалось скопировать в папку «" + target +
                           "»: " + Join(missing, ", ") +
                           ". В этой папке ученик увидит вместо них сообщение об ошибке, и тест "
                           "не начнётся.\n\nСохранить задание без них?")) {
            removeCreated();
            return false;
        }
    }
    // The copied pictures are named in the task as saved, and become one step of undo once
    // the save has succeeded.
    EditStep renames{"перенос рисунков", {}};
    for (const CarriedPictures::Rename& rename : carried.renames) {
        // A picture that was not copied keeps its old name in the task: the new name would point
        // to a file that is not there.
        if (!carried.copies[rename.copy].done)
            continue;
        renames.edits.push_back(TaskEdit::Field(
            rename.q, TaskField::Picture, model_.Field(rename.q, TaskField::Picture), rename.name));
    }
    // The new names go into a copy of the model, so a save that fails or is given up leaves the
    // open task with the names that work from its present folder. `saving` points to whichever
    // model is to be written.
    TaskModel renamed;
    TaskModel* saving = &model_;
    if (!renames.edits.empty()) {
        renamed = model_;
        for (const TaskEdit& edit : renames.edits)
            renamed.SetField(edit.q, edit.field, edit.after);
        saving = &renamed;
    }
    EncodedTask saved;
    // Goes round again only after the teacher has agreed to UTF-8; each other way ends in a break
    // or a return, and the returns take the copied pictures back first.
    for (;;) {
        try {
            saved = saving->Save(path);
            break;
        } catch (const EditRefused& refused) {
            if (refused.Why() != EditRefused::Reason::Encoding) {
                view_.Warn(refused.what());
                removeCreated();
                return false;
            }
            if (!view_.Confirm(std::string(refused.what()) +
                               "\n\nСохранить файл в кодировке UTF-8? "
                               "Программа ученика читает и её.")) {
                removeCreated();
                return false;
            }
            // Set on both models, because `saving` may point to either and the next try must use
            // the new encoding.
            model_.SetEncoding(platform::TextEncoding::Utf8, true);
            renamed.SetEncoding(platform::TextEncoding::Utf8, true);
        } catch (const platform::EInOutError& error) {
            view_.Warn("Задание не сохранено в файл «" + path + "»: " +
                       ErrorText(error, ErrorSubject::TaskFile) + ". Прежний файл не изменён.");
            removeCreated();
            return false;
        }
    }
    // The file is written by now, so the session may take over the new path; the early returns
    // above leave path_ as it was.
    path_ = path;
    pendingChanges_ = false;
    if (saving == &renamed) {
        // The names are already in the model, so the step goes straight to Recorded: Record would
        // apply it a second time. It is recorded before HistorySaved so that the saved point lies
        // after it, and undoing the renames makes the task differ from the file.
        model_ = std::move(renamed);
        view_.Recorded(renames);
    }
    view_.HistorySaved();
    historyClean_ = true;
    view_.Remember(path);
    ShowNotice();
    // The question is shown again because its picture is now looked up from the new folder;
    // TaskChanged asks for a fresh check for the same reason.
    ShowCurrent();
    TaskChanged();
    std::string status =
        "Сохранено: «" + path + "», вопросов " + std::to_string(model_.QuestionCount()) + ".";
    if (!created.empty())
        status += " Рисунков скопировано в папку «" + std::string(kPictureFolder) +
                  "»: " + std::to_string(created.size()) + ".";
    if (!missing.empty())
        status += " Не скопированы: " + Join(missing, ", ") + ".";
    view_.ShowStatus(status);
    if (!saved.reason.empty())
        view_.Inform(saved.reason);
    return true;
}

// The edits are applied before the view hears of the step, so whoever keeps the history must store
// it without running it again.
void EditorSession::Record(EditStep step) {
    for (const TaskEdit& edit : step.edits)
        Apply(edit);
    view_.Recorded(step);
}

void EditorSession::AddQuestion() {
    // With no question selected current_ is 0, so the first question is added as number 1; after
    // question 3 the new one is number 4.
    const int at = current_ + 1;
    Record({"добавление вопроса " + std::to_string(at), {TaskEdit::Insert(at, {})}});
    view_.FocusField(TaskField::Question);
}

void EditorSession::DuplicateQuestion() {
    if (current_ == 0)
        return;
    Record({"копия вопроса " + std::to_string(current_),
            {TaskEdit::Insert(current_ + 1, model_.Question(current_))}});
}

void EditorSession::DeleteQuestion() {
    if (current_ == 0)
        return;
    Record({"удаление вопроса " + std::to_string(current_),
            {TaskEdit::Remove(current_, model_.Question(current_))}});
}

void EditorSession::MoveQuestion(int by) {
    // `by` is a signed distance. A move past either end does nothing: from question 5 of 5, a step
    // of 1 would give 6.
    const int to = current_ + by;
    if (current_ == 0 || to < 1 || to > model_.QuestionCount())
        return;
    Record({"перенос вопроса " + std::to_string(current_), {TaskEdit::Move(current_, to)}});
}

// Returns the text as the task now holds it, which may differ from `typed`, so that the caller can
// put its input field right. With no question selected nothing is stored and `typed` comes back
// unchanged.
std::string EditorSession::EditField(TaskField field, const std::string& typed) {
    if (current_ == 0)
        return typed;
    std::string text;
    text.reserve(typed.size());
    bool joined = false;
    // A pasted text of several lines becomes one line: the field is one line of the file.
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const char c = typed[i];
        if (c == '\r' || c == '\n') {
            // A CR LF pair is one line end and gives one space: "a\r\nb" becomes "a b", while two
            // separate line ends give two spaces.
            if (c == '\r' && i + 1 < typed.size() && typed[i + 1] == '\n')
                ++i;
            text += ' ';
            joined = true;
        } else if (c == '\x1A') {
            joined = true;
        } else {
            text += c;
        }
    }
    if (joined) {
        view_.ShowStatus(
            "Перевод строки заменён пробелом: в файле задания каждое поле занимает одну "
            "строку.");
    }
    const std::string before = model_.Field(current_, field);
    // No step for an unchanged text. Apply writes the model before it calls ShowField, so a view
    // that reports the shown text back stops here and does not add a step.
    if (before == text)
        return text;
    // The last value marks the step as typing, which lets MergeSteps join it with the next one in
    // the same field.
    Record({"изменение вопроса " + std::to_string(current_),
            {TaskEdit::Field(current_, field, before, text)},
            true});
    return text;
}

// Changes the model first and the view after it, then makes the question touched the current one.
// It records nothing, so an inverse edit can go through it without growing the history.
void EditorSession::Apply(const TaskEdit& edit) {
    switch (edit.kind) {
        case TaskEdit::Kind::Field:
            model_.SetField(edit.q, edit.field, edit.after);
            // An edit of another question brings that question into view, and showing it whole
            // includes the changed field and picture. For the current question only the field
            // concerned is refreshed.
            if (current_ != edit.q) {
                SelectQuestion(edit.q);
            } else {
                view_.ShowField(edit.field, edit.after);
                if (edit.field == TaskField::Picture)
                    view_.ShowPicture(current_, PictureOf(current_));
            }
            if (edit.field == TaskField::Question)
                view_.ShowQuestionText(edit.q);
            break;
        case TaskEdit::Kind::Insert:
            view_.ChangeQuestionList(EditorView::ListChange::Insert, edit.q, 0,
                                     [&] { model_.Insert(edit.q, edit.question); });
            current_ = edit.q;
            ShowCurrent();
            break;
        case TaskEdit::Kind::Remove:
            view_.ChangeQuestionList(EditorView::ListChange::Remove, edit.q, 0,
                                     [&] { model_.Remove(edit.q); });
            // Read after the removal, so the count is the new one: removing question 2 of 5
            // selects the former 3, removing 5 of 5 selects 4, and removing the last one left
            // gives 0.
            current_ = std::min(edit.q, model_.QuestionCount());
            ShowCurrent();
            break;
        case TaskEdit::Kind::Move:
            view_.ChangeQuestionList(EditorView::ListChange::Move, edit.q, edit.to,
                                     [&] { model_.Move(edit.q, edit.to); });
            current_ = edit.to;
            ShowCurrent();
            break;
    }
    TaskChanged();
}

// Only the shown state is refreshed: the task itself has not changed, so the revision stays and no
// new check is asked for.
void EditorSession::SetHistoryClean(bool clean) {
    historyClean_ = clean;
    ShowState();
}

void EditorSession::SelectQuestion(int q) {
    if (q < 1 || q > model_.QuestionCount())
        return;
    current_ = q;
    ShowCurrent();
}

void EditorSession::ChooseFinding(int question, std::int64_t line) {
    if (question < 1 || question > model_.QuestionCount())
        return;
    SelectQuestion(question);
    // The check counts the lines of the file as saved: six a question, in field order.
    const std::int64_t first = static_cast<std::int64_t>(question - 1) * kTaskFieldCount + 1;
    int field = 0;
    if (line >= first && line < first + kTaskFieldCount)
        field = static_cast<int>(line - first);
    view_.FocusField(static_cast<TaskField>(field));
}

// True means that path_ is set and TaskFolder() is not about a task without a file. The save
// dialog opens only after a yes, and a cancelled or failed save gives false.
bool EditorSession::EnsureTaskFolder() {
    if (!path_.empty())
        return true;
    return view_.Confirm(
               "Рисунки кладутся в папку «Рисунки» рядом с файлом задания, а задание ещё не "
               "сохранено. Сохранить его сейчас?") &&
           SaveAs();
}

std::string EditorSession::TaskFolder() const {
    return path_.empty() ? std::string() : platform::FolderOf(path_);
}

// The result is in one of three states: no name, a name waiting for the task to be saved, or a
// path. PictureNote tests them in the same order. A wrong question number gives the first state.
PictureLocation EditorSession::PictureOf(int q) const {
    PictureLocation picture;
    if (q < 1 || q > model_.QuestionCount())
        return picture;
    picture.name = model_.Field(q, TaskField::Picture);
    if (picture.name.empty())
        return picture;
    if (path_.empty() && IsRelativeName(picture.name)) {
        picture.waitsForTheFile = true;
        return picture;
    }
    const std::string folder = engine::TaskFolderOf(path_);
    picture.path = platform::ResolveWithoutCase(
        engine::PictureOf(q, picture.name, platform::TextEncoding::Utf8,
                          {folder, settings_.networkRoot, folder})
            .path);
    return picture;
}

void EditorSession::ShowCurrent() {
    const TaskQuestion question = current_ > 0 ? model_.Question(current_) : TaskQuestion{};
    view_.ShowQuestion(current_, model_.QuestionCount(), question);
    view_.ShowPicture(current_, PictureOf(current_));
}

void EditorSession::ShowState() {
    view_.ShowTitle(path_.empty() ? kNewTaskName : FileName(path_), IsModified());
    std::string encoding;
    // Tested first, because a new task has no encoding settled yet and the other branches would
    // name one.
    if (model_.IsNew()) {
        encoding =
            "Кодировка будет выбрана при сохранении: Windows-1251, если все буквы в ней есть, "
            "иначе UTF-8.";
    } else if (model_.Encoding() == platform::TextEncoding::Cp1251) {
        encoding = "Кодировка файла: Windows-1251.";
    } else {
        encoding = model_.ByteOrderMark() ? "Кодировка файла: UTF-8 с меткой порядка байтов."
                                          : "Кодировка файла: UTF-8.";
    }
    view_.ShowEncoding(encoding + " Вопросов: " + std::to_string(model_.QuestionCount()) + ".");
}

void EditorSession::ShowNotice() {
    if (!pendingChanges_) {
        view_.ShowNotice({});
        return;
    }
    std::string text = "Файл будет сохранён не так, как он записан сейчас:";
    for (const std::string& change : model_.Changes())
        text += "\n• " + change;
    view_.ShowNotice(text);
}

void EditorSession::TaskChanged() {
    ShowState();
    // Makes the outcome of a check still running out of date, so CheckDone will not show it for
    // the changed task.
    ++revision_;
    if (model_.QuestionCount() > kLiveCheckLimit) {
        view_.StopWaitingToCheck();
        // What was found before is about another task or an older state of this one.
        EditorFindings findings;
        // Tells the view that the empty marks in this answer are not the result of a check.
        findings.newMarks = false;
        findings.summary = "В задании больше " + std::to_string(kLiveCheckLimit) +
                           " вопросов: проверка — по кнопке «Проверить» (F7).";
        view_.ShowFindings(findings);
        return;
    }
    view_.WaitToCheck();
}

void EditorSession::CheckNow() {
    view_.StopWaitingToCheck();
    // One check runs at a time. A request made meanwhile is only noted, and CheckDone starts it;
    // several such requests lead to one more check.
    if (checking_) {
        checkAgain_ = true;
        return;
    }
    CheckRequest request;
    // A copy of the task shares the opened file's bytes.
    request.task = std::make_shared<const TaskModel>(model_);
    request.pictureFolder = TaskFolder();
    request.networkRoot = settings_.networkRoot;
    request.revision = revision_;
    // Set before the call, because a view that runs the check at once would call CheckDone inside
    // StartCheck, and setting the flag afterwards would leave it on with nothing running.
    checking_ = true;
    view_.StartCheck(request);
}

// Has to be called once for each StartCheck, also when the check failed: until then checking_
// stays set and CheckNow only notes requests.
void EditorSession::CheckDone(const CheckOutcome& check) {
    checking_ = false;
    if (check.revision != revision_ || checkAgain_) {
        // The task changed meanwhile: check it as it is now, unless it has grown past what is
        // checked without being asked.
        const bool asked = checkAgain_;
        checkAgain_ = false;
        // A request by CheckNow is honoured at any size. Otherwise a task grown past the limit is
        // left alone: TaskChanged has already put up the summary that names the button.
        if (asked || model_.QuestionCount() <= kLiveCheckLimit)
            CheckNow();
        return;
    }
    EditorFindings findings;
    // What the list shows, counted as it is listed.
    std::int64_t errors = 0;
    std::int64_t warnings = 0;
    // Adds the row and counts it in one place, so the numbers in the summary agree with the rows
    // listed.
    const auto add = [&](Severity severity, int question, std::int64_t line, std::string text) {
        ++(severity == Severity::Error ? errors : warnings);
        findings.rows.push_back({severity, question, line, std::move(text)});
    };
    if (!check.refused.empty()) {
        add(Severity::Error, 0, 0, check.refused);
        findings.summary = "Проверка: задание нельзя сохранить.";
        view_.ShowFindings(findings);
        return;
    }
    if (!check.failed.empty()) {
        findings.summary = "Проверка не удалась: " + ErrorBoxText(check.failed);
        findings.newMarks = false;
        view_.ShowFindings(findings);
        return;
    }
    const CheckReport& report = check.report;
    std::string savedAs;  // what saving will do that the teacher must know
    if (!check.encodingNote.empty()) {
        savedAs = " При сохранении программа предложит кодировку UTF-8.";
        add(Severity::Warning, 0, 0,
            check.encodingNote +
                " При сохранении программа предложит сохранить файл в кодировке UTF-8: "
                "программа ученика читает и её.");
    }
    // The question list marks each question the check found something in, errors first.
    std::vector<QuestionMark>& worst = findings.marks;
    worst.assign(static_cast<std::size_t>(model_.QuestionCount()) + 1, QuestionMark::None);
    // A question with nothing written in it yet (a new task's, one just added) is a question to
    // fill in: it gets that one line instead of what its empty lines would mean in a file.
    std::vector<bool> told(worst.size(), false);
    // However many findings a blank question has, it gets one row and one warning. The row's line
    // is the question's first: question 3 with six fields gives 13.
    const auto tellBlank = [&](int q) {
        if (told[static_cast<std::size_t>(q)])
            return;
        told[static_cast<std::size_t>(q)] = true;
        add(Severity::Warning, q, static_cast<std::int64_t>(q - 1) * kTaskFieldCount + 1,
            "Вопрос " + std::to_string(q) + " пуст: напишите вопрос и ответы.");
        worst[static_cast<std::size_t>(q)] = QuestionMark::Warning;
    };
    // Past the findings listed, the check only counts: those are told in the summary too.
    std::int64_t listedErrors = 0;
    for (const Finding& finding : report.findings) {
        const bool isError = finding.severity == Severity::Error;
        // Counts the findings as the report lists them, including those a blank question's single
        // row replaces below; the sum after the loop needs this number and not the count of rows.
        listedErrors += isError ? 1 : 0;
        const bool ofQuestion = finding.question >= 1 && finding.question <= model_.QuestionCount();
        // The index is within range because an outcome of another revision was turned away above,
        // so `blank` was sized for the same number of questions as model_ has now.
        if (ofQuestion && check.blank[static_cast<std::size_t>(finding.question)]) {
            tellBlank(finding.question);
            continue;
        }
        add(finding.severity, finding.question, finding.line, finding.message);
        if (ofQuestion) {
            QuestionMark& mark = worst[static_cast<std::size_t>(finding.question)];
            // Relies on the marks being ordered None, Warning, Error: a warning found after an
            // error does not lower the mark.
            mark = std::max(mark, isError ? QuestionMark::Error : QuestionMark::Warning);
        }
    }
    const std::int64_t listedWarnings =
        static_cast<std::int64_t>(report.findings.size()) - listedErrors;
    // Adds what the report counted but did not list. If ErrorCount() gives 450 and 400 errors are
    // listed, 50 are added to those already shown as rows.
    errors += report.ErrorCount() - listedErrors;
    warnings += report.WarningCount() - listedWarnings;
    // `savedAs` need not appear in this branch: when it is set, its own warning has been added, so
    // the count is not zero.
    if (errors == 0 && warnings == 0) {
        findings.summary = "Проверка: ошибок нет.";
    } else {
        findings.summary = "Проверка: ошибок " + std::to_string(errors) + ", предупреждений " +
                           std::to_string(warnings) + "." + savedAs +
                           " Нажмите на строку, чтобы перейти к вопросу.";
    }
    view_.ShowFindings(findings);
}

}  // namespace teaching
