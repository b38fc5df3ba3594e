// The editor's session without a window: a recording view stands in for the page, answers what
// the session asks and keeps the undo history. Opening and the modified state, every edit and its
// undo, saving and "save as" with the pictures it carries, a finding leading to its question and
// field, and when the live check runs and which of its outcomes are shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "teaching/EditorSession.h"
#include "teaching/PictureNames.h"
#include "tests/support/TaskFile.h"
#include "tests/support/TempDir.h"

using teaching::CheckOutcome;
using teaching::EditorFindings;
using teaching::EditorSession;
using teaching::EditorView;
using teaching::EditStep;
using teaching::PictureLocation;
using teaching::QuestionMark;
using teaching::TaskEdit;
using teaching::TaskField;
using teaching::TaskQuestion;
using testsupport::Question;
using testsupport::ReadFile;
using testsupport::TaskBytes;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Records what the session shows, answers from queues what it asks, and keeps its steps so that
// a test can undo them as the page's undo stack does.
class RecordingEditorView final : public EditorView {
  public:
    // The call is logged before the callback runs, so the log keeps the order in which the session
    // asked. The callback runs inside this call, and whatever it changes is done by the time the
    // session gets control back.
    void ChangeQuestionList(ListChange kind, int q, int to,
                            const std::function<void()>& change) override {
        // The enum's numeric value is the index here, so the names must stay in the order of
        // ListChange and there must be one for each value. With Reset at 0, opening a task logs
        // "List Reset 0 0".
        static const char* const kNames[] = {"Reset", "Insert", "Remove", "Move"};
        calls.push_back(std::string("List ") + kNames[static_cast<int>(kind)] + " " +
                        std::to_string(q) + " " + std::to_string(to));
        change();
    }
    void ShowQuestionText(int q) override { calls.push_back("Text " + std::to_string(q)); }
    // Keeps a copy of the whole question, not a reference, so a test can compare what was shown
    // with what the task holds now. ShowField later overwrites single fields of this copy, and a
    // change the session forgets to show appears as a difference.
    void ShowQuestion(int q, int, const TaskQuestion& question) override {
        shown = q;
        fields = question;
    }
    void ShowField(TaskField field, const std::string& text) override { fields[field] = text; }
    void ShowPicture(int, const PictureLocation& location) override { picture = location; }
    void FocusField(TaskField field) override { focus = field; }
    void ShowTitle(const std::string& name, bool isModified) override {
        title = name;
        modified = isModified;
    }
    void ShowEncoding(const std::string& text) override { encoding = text; }
    void ShowNotice(const std::string& text) override { notice = text; }
    void ShowStatus(const std::string& text) override { status = text; }
    // Every set of findings is kept rather than the last alone, because the tests also count them:
    // an unchanged count is how they prove that an outcome was dropped.
    void ShowFindings(const EditorFindings& shownFindings) override {
        findings.push_back(shownFindings);
    }
    // There is no timer behind the flag. A test reads it to see that the pause has begun and then
    // calls CheckNow itself where the pause would have ended.
    void WaitToCheck() override { waiting = true; }
    void StopWaitingToCheck() override { waiting = false; }
    // The request is stored and nothing runs. The session therefore counts as checking until the
    // test calls CheckDone, which lets a test edit the task or ask again in the middle of a check
    // at an exact point.
    void StartCheck(const teaching::CheckRequest& request) override { checks.push_back(request); }
    // A step that MergeSteps accepts is folded into the last entry in place and the count stays
    // the same: typing "М" and then "Мо" leaves one entry. A refused step is appended.
    void Recorded(const EditStep& step) override {
        if (!history.empty() && teaching::MergeSteps(history.back(), step))
            return;
        // The state saved can no longer be reached by undo or redo.
        if (history.size() < cleanAt)
            cleanAt = kNowhere;
        history.push_back(step);
        TellClean();
    }
    // An empty history is itself the clean state, hence the zero: the next step recorded makes the
    // count 1 and the task modified.
    void ForgetHistory() override {
        history.clear();
        cleanAt = 0;
        TellClean();
    }
    // The steps stay in the history, as a save can still be undone past. The current depth becomes
    // the clean one, so undoing a step after a save reports the task as modified.
    void HistorySaved() override {
        cleanAt = history.size();
        TellClean();
    }
    void Remember(const std::string& path) override { remembered.push_back(path); }
    // With no answer queued the question counts as cancelled, so a test that did not expect to be
    // asked fails on the refused command instead of losing the task quietly.
    SaveAnswer AskSave(const std::string& text) override {
        asked.push_back(text);
        return Take(saveAnswers, SaveAnswer::Cancel);
    }
    // An empty queue answers "Нет". The text goes into the same list as the questions of AskSave,
    // so a test that expects "asked" to be empty rules out both kinds.
    bool Confirm(const std::string& text) override {
        asked.push_back(text);
        return Take(confirms, false);
    }
    void Inform(const std::string& text) override { told.push_back(text); }
    void Warn(const std::string& text) override { warned.push_back(text); }
    std::string ChooseTaskToOpen(const std::string&) override { return Take(openNames, {}); }
    // The suggested name is noted before the answer is taken, so the size of "suggestions" tells
    // how many times a file name was asked for, cancelled requests included.
    std::string ChooseTaskToSave(const std::string& suggested) override {
        suggestions.push_back(suggested);
        return Take(saveNames, {});
    }

    // Undoes the last step as the page's undo stack does.
    void Undo(EditorSession& session) {
        // Copied, not referenced: the entry is destroyed by pop_back before its edits are applied.
        const EditStep step = history.back();
        history.pop_back();
        // Last edit first. Positions in a later edit refer to the list as the earlier ones left
        // it, so undoing in forward order could hit the wrong question.
        for (auto edit = step.edits.rbegin(); edit != step.edits.rend(); ++edit)
            session.Apply(edit->Inverse());
        // Told after the edits are back, so the session hears of the clean state when the task
        // already matches it.
        TellClean();
    }

    // The session told of the clean state's changes, as the undo stack tells the page.
    EditorSession* session = nullptr;

    // Holds just the changes to the question list, such as "List Reset 0 0", and the refreshed
    // list lines, such as "Text 1". Other calls go to the members below.
    std::vector<std::string> calls;
    // Questions count from 1, so -1 cannot be mistaken for one. The finding test sets it back to
    // -1 to see whether anything is shown at all.
    int shown = -1;
    TaskQuestion fields;
    PictureLocation picture;
    // Starts on a field other than Question, so that a test expecting the focus on Question proves
    // that FocusField was called.
    TaskField focus = TaskField::Picture;
    std::string title, encoding, notice, status;
    bool modified = false;
    std::vector<EditorFindings> findings;
    bool waiting = false;
    std::vector<teaching::CheckRequest> checks;
    std::vector<EditStep> history;
    // Must agree with an empty history and a clean depth of 0. Otherwise the first TellClean would
    // report a change that did not take place.
    bool historyClean = true;
    std::vector<std::string> remembered;

    // Answers are used from the front, one for each question asked, so a test queues them in the
    // order the session will ask. Answers left over stay for later questions of the same kind.
    std::deque<SaveAnswer> saveAnswers;
    std::deque<bool> confirms;
    std::deque<std::string> openNames, saveNames;
    std::vector<std::string> asked, told, warned, suggestions;

  private:
    // A depth no history can have. Example: saved at 2 steps, undone to 1, then a new step makes 2
    // again; the count matches but the task is a different one, so Recorded moves the clean depth
    // here and equality cannot occur until the next save or reset.
    static constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);
    // The session hears of changes only, not of each step: with the clean depth at 0 the first
    // step sends SetHistoryClean(false) and the second sends nothing. The flag is set before the
    // call, so a nested call would already see the new value; the last line keeps it right while
    // no session is set.
    void TellClean() {
        const bool clean = history.size() == cleanAt;
        if (clean != historyClean && session != nullptr) {
            historyClean = clean;
            session->SetHistoryClean(clean);
        }
        historyClean = clean;
    }
    // The number of steps in the history at which the task equals its saved state. The state is
    // clean exactly when the history has this many.
    std::size_t cleanAt = 0;

    // Takes the front answer, or returns the fallback given by the caller when the queue is empty.
    // The fallbacks used here all mean refusing, so an unprepared question cannot change the task
    // or write a file.
    template <class T>
    static T Take(std::deque<T>& queue, T otherwise) {
        if (queue.empty())
            return otherwise;
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};

const std::string kTwo =
    TaskBytes({{"q1", "a", "b", "c", "d", ""}, {"q2", "e", "f", "g", "h", ""}});

// One view and one session wired to each other. The view stores the address of the session and the
// session is built on the view, so an Editor has to stay where it was made and must not be copied
// or moved.
struct Editor {
    explicit Editor(std::string networkRoot = "/net")
        : session(view, {std::move(networkRoot), "t"}) {
        // Set after both members exist. Until this line TellClean finds no session and merely
        // keeps its flag, so calls made while the session is being built cannot reach a half-built
        // object.
        view.session = &session;
    }
    // Read from the task and not from the view, so a test sees the order of the questions even
    // where the session showed something else.
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const TaskQuestion& q : session.Model().Questions())
            out.push_back(q[TaskField::Question]);
        return out;
    }
    // Must be declared before the session: members are built in the order of declaration and the
    // session's constructor receives the view. It is also destroyed after the session for the same
    // reason.
    RecordingEditorView view;
    EditorSession session;
};

TEST(EditorSession, OpensATaskAndSaysWhatFailed) {
    TempDir dir;
    WriteFile(dir / "t.txt", kTwo);
    Editor editor;
    ASSERT_TRUE(editor.session.New());
    EXPECT_EQ(editor.view.title, "Новое задание");
    EXPECT_EQ(editor.view.focus, TaskField::Question);
    EXPECT_EQ(editor.session.Model().QuestionCount(), 1);

    // Drops what New logged. The comparison below is with the whole list, so it also proves that
    // opening resets the list once and refreshes no single line.
    editor.view.calls.clear();
    ASSERT_TRUE(editor.session.Open(dir / "t.txt"));
    EXPECT_EQ(editor.view.calls, std::vector<std::string>{"List Reset 0 0"});
    EXPECT_EQ(editor.session.FilePath(), dir / "t.txt");
    EXPECT_EQ(editor.session.TaskFolder(), dir.Path());
    EXPECT_EQ(editor.view.shown, 1);
    EXPECT_EQ(editor.view.fields[TaskField::Correct], "a");
    EXPECT_EQ(editor.view.title, "t.txt");
    EXPECT_FALSE(editor.view.modified);
    EXPECT_FALSE(editor.session.IsModified());
    EXPECT_EQ(editor.view.notice, "");
    EXPECT_EQ(editor.view.encoding, "Кодировка файла: Windows-1251. Вопросов: 2.");
    EXPECT_EQ(editor.view.status, "Открыт файл «" + (dir / "t.txt") + "»: вопросов 2.");
    EXPECT_EQ(editor.view.remembered, std::vector<std::string>{dir / "t.txt"});

    ASSERT_FALSE(editor.session.Open(dir / "нет.txt"));
    ASSERT_EQ(editor.view.warned.size(), 1u);
    // A search from position 0 that must return 0 is a test of the beginning. What follows the
    // bracket is left out of the comparison and printed if the test fails.
    EXPECT_EQ(editor.view.warned[0].rfind(
                  "Не удалось открыть файл «" + (dir / "нет.txt") + "»: файл не найден (", 0),
              0u)
        << editor.view.warned[0];
    // The failed opening must leave the earlier task in place, both its path and its questions.
    EXPECT_EQ(editor.session.FilePath(), dir / "t.txt");
    EXPECT_EQ(editor.Texts(), (std::vector<std::string>{"q1", "q2"}));

    // A file that saving will change is modified from the start and says how.
    WriteFile(dir / "lf.txt", TaskBytes({{"q", "a", "b", "c", "d", ""}}, "\n"));
    ASSERT_TRUE(editor.session.Open(dir / "lf.txt"));
    // No edit has been made and the history is clean, yet the task is modified: the line ends are
    // "\n" in the file and will be written differently. The modified state thus depends on more
    // than the undo history.
    EXPECT_TRUE(editor.session.IsModified());
    EXPECT_TRUE(editor.view.modified);
    EXPECT_EQ(editor.view.notice.rfind("Файл будет сохранён не так, как он записан сейчас:\n• ", 0),
              0u)
        << editor.view.notice;
}

// What each command does to the task, which question it shows, and that undoing its step gives
// the task back.
TEST(EditorSession, EveryEditAndItsUndo) {
    // One command on a task of q1, q2, q3. "select" and "shown" count from 1; "shown" is the
    // question expected to be current afterwards, and "step" is the name the undo entry must
    // carry.
    struct Case {
        const char* what;
        int select;
        std::function<void(EditorSession&)> command;
        std::vector<std::string> texts;
        int shown;
        std::string step;
    };
    // The rows cover the ends as well as the middle. Deleting question 2 of 3 stays at 2, where
    // the former q3 now is, while deleting question 3 falls back to 2, the new last one. Steps for
    // deleting, moving and copying are named by the old position, steps for adding by the new one.
    const std::vector<Case> cases = {
        {"add",
         1,
         [](EditorSession& s) { s.AddQuestion(); },
         {"q1", "", "q2", "q3"},
         2,
         "добавление вопроса 2"},
        {"add after the last",
         3,
         [](EditorSession& s) { s.AddQuestion(); },
         {"q1", "q2", "q3", ""},
         4,
         "добавление вопроса 4"},
        {"duplicate",
         2,
         [](EditorSession& s) { s.DuplicateQuestion(); },
         {"q1", "q2", "q2", "q3"},
         3,
         "копия вопроса 2"},
        {"delete",
         2,
         [](EditorSession& s) { s.DeleteQuestion(); },
         {"q1", "q3"},
         2,
         "удаление вопроса 2"},
        {"delete the last",
         3,
         [](EditorSession& s) { s.DeleteQuestion(); },
         {"q1", "q2"},
         2,
         "удаление вопроса 3"},
        {"move up",
         2,
         [](EditorSession& s) { s.MoveQuestion(-1); },
         {"q2", "q1", "q3"},
         1,
         "перенос вопроса 2"},
        {"move down",
         2,
         [](EditorSession& s) { s.MoveQuestion(1); },
         {"q1", "q3", "q2"},
         3,
         "перенос вопроса 2"},
        {"edit",
         3,
         [](EditorSession& s) { s.EditField(TaskField::Question, "три"); },
         {"q1", "q2", "три"},
         3,
         "изменение вопроса 3"},
    };
    TempDir dir;
    WriteFile(dir / "t.txt", TaskBytes({{"q1", "a", "b", "c", "d", ""},
                                        {"q2", "e", "f", "g", "h", ""},
                                        {"q3", "i", "j", "k", "l", ""}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Editor editor;
        ASSERT_TRUE(editor.session.Open(dir / "t.txt"));
        // Commands act on the current question, so it is chosen first. Choosing is not a step: the
        // history must hold exactly one entry after the command.
        editor.session.SelectQuestion(c.select);
        c.command(editor.session);
        EXPECT_EQ(editor.Texts(), c.texts);
        EXPECT_EQ(editor.session.CurrentQuestion(), c.shown);
        EXPECT_EQ(editor.view.shown, c.shown);
        // Compares all six fields, so a command that moves to another question but leaves the old
        // fields on the page is caught.
        EXPECT_EQ(editor.view.fields, editor.session.Model().Question(c.shown));
        ASSERT_EQ(editor.view.history.size(), 1u);
        EXPECT_EQ(editor.view.history[0].name, c.step);
        EXPECT_TRUE(editor.view.modified);
        editor.view.Undo(editor.session);
        EXPECT_EQ(editor.Texts(), (std::vector<std::string>{"q1", "q2", "q3"}));
        // Neither the command nor its undo may write the file. The next row relies on that as
        // well, since it opens the same file again.
        EXPECT_EQ(ReadFile(dir / "t.txt"), TaskBytes({{"q1", "a", "b", "c", "d", ""},
                                                      {"q2", "e", "f", "g", "h", ""},
                                                      {"q3", "i", "j", "k", "l", ""}}));
    }

    // What cannot be done is not a step.
    Editor editor;
    // Four things that must leave no trace: moving question 1 up, moving question 3 down, choosing
    // question 4 of 3, and writing the text a field already has. An empty step here would make the
    // task look modified and give undo an entry without effect.
    ASSERT_TRUE(editor.session.Open(dir / "t.txt"));
    editor.session.MoveQuestion(-1);
    editor.session.SelectQuestion(3);
    editor.session.MoveQuestion(1);
    editor.session.SelectQuestion(4);
    EXPECT_EQ(editor.session.CurrentQuestion(), 3);
    editor.session.EditField(TaskField::Question, "q3");
    EXPECT_TRUE(editor.view.history.empty());
    EXPECT_FALSE(editor.session.IsModified());
}

// The edit that undoes each kind of edit.
TEST(EditorSession, TheInverseOfEachEdit) {
    TaskQuestion question;
    question[TaskField::Question] = "q";
    // Every edit built here carries the same field and the same question, so the loop can check
    // that Inverse passes on the parts it does not swap.
    const auto edit = [&](TaskEdit::Kind kind, int q, int to, std::string before,
                          std::string after) {
        TaskEdit e;
        e.kind = kind;
        e.q = q;
        e.to = to;
        e.field = TaskField::Wrong1;
        e.before = std::move(before);
        e.after = std::move(after);
        e.question = question;
        return e;
    };
    using Kind = TaskEdit::Kind;
    struct Case {
        TaskEdit edit, inverse;
    };
    for (const Case& c : std::vector<Case>{
             {edit(Kind::Field, 2, 0, "a", "b"), edit(Kind::Field, 2, 0, "b", "a")},
             {edit(Kind::Insert, 3, 0, "", ""), edit(Kind::Remove, 3, 0, "", "")},
             {edit(Kind::Remove, 3, 0, "", ""), edit(Kind::Insert, 3, 0, "", "")},
             {edit(Kind::Move, 1, 4, "", ""), edit(Kind::Move, 4, 1, "", "")},
         }) {
        // A field edit swaps its two texts, insert and remove change places at the same position,
        // and a move from 1 to 4 turns into a move from 4 to 1.
        const TaskEdit inverse = c.edit.Inverse();
        EXPECT_EQ(inverse.kind, c.inverse.kind);
        EXPECT_EQ(inverse.q, c.inverse.q);
        EXPECT_EQ(inverse.to, c.inverse.to);
        EXPECT_EQ(inverse.field, c.inverse.field);
        EXPECT_EQ(inverse.before, c.inverse.before);
        EXPECT_EQ(inverse.after, c.inverse.after);
        // The question must survive inversion even for a removal: undoing a removal inserts the
        // question again and needs its contents.
        EXPECT_EQ(inverse.question, question);
    }
}

TEST(EditorSession, TypingMakesOneStepAndAPasteOneLine) {
    Editor editor;
    editor.session.New();
    // Each call passes the whole text of the field, not the letter typed. The second one continues
    // the first and joins its step; the text for another field below starts a second step.
    editor.session.EditField(TaskField::Correct, "М");
    editor.session.EditField(TaskField::Correct, "Мо");
    EXPECT_EQ(editor.view.history.size(), 1u);
    editor.session.EditField(TaskField::Wrong1, "К");
    EXPECT_EQ(editor.view.history.size(), 2u);
    EXPECT_EQ(editor.view.fields[TaskField::Correct], "Мо");
    EXPECT_EQ(editor.view.status.find("Перевод"), std::string::npos);

    // Each line break becomes one space, whether it is "\r\n", "\n" or a lone "\r", and the \x1A
    // at the end disappears. The result is returned as well as stored, so the caller can see how
    // its text was changed.
    EXPECT_EQ(editor.session.EditField(TaskField::Question, "строка\r\nвторая\nи\rтретья\x1A"),
              "строка вторая и третья");
    EXPECT_EQ(editor.session.Model().Field(1, TaskField::Question), "строка вторая и третья");
    EXPECT_EQ(editor.view.status,
              "Перевод строки заменён пробелом: в файле задания каждое поле занимает одну "
              "строку.");
    // A change of the question's own text also refreshes its line in the list, without resetting
    // the list.
    EXPECT_EQ(editor.view.calls.back(), "Text 1");

    // Steps merge only when both are typing in the same field of the same question; typed back
    // to where it was, the step changes nothing.
    const auto typed = [](int q, TaskField field, std::string before, std::string after) {
        // The kind is left at the default of TaskEdit, and the last value of the step marks it as
        // typing.
        TaskEdit edit;
        edit.q = q;
        edit.field = field;
        edit.before = std::move(before);
        edit.after = std::move(after);
        return EditStep{"изменение", {edit}, true};
    };
    // This step grows through the checks below. From "" to "a", it absorbs "a" to "ab" and becomes
    // "" to "ab"; after "ab" to "" it runs from "" to "" and counts as empty. The refused merges
    // before that must leave it alone.
    EditStep step = typed(1, TaskField::Correct, "", "a");
    EXPECT_FALSE(teaching::MergeSteps(step, typed(2, TaskField::Correct, "", "b")));
    EXPECT_FALSE(teaching::MergeSteps(step, typed(1, TaskField::Wrong1, "", "b")));
    // A step that is not typing stays separate on either side: it neither joins the step before it
    // nor takes in the typing after it, even with field and question the same.
    EditStep renames = typed(1, TaskField::Correct, "a", "b");
    renames.typing = false;
    EXPECT_FALSE(teaching::MergeSteps(step, renames));
    EXPECT_FALSE(teaching::MergeSteps(renames, typed(1, TaskField::Correct, "b", "c")));
    ASSERT_TRUE(teaching::MergeSteps(step, typed(1, TaskField::Correct, "a", "ab")));
    EXPECT_FALSE(teaching::IsEmpty(step));
    ASSERT_TRUE(teaching::MergeSteps(step, typed(1, TaskField::Correct, "ab", "")));
    EXPECT_TRUE(teaching::IsEmpty(step));
}

// The undo history back at the state saved is not modified; asking before the task goes.
TEST(EditorSession, TheModifiedStateAndTheQuestionBeforeClosing) {
    TempDir dir;
    WriteFile(dir / "t.txt", kTwo);
    struct Case {
        EditorView::SaveAnswer answer;
        bool mayClose;
        bool saved;
    };
    for (const Case& c : std::vector<Case>{{EditorView::SaveAnswer::Save, true, true},
                                           {EditorView::SaveAnswer::Discard, true, false},
                                           {EditorView::SaveAnswer::Cancel, false, false}}) {
        // Written anew for each row, because the first row saves "q1!" into it and the later rows
        // expect the original question.
        WriteFile(dir / "t.txt", kTwo);
        Editor editor;
        ASSERT_TRUE(editor.session.Open(dir / "t.txt"));
        // An unmodified task may go without a question; the empty "asked" proves that no dialog
        // was needed.
        EXPECT_TRUE(editor.session.MayClose());
        EXPECT_TRUE(editor.view.asked.empty());
        editor.session.EditField(TaskField::Question, "q1!");
        EXPECT_TRUE(editor.session.IsModified());
        editor.view.saveAnswers.push_back(c.answer);
        EXPECT_EQ(editor.session.MayClose(), c.mayClose);
        EXPECT_EQ(editor.view.asked,
                  std::vector<std::string>{"Сохранить изменения в файле «t.txt»?"});
        // Three bytes are enough to tell the outcomes apart: "q1!" after a save, and "q1" with the
        // first byte of its line end when the file was left as it was.
        EXPECT_EQ(ReadFile(dir / "t.txt").substr(0, 3), c.saved ? "q1!" : "q1\r");
        // Discarding lets the task go but does not undo the edit, so the session still reports it
        // as modified.
        EXPECT_EQ(editor.session.IsModified(), !c.saved);
    }

    Editor editor;
    ASSERT_TRUE(editor.session.Open(dir / "t.txt"));
    editor.session.EditField(TaskField::Question, "x");
    // Called here directly and not through the view's history, to show that the session takes this
    // flag as given and updates the title with it.
    editor.session.SetHistoryClean(true);
    EXPECT_FALSE(editor.session.IsModified());
    EXPECT_FALSE(editor.view.modified);
    editor.session.SetHistoryClean(false);
    EXPECT_TRUE(editor.view.modified);
    // A new task asks too, and stays when the teacher cancels.
    EXPECT_FALSE(editor.session.New());
    EXPECT_EQ(editor.session.FilePath(), dir / "t.txt");
    // The refusal above came from an empty answer queue. With Discard queued the same call
    // succeeds, and the new task has neither a path nor a modified state.
    editor.view.saveAnswers.push_back(EditorView::SaveAnswer::Discard);
    EXPECT_TRUE(editor.session.New());
    EXPECT_EQ(editor.session.FilePath(), "");
    EXPECT_FALSE(editor.session.IsModified());
}

TEST(EditorSession, SavesAndSavesAs) {
    TempDir dir;
    Editor editor;
    editor.session.New();
    editor.session.EditField(TaskField::Question, "Вопрос");
    // A new task asks for its file; cancelled, nothing happens.
    EXPECT_FALSE(editor.session.Save());
    // A task without a file has no name to offer, so the suggestion is empty.
    EXPECT_EQ(editor.view.suggestions, std::vector<std::string>{""});
    EXPECT_TRUE(editor.session.IsModified());

    // A name without an extension gets ".txt".
    editor.view.saveNames.push_back(dir / "урок");
    ASSERT_TRUE(editor.session.Save());
    EXPECT_EQ(editor.session.FilePath(), dir / "урок.txt");
    // The six letters typed above appear as six bytes, one for each letter in code page 1251. The
    // five unfilled fields are still written as empty lines.
    EXPECT_EQ(ReadFile(dir / "урок.txt"),
              TaskBytes({{"\xC2\xEE\xEF\xF0\xEE\xF1", "", "", "", "", ""}}));
    EXPECT_TRUE(editor.view.historyClean);
    EXPECT_FALSE(editor.session.IsModified());
    EXPECT_EQ(editor.view.title, "урок.txt");
    EXPECT_EQ(editor.view.status, "Сохранено: «" + (dir / "урок.txt") + "», вопросов 1.");
    EXPECT_EQ(editor.view.remembered, std::vector<std::string>{dir / "урок.txt"});
    EXPECT_EQ(editor.view.encoding, "Кодировка файла: Windows-1251. Вопросов: 1.");

    // Saving again writes the same file without asking; "save as" offers it.
    editor.session.EditField(TaskField::Correct, "да");
    // The name was asked for twice so far, once cancelled and once answered. A third suggestion
    // would mean that saving to a known file asked again.
    ASSERT_TRUE(editor.session.Save());
    EXPECT_EQ(editor.view.suggestions.size(), 2u);
    // An extension already given is kept: ".txt" is added to "урок" but not to "копия.task".
    editor.view.saveNames.push_back(dir / "копия.task");
    ASSERT_TRUE(editor.session.SaveAs());
    EXPECT_EQ(editor.view.suggestions.back(), dir / "урок.txt");
    EXPECT_EQ(editor.session.FilePath(), dir / "копия.task");
    EXPECT_EQ(ReadFile(dir / "копия.task"), ReadFile(dir / "урок.txt"));

    // A letter code page 1251 has no form for: asked; "Нет" saves nothing, "Да" saves UTF-8.
    editor.view.confirms = {false, true};
    const std::string before = ReadFile(dir / "урок.txt");
    editor.session.Open(dir / "урок.txt");
    editor.session.EditField(TaskField::Wrong1, "√");
    // Uses the first queued answer, "Нет", so the file must keep its bytes. The second Save below
    // takes "Да".
    EXPECT_FALSE(editor.session.Save());
    EXPECT_EQ(ReadFile(dir / "урок.txt"), before);
    EXPECT_TRUE(editor.session.IsModified());
    ASSERT_TRUE(editor.session.Save());
    // The byte order mark comes first, then six lines ending in "\r\n". The last hex escape ends
    // because the next character is not a hex digit; a digit or a letter from a to f in that place
    // would be read as part of the escape.
    EXPECT_EQ(ReadFile(dir / "урок.txt"), "\xEF\xBB\xBFВопрос\r\nда\r\n√\r\n\r\n\r\n\r\n");
    EXPECT_EQ(editor.view.encoding, "Кодировка файла: UTF-8 с меткой порядка байтов. Вопросов: 1.");

    // A save that fails says why and keeps the file, the task's own file and the modified
    // state.
    editor.session.EditField(TaskField::Wrong2, "x");
    // The folder "нет" does not exist, which makes the write fail without depending on access
    // rights.
    editor.view.saveNames.push_back(dir / "нет/урок.txt");
    EXPECT_FALSE(editor.session.SaveAs());
    ASSERT_EQ(editor.view.warned.size(), 1u);
    EXPECT_EQ(
        editor.view.warned[0].rfind(
            "Задание не сохранено в файл «" + (dir / "нет/урок.txt") + "»: папка не найдена (", 0),
        0u)
        << editor.view.warned[0];
    EXPECT_NE(editor.view.warned[0].find(". Прежний файл не изменён."), std::string::npos);
    // The new path may be taken over only after a successful write, or the next plain Save would
    // go to a file that was not written.
    EXPECT_EQ(editor.session.FilePath(), dir / "урок.txt");
    EXPECT_TRUE(editor.session.IsModified());
}

// A task written at home and saved onto the share takes its pictures with it.
TEST(EditorSession, SaveAsCarriesThePictures) {
    TempDir home;
    TempDir share;
    std::filesystem::create_directory(home / "Рисунки");
    WriteFile(home / "Рисунки/карта.bmp", "map");
    WriteFile(home / "plan.BMP", "plan");
    // The six pictures cover the cases: q1 clashes with a foreign file, q2 and q3 name one file in
    // different letter case, q4 does not exist, q5 is named from the root, and q6 clashes with a
    // name differing in case alone.
    WriteFile(home / "t.txt", TaskBytes({{"q1", "a", "b", "c", "d", "Рисунки/карта.bmp"},
                                         {"q2", "a", "b", "c", "d", "plan.BMP"},
                                         {"q3", "a", "b", "c", "d", "PLAN.bmp"},
                                         {"q4", "a", "b", "c", "d", "нет.bmp"},
                                         {"q5", "a", "b", "c", "d", "/abs/p.bmp"},
                                         {"q6", "a", "b", "c", "d", "Map.bmp"}}));
    WriteFile(home / "Map.bmp", "my map");
    // Someone else's picture of the same name on the share stays; one with the same bytes is
    // used as it is.
    std::filesystem::create_directory(share / "Рисунки");
    // Two obstacles for карта.bmp. The name itself is taken by other bytes, and КАРТА-2.bmp blocks
    // the next one because names are compared without regard to case, so the copy has to become
    // карта-3.bmp.
    WriteFile(share / "Рисунки/карта.bmp", "theirs");
    WriteFile(share / "Рисунки/КАРТА-2.bmp", "theirs too");
    WriteFile(share / "Рисунки/map.bmp", "their map");

    Editor editor;
    ASSERT_TRUE(editor.session.Open(home / "t.txt"));
    // Makes question 2 current so that its picture field is on the page while saving renames it.
    // The field must then show the new name.
    editor.session.SelectQuestion(2);
    editor.view.saveNames.push_back(share / "урок.txt");
    ASSERT_TRUE(editor.session.SaveAs());
    EXPECT_TRUE(editor.view.asked.empty());
    EXPECT_EQ(editor.session.CurrentQuestion(), 2);
    EXPECT_EQ(editor.view.fields[TaskField::Picture], "Рисунки/plan.bmp");
    EXPECT_FALSE(editor.session.IsModified());
    EXPECT_EQ(ReadFile(share / "Рисунки/карта.bmp"), "theirs");
    EXPECT_EQ(ReadFile(share / "Рисунки/карта-3.bmp"), "map");
    EXPECT_EQ(ReadFile(share / "Рисунки/plan.bmp"), "plan");
    std::vector<std::string> saved;
    const teaching::TaskModel written = teaching::TaskModel::Open(share / "урок.txt");
    for (int q = 1; q <= written.QuestionCount(); ++q)
        saved.push_back(written.Field(q, TaskField::Picture));
    // Questions 2 and 3 share one copy, whose extension is now in small letters. The missing
    // picture and the one named from the root keep their names, and neither leads to a question to
    // the teacher.
    EXPECT_EQ(saved, (std::vector<std::string>{"Рисунки/карта-3.bmp", "Рисунки/plan.bmp",
                                               "Рисунки/plan.bmp", "нет.bmp", "/abs/p.bmp",
                                               "Рисунки/Map-2.bmp"}));
    EXPECT_EQ(ReadFile(share / "Рисунки/Map-2.bmp"), "my map");
    EXPECT_EQ(editor.view.status, "Сохранено: «" + (share / "урок.txt") +
                                      "», вопросов 6. Рисунков скопировано в папку «Рисунки»: 3.");
    // The new names are one step of undo.
    ASSERT_EQ(editor.view.history.size(), 1u);
    EXPECT_EQ(editor.view.history[0].name, "перенос рисунков");
    // Four names changed, in questions 1, 2, 3 and 6, though three files were copied, because
    // questions 2 and 3 share plan.bmp.
    EXPECT_EQ(editor.view.history[0].edits.size(), 4u);
    // The renaming is recorded before the save marks the history, so the state with the new names
    // is the clean one and undoing it makes the task modified.
    EXPECT_TRUE(editor.view.historyClean);
    editor.view.Undo(editor.session);
    EXPECT_EQ(editor.session.Model().Field(1, TaskField::Picture), "Рисунки/карта.bmp");
    EXPECT_EQ(editor.session.Model().Field(3, TaskField::Picture), "PLAN.bmp");

    // Into the same folder again nothing more is copied.
    const auto count = [](const std::string& folder) {
        return std::distance(std::filesystem::directory_iterator(folder),
                             std::filesystem::directory_iterator());
    };
    // Reads the new names from the file again, replacing the old ones that the undo just brought
    // back.
    editor.session.Open(share / "урок.txt");
    ASSERT_TRUE(editor.session.Save());
    // Three files were there beforehand and three were copied: карта-3.bmp, plan.bmp and
    // Map-2.bmp. Saving in place must add none.
    EXPECT_EQ(count(share / "Рисунки"), 6);
    // The same bytes under the same name in the new folder: nothing to copy.
    TempDir third;
    std::filesystem::create_directory(third / "Рисунки");
    WriteFile(third / "Рисунки/plan.bmp", "plan");
    editor.view.saveNames.push_back(third / "урок.txt");
    ASSERT_TRUE(editor.session.SaveAs());
    // plan.bmp with equal bytes is used as it stands, so only карта-3.bmp and Map-2.bmp join it.
    EXPECT_EQ(count(third / "Рисунки"), 3);
    EXPECT_EQ(editor.session.Model().Field(2, TaskField::Picture), "Рисунки/plan.bmp");
    // Typing in a renamed field afterwards is a step of its own.
    const std::size_t steps = editor.view.history.size();
    editor.session.SelectQuestion(6);
    editor.session.EditField(TaskField::Picture, "x.bmp");
    EXPECT_EQ(editor.view.history.size(), steps + 1);
}

// The pupil's program looks for question 1's picture in the task's folder even when its name
// starts at the root: such a picture goes along too, where a later question's stays where it is.
TEST(EditorSession, SaveAsCarriesTheFirstQuestionsPictureNamedFromTheRoot) {
    TempDir home;
    TempDir share;
    std::filesystem::create_directory(home / "abs");
    WriteFile(home / "abs/p.bmp", "first");
    // Both names start at the root and differ in their slashes, but it is the place in the task
    // that decides: question 1 finds home/abs/p.bmp, question 2 keeps its name unchanged.
    WriteFile(home / "t.txt", TaskBytes({{"q1", "a", "b", "c", "d", "\\abs\\p.bmp"},
                                         {"q2", "a", "b", "c", "d", "/abs/p.bmp"}}));
    Editor editor;
    ASSERT_TRUE(editor.session.Open(home / "t.txt"));
    ASSERT_EQ(ReadFile(editor.session.PictureOf(1).path), "first");
    editor.view.saveNames.push_back(share / "урок.txt");
    ASSERT_TRUE(editor.session.SaveAs());
    EXPECT_TRUE(editor.view.asked.empty());
    EXPECT_EQ(ReadFile(share / "Рисунки/p.bmp"), "first");
    const teaching::TaskModel written = teaching::TaskModel::Open(share / "урок.txt");
    EXPECT_EQ(written.Field(1, TaskField::Picture), "Рисунки/p.bmp");
    EXPECT_EQ(written.Field(2, TaskField::Picture), "/abs/p.bmp");
    // The session now works on the saved task, so this picture is found through the copy on the
    // share.
    EXPECT_EQ(ReadFile(editor.session.PictureOf(1).path), "first");
}

// Where the copies cannot be made the teacher is asked first: "Нет" saves nothing and takes
// back the copies made, "Да" saves without them.
TEST(EditorSession, PicturesThatCannotBeCarriedAreAskedAbout) {
    TempDir home;
    std::filesystem::create_directory(home / "Рисунки");
    WriteFile(home / "Рисунки/карта.bmp", "map");
    WriteFile(home / "plan.BMP", "plan");
    const std::string task = TaskBytes(
        {{"q1", "a", "b", "c", "d", "Рисунки/карта.bmp"}, {"q2", "a", "b", "c", "d", "plan.BMP"}});
    WriteFile(home / "t.txt", task);
    // Both rounds start from the same home/t.txt, which saving elsewhere must leave alone; each
    // has its own target folder.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Да" : "Нет");
        TempDir stick;
        // An ordinary file takes the name of the picture folder, so the folder cannot be created
        // and both copies fail.
        WriteFile(stick / "Рисунки", "not a folder");
        Editor editor;
        ASSERT_TRUE(editor.session.Open(home / "t.txt"));
        editor.view.saveNames.push_back(stick / "урок.txt");
        editor.view.confirms.push_back(yes);
        EXPECT_EQ(editor.session.SaveAs(), yes);
        ASSERT_EQ(editor.view.asked.size(), 1u);
        EXPECT_EQ(editor.view.asked[0],
                  "Рисунки не удалось скопировать в папку «" + (stick / "Рисунки") +
                      "»: карта.bmp, plan.BMP. В этой папке ученик увидит вместо них сообщение "
                      "об ошибке, и тест не начнётся.\n\nСохранить задание без них?");
        EXPECT_EQ(std::filesystem::exists(stick / "урок.txt"), yes);
        EXPECT_EQ(editor.session.FilePath(), yes ? stick / "урок.txt" : home / "t.txt");
        EXPECT_EQ(editor.session.Model().Field(1, TaskField::Picture), "Рисунки/карта.bmp");
        // With no picture copied, no name changes, so there is no renaming step even when the task
        // is saved.
        EXPECT_TRUE(editor.view.history.empty());
        if (yes) {
            // Saved without its pictures, the task keeps the old names and is written byte for
            // byte as it was.
            EXPECT_EQ(ReadFile(stick / "урок.txt"), task);
            EXPECT_NE(editor.view.status.find(" Не скопированы: карта.bmp, plan.BMP."),
                      std::string::npos);
        }
    }
}

TEST(EditorSession, WhereEachQuestionsPictureIs) {
    TempDir dir;
    WriteFile(dir / "t.txt", TaskBytes({{"q1", "a", "b", "c", "d", ""},
                                        {"q2", "a", "b", "c", "d", "p.bmp"},
                                        {"q3", "a", "b", "c", "d", "\\\\HOST\\SHARE\\p.bmp"}}));
    Editor editor("/net");
    ASSERT_TRUE(editor.session.Open(dir / "t.txt"));
    struct Case {
        int q;
        std::string name, path;
    };
    // Questions 0 and 4 do not exist and give an empty location instead of an error. A name that
    // starts with two backslashes is placed under the network root with its slashes turned:
    // \\HOST\SHARE\p.bmp becomes /net/HOST/SHARE/p.bmp. No picture file exists here, so the path
    // comes from the name alone.
    for (const Case& c : std::vector<Case>{{0, "", ""},
                                           {1, "", ""},
                                           {2, "p.bmp", dir / "p.bmp"},
                                           {3, "\\\\HOST\\SHARE\\p.bmp", "/net/HOST/SHARE/p.bmp"},
                                           {4, "", ""}}) {
        const PictureLocation picture = editor.session.PictureOf(c.q);
        EXPECT_EQ(picture.name, c.name) << c.q;
        EXPECT_EQ(picture.path, c.path) << c.q;
        EXPECT_FALSE(picture.waitsForTheFile) << c.q;
    }
    editor.session.SelectQuestion(2);
    EXPECT_EQ(editor.view.picture.path, dir / "p.bmp");
    // The location follows the field while it is being edited, without a save or a new choice of
    // question.
    editor.session.EditField(TaskField::Picture, "q.bmp");
    EXPECT_EQ(editor.view.picture.path, dir / "q.bmp");

    // A task not saved yet has no folder: a name relative to it waits for the file.
    editor.view.saveAnswers.push_back(EditorView::SaveAnswer::Discard);
    ASSERT_TRUE(editor.session.New());
    editor.session.EditField(TaskField::Picture, "p.bmp");
    EXPECT_TRUE(editor.view.picture.waitsForTheFile);
    EXPECT_EQ(editor.view.picture.path, "");
    // A name from the root does not depend on the task's folder, so it is found even before the
    // first save.
    editor.session.EditField(TaskField::Picture, "/srv/p.bmp");
    EXPECT_FALSE(editor.view.picture.waitsForTheFile);
    EXPECT_EQ(editor.view.picture.path, "/srv/p.bmp");
    // A picture needs the task's folder: "Нет" keeps the task unsaved.
    EXPECT_FALSE(editor.session.EnsureTaskFolder());
    EXPECT_EQ(editor.view.asked.back().find("Сохранить его сейчас?") != std::string::npos, true);
    EXPECT_EQ(editor.session.FilePath(), "");
}

// What the page says under a question's picture, in the area of the pupil's window (353 × 218).
TEST(EditorSession, WhatIsSaidOfAPicture) {
    struct Case {
        PictureLocation picture;
        teaching::PictureProbe::Result load;
        std::string note;
    };
    // The size 353 × 218 still fits; one pixel more does not. The visible part is the smaller
    // value in each direction: 354 × 100 leaves 353 × 100, and 20 × 1000 leaves 20 × 218. In the
    // first two rows the location alone decides, whatever the load result.
    const std::vector<Case> cases = {
        {{"", "", false}, {}, "Без рисунка."},
        {{"p.bmp", "", true},
         {},
         "Задание ещё не сохранено: рисунок ищется в папке файла задания."},
        {{"p.bmp", "/t/p.bmp", false}, {true, "", 353, 218}, "Рисунок 353 × 218."},
        {{"p.bmp", "/t/p.bmp", false}, {true, "", 0, 0}, "Рисунок 0 × 0."},
        {{"p.bmp", "/t/p.bmp", false},
         {true, "", 354, 100},
         "Рисунок 354 × 100. Ученик увидит только его левую верхнюю часть 353 × 100: выберите "
         "рисунок заново, и он будет уменьшен."},
        {{"p.bmp", "/t/p.bmp", false},
         {true, "", 20, 1000},
         "Рисунок 20 × 1000. Ученик увидит только его левую верхнюю часть 20 × 218: выберите "
         "рисунок заново, и он будет уменьшен."},
        {{"p.bmp", "/t/p.bmp", false},
         {false, "Stream read error", 0, 0},
         "Ученик увидит вместо рисунка сообщение: «Stream read error.»"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(teaching::PictureNote(c.picture, c.load, 353, 218), c.note) << c.note;
}

// A finding's line leads to its question and the field of that line.
TEST(EditorSession, AFindingLeadsToItsQuestionAndField) {
    TempDir dir;
    WriteFile(dir / "t.txt", kTwo);
    struct Case {
        int question;
        std::int64_t line;
        int shown;  // -1: nothing happens
        TaskField focus;
    };
    const std::vector<Case> cases = {
        {1, 1, 1, TaskField::Question}, {1, 6, 1, TaskField::Picture},
        {2, 7, 2, TaskField::Question}, {2, 8, 2, TaskField::Correct},
        {2, 11, 2, TaskField::Wrong3},  {2, 12, 2, TaskField::Picture},
        {2, 0, 2, TaskField::Question}, {2, 13, 2, TaskField::Question},
        {2, 6, 2, TaskField::Question}, {0, 3, -1, TaskField::Wrong2},
        {3, 13, -1, TaskField::Wrong2}, {-1, 1, -1, TaskField::Wrong2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.question) + ":" + std::to_string(c.line));
        Editor editor;
        ASSERT_TRUE(editor.session.Open(dir / "t.txt"));
        // Set after opening, which shows a question itself. Wrong2 is a field no successful row
        // expects, so finding it untouched means the focus was not moved.
        editor.view.shown = -1;
        editor.view.focus = TaskField::Wrong2;
        editor.session.ChooseFinding(c.question, c.line);
        EXPECT_EQ(editor.view.shown, c.shown);
        EXPECT_EQ(editor.view.focus, c.focus);
    }
}

// When the check runs: after the pause of every change; on the state it started with; once more
// when the task changed meanwhile or the teacher asked again; past the limit only when asked.
TEST(EditorSession, WhenTheCheckRuns) {
    TempDir dir;
    WriteFile(dir / "t.txt", kTwo);
    Editor editor;
    ASSERT_TRUE(editor.session.Open(dir / "t.txt"));
    EXPECT_TRUE(editor.view.waiting);
    editor.session.CheckNow();
    EXPECT_FALSE(editor.view.waiting);
    ASSERT_EQ(editor.view.checks.size(), 1u);
    EXPECT_TRUE(editor.session.IsChecking());
    EXPECT_EQ(editor.view.checks[0].pictureFolder, dir.Path());
    EXPECT_EQ(editor.view.checks[0].task->QuestionCount(), 2);
    // Runs a recorded request by its number, so a test decides when each outcome arrives. at()
    // throws for a request that was not made instead of reading past the end.
    const auto run = [&](std::size_t k) {
        return teaching::RunCheck(editor.view.checks.at(k), dir.Path(), nullptr, nullptr);
    };

    // Edited meanwhile: the outcome is for an older task, and the check starts again on this one.
    editor.session.EditField(TaskField::Correct, "b");
    EXPECT_TRUE(editor.view.waiting);
    // The outcome carries the revision it was started with. That one is older than the task now,
    // so nothing is shown and a new check starts at once, without another pause.
    editor.session.CheckDone(run(0));
    EXPECT_TRUE(editor.view.findings.empty());
    ASSERT_EQ(editor.view.checks.size(), 2u);
    EXPECT_NE(editor.view.checks[1].revision, editor.view.checks[0].revision);
    EXPECT_EQ(editor.view.checks[1].task->Field(1, TaskField::Correct), "b");
    // Asked again while it runs: once more after it.
    editor.session.CheckNow();
    // A request made during a check is remembered and not started alongside: the count stays at 2
    // until the outcome arrives.
    EXPECT_EQ(editor.view.checks.size(), 2u);
    editor.session.CheckDone(run(1));
    EXPECT_TRUE(editor.view.findings.empty());
    ASSERT_EQ(editor.view.checks.size(), 3u);
    editor.session.CheckDone(run(2));
    EXPECT_FALSE(editor.session.IsChecking());
    ASSERT_EQ(editor.view.findings.size(), 1u);
    // Refers into the vector of findings, so it is valid only until the next findings are added.
    // Use it before the next check or opening that shows some.
    const EditorFindings& found = editor.view.findings[0];
    ASSERT_EQ(found.rows.size(), 1u);
    EXPECT_EQ(found.rows[0].severity, teaching::Severity::Error);
    EXPECT_EQ(found.rows[0].question, 1);
    EXPECT_EQ(found.rows[0].line, 3);
    EXPECT_EQ(found.summary,
              "Проверка: ошибок 1, предупреждений 0. Нажмите на строку, чтобы перейти к вопросу.");
    // Entry 0 belongs to the task as a whole, so two questions give three marks and question 1 is
    // found at index 1.
    EXPECT_EQ(found.marks, (std::vector<QuestionMark>{QuestionMark::None, QuestionMark::Error,
                                                      QuestionMark::None}));
    // Nothing of it is saved.
    EXPECT_EQ(ReadFile(dir / "t.txt"), kTwo);

    // Past the limit the pause does not start a check, and what was found before goes.
    std::string big;
    // One question more than the limit, the smallest task for which the pause no longer leads to a
    // check.
    for (int q = 1; q <= teaching::kLiveCheckLimit + 1; ++q)
        big += "q" + std::to_string(q) + "\r\na\r\nb\r\nc\r\nd\r\n\r\n";
    WriteFile(dir / "big.txt", big);
    editor.session.CheckNow();
    editor.session.EditField(TaskField::Wrong3, "x");
    EXPECT_TRUE(editor.view.waiting);
    // Succeeds over an unsaved edit with no answer queued, unlike New, which would be refused
    // here. A check of the small task is still running at this point.
    ASSERT_TRUE(editor.session.Open(dir / "big.txt"));
    EXPECT_FALSE(editor.view.waiting);
    ASSERT_EQ(editor.view.findings.size(), 2u);
    EXPECT_TRUE(editor.view.findings[1].rows.empty());
    EXPECT_FALSE(editor.view.findings[1].newMarks);
    EXPECT_EQ(editor.view.findings[1].summary,
              "В задании больше 100000 вопросов: проверка — по кнопке «Проверить» (F7).");
    // The outcome of the small task's check is not shown, nor checked again by itself.
    editor.session.CheckDone(run(3));
    EXPECT_EQ(editor.view.findings.size(), 2u);
    EXPECT_EQ(editor.view.checks.size(), 4u);
    // Asked, it is checked.
    editor.session.CheckNow();
    ASSERT_EQ(editor.view.checks.size(), 5u);
    EXPECT_EQ(editor.view.checks[4].task->QuestionCount(), teaching::kLiveCheckLimit + 1);
    EXPECT_EQ(editor.view.checks[4].pictureFolder, dir.Path());
}

// What the findings say: a question nobody has written in yet is one line to fill it in, a
// letter without a code page form is told with what saving will do, a check that failed says so.
TEST(EditorSession, WhatTheFindingsSay) {
    TempDir dir;
    WriteFile(dir / "t.txt", kTwo);
    Editor editor;
    ASSERT_TRUE(editor.session.Open(dir / "t.txt"));
    editor.session.EditField(TaskField::Correct, "√");
    editor.session.AddQuestion();
    editor.session.CheckNow();
    editor.session.CheckDone(
        teaching::RunCheck(editor.view.checks.back(), dir.Path(), nullptr, nullptr));
    ASSERT_EQ(editor.view.findings.size(), 1u);
    // Valid until the next CheckDone adds to the vector, so the checks that need it come before
    // the made-up outcomes below.
    const EditorFindings& found = editor.view.findings.back();
    std::vector<std::string> texts;
    for (const teaching::FindingRow& row : found.rows)
        texts.push_back(row.text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("знака «√» (вопрос 1)"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("предложит сохранить файл в кодировке UTF-8"), std::string::npos);
    // The letter concerns the file as a whole, so its row has question 0 and question 1 gets no
    // mark, although the text names it.
    EXPECT_EQ(found.rows[0].question, 0);
    EXPECT_EQ(texts.back(), "Вопрос 2 пуст: напишите вопрос и ответы.");
    EXPECT_EQ(found.rows.back().line, 7);
    // Six empty lines give one row, not one for each field.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), texts.back()), 1);
    EXPECT_EQ(found.marks.at(2), QuestionMark::Warning);
    EXPECT_EQ(found.marks.at(1), QuestionMark::None);
    EXPECT_NE(found.summary.find(" При сохранении программа предложит кодировку UTF-8."),
              std::string::npos)
        << found.summary;

    CheckOutcome failed;
    // The task has not changed since the last request, so this revision is still current and the
    // outcome is shown instead of dropped as outdated.
    failed.revision = editor.view.checks.back().revision;
    failed.failed = "Disk full";
    // An outcome is handed in for a running check, so one is started first.
    editor.session.CheckNow();
    editor.session.CheckDone(failed);
    EXPECT_EQ(editor.view.findings.back().summary, "Проверка не удалась: Disk full.");
    EXPECT_FALSE(editor.view.findings.back().newMarks);

    CheckOutcome refused;
    refused.revision = failed.revision;
    refused.refused = "нельзя";
    editor.session.CheckNow();
    editor.session.CheckDone(refused);
    EXPECT_EQ(editor.view.findings.back().summary, "Проверка: задание нельзя сохранить.");
    // A refused task does bring new marks, an empty set, whereas the failed check above brings
    // none.
    EXPECT_TRUE(editor.view.findings.back().newMarks);
    EXPECT_TRUE(editor.view.findings.back().marks.empty());

    // A task without a trap.
    editor.view.saveAnswers.push_back(EditorView::SaveAnswer::Discard);
    editor.session.New();
    // Fills the single question that New created. The picture stays empty, which is no finding,
    // and the answers differ from each other, so the check ends without a row.
    for (const auto& [field, text] :
         std::vector<std::pair<TaskField, std::string>>{{TaskField::Question, "2+2?"},
                                                        {TaskField::Correct, "4"},
                                                        {TaskField::Wrong1, "3"},
                                                        {TaskField::Wrong2, "5"},
                                                        {TaskField::Wrong3, "22"}})
        editor.session.EditField(field, text);
    editor.session.CheckNow();
    editor.session.CheckDone(
        teaching::RunCheck(editor.view.checks.back(), dir.Path(), nullptr, nullptr));
    EXPECT_EQ(editor.view.findings.back().summary, "Проверка: ошибок нет.");
    EXPECT_TRUE(editor.view.findings.back().rows.empty());
}

}  // namespace
