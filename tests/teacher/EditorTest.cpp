// The teacher's editor as a teacher uses it, offscreen and through objectNames: a whole task
// written from a new file with a converted JPEG down to the saved bytes, which the pupil's engine
// then loads; undo and redo and the keys people know; a file that saving will change; a save
// that fails; the recent files; the preview in the pupil's window.
#include <QAbstractFileIconProvider>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QUndoStack>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "../ui/UiTestKit.h"
#include "engine/ResultReport.h"
#include "engine/TaskLoader.h"
#include "layout/Fonts.h"
#include "pictures/PictureLoader.h"
#include "platform/CodePage.h"
#include "teacher/EditorPage.h"
#include "teacher/FindingsList.h"
#include "teacher/PictureImport.h"
#include "teacher/PreviewWindow.h"
#include "teacher/Program.h"
#include "teacher/Prompts.h"
#include "teacher/QuestionList.h"
#include "teacher/ResultsPage.h"
#include "teacher/TeacherWindow.h"
#include "teaching/PictureNames.h"
#include "tests/support/QtTestSetup.h"
#include "ui/Unit1.h"

using teacher::Prompts;
using teaching::TaskField;

namespace {

// Answers every box and file choice from its queue, and records what the teacher was told.
class ScriptedPrompts final : public Prompts {
  public:
    // With no answer queued this is Cancel, the choice that keeps the open task. The question is
    // recorded before the answer is taken, so `asked` also shows questions that fell back to the
    // default.
    SaveAnswer AskSave(QWidget*, const QString& text) override {
        asked << text;
        return Take(saveAnswers, SaveAnswer::Cancel);
    }
    // Shares the `asked` list with AskSave but has a queue of its own: the size of `asked` counts
    // both kinds of question in the order they came, while a test scripts each kind separately.
    bool Confirm(QWidget*, const QString& text) override {
        asked << text;
        return Take(confirms, false);
    }
    // Needs no answer, so it has no queue. Messages and warnings go to separate lists, which lets
    // a test claim that a save passed without a single warning.
    void Inform(QWidget*, const QString& text) override { told << text; }
    void Warn(QWidget*, const QString& text) override { warned << text; }
    // The three choosers give an empty name when nothing is queued, as QFileDialog does when it is
    // cancelled. They leave no trace in `asked`: a test can queue a file name for a save and still
    // require that the teacher was asked nothing.
    QString ChooseTaskToOpen(QWidget*, const QString&) override { return Take(openNames, {}); }
    QString ChooseTaskToSave(QWidget*, const QString&) override { return Take(saveNames, {}); }
    QString ChoosePicture(QWidget*, const QString&) override { return Take(pictureNames, {}); }

    // First in, first out, and filled before the action that asks, since the answer is taken while
    // the box would be open. For example `confirms = {false, true}` refuses the first save and
    // accepts the second.
    std::deque<SaveAnswer> saveAnswers;
    std::deque<bool> confirms;
    std::deque<QString> openNames, saveNames, pictureNames;
    QStringList asked, told, warned;

  private:
    // Returns and removes the front answer, or gives `otherwise` when the queue is empty, so an
    // unscripted box cannot block a test.
    template <class T>
    static T Take(std::deque<T>& queue, T otherwise) {
        if (queue.empty())
            return otherwise;
        // Copied out before pop_front, which destroys the element that front() refers to.
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};

// Makes expected bytes from the UTF-8 literals of this source. It is meant for text that
// Windows-1251 can hold; a UTF-8 task's expected bytes are written out directly instead.
std::string Cp1251(const std::string& utf8) {
    return platform::Utf8ToCp1251(utf8).value();
}

// The program's window with its editor page, shown offscreen.
struct Editor {
    // The page is created with plain `new` and handed to the window; nothing in this struct
    // deletes it. TheRecentFilesReachTheDiskAfterTheFrame counts on the page being gone once the
    // struct goes out of scope.
    Editor() {
        page = new teacher::EditorPage(prompts, {"/net", "teacher"});
        window.AddPage(page, QStringLiteral("Задания"));
        window.show();
        // An exception ends the test at once. QVERIFY would merely return from this constructor,
        // and the test would go on with a window that takes no focus or clicks.
        if (!QTest::qWaitForWindowExposed(&window))
            throw std::runtime_error("the window is not shown");
    }
    // Searches from the window, so it reaches the window's own "Pages" as well as the page's
    // widgets. The preview is a window apart: tests pass it to uitest::Get themselves.
    template <class T>
    T* Get(const char* name) {
        return uitest::Get<T>(window, name);
    }
    QLineEdit* Field(const char* name) { return Get<QLineEdit>(name); }
    // Types into a field as the teacher does, one key at a time.
    void Type(const char* field, const QString& text) {
        // The cursor goes to the end with nothing selected, so typing appends: "!" typed into "a"
        // gives "a!". To replace text, a test first removes it with Backspace. The focus stays in
        // the field for the keys that follow.
        QLineEdit* edit = Field(field);
        edit->setFocus();
        edit->end(false);
        uitest::TypeText(edit, text);
    }
    void Click(const char* button) { QTest::mouseClick(Get<QPushButton>(button), Qt::LeftButton); }
    void Key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(widget, key, modifiers);
    }
    // Reads the model and not the widget, so a test can check that the two agree. Questions count
    // from 1, and the text is UTF-8 whatever encoding the file will have.
    std::string ModelField(int q, TaskField field) { return page->Model().Question(q)[field]; }

    // Declared before `window` and therefore destroyed after it, as members go in reverse order:
    // the page puts its questions to this object for as long as it lives.
    ScriptedPrompts prompts;
    teacher::TeacherWindow window;
    teacher::EditorPage* page;
};

// The questions the pupil's engine reads from a file, decoded, answers as in the file.
std::vector<std::vector<std::string>> PupilQuestions(const QString& path) {
    // Goes through the pupil's own loader and store, so a test compares what the pupil gets and
    // not what the editor believes it wrote. The outer vector counts from 0 though the store
    // counts from 1: `at(0).at(5)` is the picture of question 1, with the text at 0 and the
    // answers at 1 to 4.
    engine::QuestionStore store;
    engine::TaskLoader::Read(uitest::Native(path), store);
    // The store hands out the file's bytes, and its encoding is known only after Read. The lambda
    // therefore asks the store at each call and turns Windows-1251 into UTF-8, leaving UTF-8 as it
    // is.
    const auto text = [&](std::string_view bytes) {
        return store.Encoding() == platform::TextEncoding::Utf8 ? std::string(bytes)
                                                                : platform::Cp1251ToUtf8(bytes);
    };
    std::vector<std::vector<std::string>> out;
    for (std::int32_t q = 1; q <= store.QuestionCount(); ++q) {
        out.push_back({text(store.QuestionText(q)), text(store.FileAnswer(q, 1)),
                       text(store.FileAnswer(q, 2)), text(store.FileAnswer(q, 3)),
                       text(store.FileAnswer(q, 4)), text(store.PictureName(q))});
    }
    return out;
}

}  // namespace

// Qt Test runs the private slots as tests, each on temporary folders and windows of its own; what
// they have in common is the stored settings. A failed QVERIFY or QCOMPARE returns from the
// function it stands in, so inside a lambda it leaves the lambda alone. Q_OBJECT in a .cpp file
// needs the moc output included at its end.
class EditorTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls this before each test. Recent files outlive a window, so without the clearing
    // one test's files would turn up in the next one's list. The two names must be those under
    // which the page stores its settings.
    void init() {
        QSettings(QStringLiteral("schooltest"), QStringLiteral("schooltest-teacher")).clear();
    }

    // The file dialogs speak Qt's Russian, "Папка" included.
    void TheDialogsSpeakQtsRussian() {
        // The translator is checked through two Qt modules, one text from Qt Gui and one from Qt
        // Widgets. It is removed and deleted at the end so that later tests run without it.
        QTranslator* russian = teacher::InstallQtRussian(*QCoreApplication::instance());
        QVERIFY(russian != nullptr);
        QTemporaryDir dir;
        QCOMPARE(QAbstractFileIconProvider().type(QFileInfo(dir.path())), QStringLiteral("Папка"));
        QCOMPARE(QFileDialog::tr("Look in:"), QStringLiteral("Перейти к:"));
        QCoreApplication::removeTranslator(russian);
        delete russian;
    }

    void TheEditorIsTheFirstPage() {
        Editor editor;
        auto* pages = editor.Get<QTabWidget>("Pages");
        QCOMPARE(pages->count(), 1);
        QCOMPARE(pages->tabText(0), QStringLiteral("Задания"));
        QCOMPARE(pages->widget(0), editor.page);
        // A new task starts with one empty question, and nothing to save yet.
        QCOMPARE(editor.Get<QListView>("QuestionList")->model()->rowCount(), 1);
        QVERIFY(!editor.page->IsModified());
    }

    // One whole task from a new file, with a JPEG that becomes a bitmap, to the saved bytes; the
    // pupil's engine then reads the intended questions and loads the picture.
    void AWholeTaskWithAConvertedPhoto() {
        // The order matters here: the picture cannot be taken before the task has a folder, and
        // the second question is added after the first save, so the final bytes show that a later
        // save writes the whole task.
        QTemporaryDir dir;
        const QString photo = dir.filePath(QStringLiteral("Фото карты (1).jpg"));
        QImage big(1400, 1000, QImage::Format_RGB32);
        big.fill(QColor(30, 120, 200));
        QVERIFY(big.save(photo, "JPG"));
        // Kept to show at the end that the import left the teacher's photo as it was, byte for
        // byte.
        const std::string photoBytes = uitest::ReadBytes(photo);
        QDir(dir.path()).mkdir(QStringLiteral("уроки"));
        // Chosen without an extension; FilePath must come back with ".txt" added.
        const QString task = dir.filePath(QStringLiteral("уроки/география"));

        Editor editor;
        editor.Type("QuestionText", QStringLiteral("Столица России?"));
        editor.Type("CorrectAnswer", QStringLiteral("Москва"));
        editor.Type("WrongAnswer1", QStringLiteral("Киев"));
        editor.Type("WrongAnswer2", QStringLiteral("Минск"));
        editor.Type("WrongAnswer3", QStringLiteral("Рига"));
        // The row follows the typing, before anything is saved. Its text is the question's number,
        // a point and the question itself.
        QCOMPARE(editor.Get<QListView>("QuestionList")->model()->index(0, 0).data().toString(),
                 QStringLiteral("1. Столица России?"));
        QVERIFY(editor.page->IsModified());

        // A picture needs the task's folder: the editor offers to save first. "Нет" leaves
        // everything as it was; "Да" saves and goes on to the picture.
        editor.prompts.confirms.push_back(false);
        editor.Click("ChoosePicture");
        QCOMPARE(editor.prompts.asked.size(), 1);
        QVERIFY(editor.prompts.asked.first().contains(QStringLiteral("Сохранить его сейчас?")));
        QVERIFY(editor.page->FilePath().isEmpty());
        QCOMPARE(editor.Field("PictureName")->text(), QString());
        // One click draws on three queues in turn: yes to saving, the name to save under, then the
        // photo. With one of them missing, the click would end as if the teacher had cancelled
        // there.
        editor.prompts.confirms.push_back(true);
        editor.prompts.saveNames.push_back(task);
        editor.prompts.pictureNames.push_back(photo);
        editor.Click("ChoosePicture");
        QCOMPARE(editor.prompts.asked.size(), 2);
        QCOMPARE(editor.page->FilePath(), task + QStringLiteral(".txt"));
        // The name made from "Фото карты (1).jpg": spaces become underscores, the brackets go, and
        // the ending becomes that of a bitmap.
        const QString pictureName = QStringLiteral("Рисунки/Фото_карты_1.bmp");
        QCOMPARE(editor.Field("PictureName")->text(), pictureName);
        // The height decides: 1000 comes down to 218, and 1400 × 0.218 = 305.2 is rounded to 305.
        QCOMPARE(editor.Get<QLabel>("PictureView")->pixmap().size(), QSize(305, 218));
        // The status line gives the photo's size before scaling, so the teacher sees that it was
        // reduced.
        QVERIFY(editor.Get<QLabel>("StatusLine")->text().contains(QStringLiteral("1400 × 1000")));

        // The new question is also selected, so the fields below belong to question 2.
        editor.Click("AddQuestion");
        QCOMPARE(editor.page->CurrentQuestion(), 2);
        editor.Type("QuestionText", QStringLiteral("Что больше?"));
        editor.Type("CorrectAnswer", QStringLiteral("3 & 4 вместе"));
        editor.Type("WrongAnswer1", QStringLiteral("3"));
        editor.Type("WrongAnswer2", QStringLiteral("2"));
        editor.Type("WrongAnswer3", QStringLiteral("1"));
        QTest::keyClick(&editor.window, Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(!editor.page->IsModified());
        QVERIFY(editor.prompts.warned.isEmpty());

        // Six lines to a question, each ended by CR LF, the picture's line present even when it is
        // empty. The teacher types one "&", but the file holds "&&", because a single "&" in a
        // button's caption marks a shortcut letter instead of being shown.
        const std::string expected = Cp1251(
            "Столица России?\r\nМосква\r\nКиев\r\nМинск\r\nРига\r\nРисунки/Фото_карты_1.bmp\r\n"
            "Что больше?\r\n3 && 4 вместе\r\n3\r\n2\r\n1\r\n\r\n");
        QCOMPARE(uitest::ReadBytes(task + QStringLiteral(".txt")), expected);
        const std::vector<std::vector<std::string>> intended = {
            {"Столица России?", "Москва", "Киев", "Минск", "Рига", "Рисунки/Фото_карты_1.bmp"},
            {"Что больше?", "3 && 4 вместе", "3", "2", "1", ""}};
        // The doubled "&&" is expected here too, since the loader returns answers as they stand in
        // the file.
        QCOMPARE(PupilQuestions(task + QStringLiteral(".txt")), intended);

        // The bitmap is one the pupil's picture library loads, the photo is untouched.
        const QString bitmap = dir.filePath(QStringLiteral("уроки/") + pictureName);
        QCOMPARE(pictures::LoadPicture(uitest::Native(bitmap)).size(), QSize(305, 218));
        QCOMPARE(uitest::ReadBytes(photo), photoBytes);
    }

    // Every kind of picture a teacher may choose: what the task then names, and what is written.
    // A task written at home and saved onto the share takes its pictures with it: copied into
    // the new folder's "Рисунки" under names taken there by nobody, the names in the task
    // rewritten; a picture already there is left alone. Where the copies cannot be made, the
    // teacher is told before anything is saved.
    void SaveAsCarriesThePictures() {
        QTemporaryDir home;
        QTemporaryDir share;
        QDir(home.path()).mkdir(QStringLiteral("Рисунки"));
        // Bitmaps of different sizes, so that the bytes tell which file landed under which name.
        const std::string map = uitest::BitmapBytes(40, 30);
        const std::string plan = uitest::BitmapBytes(20, 10);
        uitest::WriteBytes(home.filePath(QStringLiteral("Рисунки/карта.bmp")), map);
        uitest::WriteBytes(home.filePath(QStringLiteral("plan.BMP")), plan);
        // Four cases in one task: a picture whose name is already taken on the share, one lying
        // beside the task with an upper-case ending, the same file named in another case, and a
        // picture that does not exist.
        uitest::WriteBytes(home.filePath(QStringLiteral("t.txt")),
                           "q1\r\na\r\nb\r\nc\r\nd\r\nРисунки/карта.bmp\r\n"
                           "q2\r\na\r\nb\r\nc\r\nd\r\nplan.BMP\r\n"
                           "q3\r\na\r\nb\r\nc\r\nd\r\nPLAN.bmp\r\n"
                           "q4\r\na\r\nb\r\nc\r\nd\r\nнет.bmp\r\n");
        // Someone else's picture of the same name on the share is not overwritten.
        QDir(share.path()).mkdir(QStringLiteral("Рисунки"));
        const std::string theirs = uitest::BitmapBytes(5, 5);
        uitest::WriteBytes(share.filePath(QStringLiteral("Рисунки/карта.bmp")), theirs);

        Editor editor;
        QVERIFY(editor.page->OpenTask(home.filePath(QStringLiteral("t.txt"))));
        // A question other than the first, so that the check after saving shows that rewriting the
        // picture names does not move the selection.
        editor.page->SelectQuestion(2);
        const QString saved = share.filePath(QStringLiteral("урок.txt"));
        editor.prompts.saveNames.push_back(saved);
        QVERIFY(editor.page->SaveTaskAs());
        // The copies can be made here, so saving elsewhere needs no confirmation, not even for the
        // picture that was missing from the start.
        QVERIFY(editor.prompts.asked.isEmpty());
        QCOMPARE(editor.page->CurrentQuestion(), 2);
        QVERIFY(!editor.page->IsModified());
        QCOMPARE(uitest::ReadBytes(share.filePath(QStringLiteral("Рисунки/карта.bmp"))), theirs);
        const auto pictures = PupilQuestions(saved);
        // "карта.bmp" is taken on the share, so the copy becomes "карта-2.bmp". "plan.BMP" gets a
        // lower-case ending, and question 3's "PLAN.bmp" is recognised as the same file: both
        // questions name one copy instead of getting a second one.
        QCOMPARE(pictures.at(0).at(5), std::string("Рисунки/карта-2.bmp"));
        QCOMPARE(pictures.at(1).at(5), std::string("Рисунки/plan.bmp"));
        QCOMPARE(pictures.at(2).at(5), std::string("Рисунки/plan.bmp"));
        // Missing at home already: the name stays, and the check names it.
        QCOMPARE(pictures.at(3).at(5), std::string("нет.bmp"));
        QCOMPARE(uitest::ReadBytes(share.filePath(QStringLiteral("Рисунки/карта-2.bmp"))), map);
        QCOMPARE(uitest::ReadBytes(share.filePath(QStringLiteral("Рисунки/plan.bmp"))), plan);
        QCOMPARE(pictures::LoadPicture(
                     uitest::Native(share.filePath(QStringLiteral("Рисунки/карта-2.bmp"))))
                     .size(),
                 QSize(40, 30));
        QVERIFY(editor.Get<QLabel>("StatusLine")->text().contains(QStringLiteral("скопировано")));
        // Saving again into the same folder copies nothing more.
        QVERIFY(editor.page->SaveTask());
        // QDir::count includes "." and "..", so 5 means three files: the other person's
        // "карта.bmp", "карта-2.bmp" and "plan.bmp". A second round of copying would raise the
        // number.
        QCOMPARE(QDir(share.filePath(QStringLiteral("Рисунки"))).count(), 5u);

        // A folder where "Рисунки" cannot be made: asked first; "Нет" saves nothing.
        QTemporaryDir stick;
        // A plain file holds the name, so the folder cannot be created beside it.
        uitest::WriteBytes(stick.filePath(QStringLiteral("Рисунки")), "not a folder");
        QVERIFY(editor.page->OpenTask(home.filePath(QStringLiteral("t.txt"))));
        editor.prompts.saveNames.push_back(stick.filePath(QStringLiteral("урок.txt")));
        editor.prompts.confirms.push_back(false);
        // Refusing must leave no half-done change: no task file at the new place, the old path
        // still the current one, and the model's picture names not rewritten. The question itself
        // names the pictures left behind and says that the test will not start.
        QVERIFY(!editor.page->SaveTaskAs());
        QCOMPARE(editor.prompts.asked.size(), 1);
        QVERIFY(editor.prompts.asked.first().contains(QStringLiteral("карта.bmp, plan.BMP")));
        QVERIFY(editor.prompts.asked.first().contains(QStringLiteral("тест не начнётся")));
        QVERIFY(!QFile::exists(stick.filePath(QStringLiteral("урок.txt"))));
        QCOMPARE(editor.page->FilePath(), home.filePath(QStringLiteral("t.txt")));
        QCOMPARE(editor.ModelField(1, TaskField::Picture), std::string("Рисунки/карта.bmp"));
    }

    void PicturesAreTakenAsThePupilCanSeeThem() {
        QTemporaryDir dir;
        const QString task = dir.filePath(QStringLiteral("task"));
        const QString outside = dir.filePath(QStringLiteral("outside"));
        QDir().mkpath(task + QStringLiteral("/old"));
        QDir().mkpath(outside);
        // Writes PNG data whatever the path ends in, which is how "map.bmp" below comes to hold a
        // PNG. The colour is half transparent, so the conversion also meets an image with an alpha
        // channel.
        const auto png = [](const QString& path, int w, int h) {
            QImage image(w, h, QImage::Format_ARGB32);
            image.fill(QColor(0, 0, 255, 128));
            image.save(path, "PNG");
        };
        uitest::WriteBytes(task + QStringLiteral("/old/flag.bmp"), uitest::BitmapBytes(40, 30));
        uitest::WriteBytes(outside + QStringLiteral("/flag.BMP"), uitest::BitmapBytes(40, 30));
        uitest::WriteBytes(outside + QStringLiteral("/scan.bmp"), uitest::BitmapBytes(1400, 436));
        uitest::WriteBytes(outside + QStringLiteral("/notes.txt"), "not a picture");
        png(outside + QStringLiteral("/map.bmp"), 100, 50);  // a PNG under a bitmap's name
        png(task + QStringLiteral("/tall.png"), 100, 1000);
        // One picture to choose and what must come of it. `converted` is false both when the file
        // is named where it lies and when it is copied as it is.
        struct Case {
            QString source;
            QString name;  // empty: refused
            QSize size;
            bool converted;
        };
        // All cases share one task folder and run in this order; the second "tall.png" gets "-2"
        // because the first one is there. A fitting bitmap inside the folder keeps its place, one
        // from outside is copied. A picture is converted when it is too large or its content is no
        // bitmap, whatever its name: the scan goes to 353 wide, and 436 × 353 / 1400 = 109.9 gives
        // 110; the tall picture goes to 218 high, and 100 × 0.218 = 21.8 gives 22.
        const std::vector<Case> cases = {
            {task + QStringLiteral("/old/flag.bmp"),
             QStringLiteral("old/flag.bmp"),
             {40, 30},
             false},
            {outside + QStringLiteral("/flag.BMP"),
             QStringLiteral("Рисунки/flag.bmp"),
             {40, 30},
             false},
            {outside + QStringLiteral("/scan.bmp"),
             QStringLiteral("Рисунки/scan.bmp"),
             {353, 110},
             true},
            {outside + QStringLiteral("/map.bmp"),
             QStringLiteral("Рисунки/map.bmp"),
             {100, 50},
             true},
            {task + QStringLiteral("/tall.png"),
             QStringLiteral("Рисунки/tall.bmp"),
             {22, 218},
             true},
            // The second time the name is in use.
            {task + QStringLiteral("/tall.png"),
             QStringLiteral("Рисунки/tall-2.bmp"),
             {22, 218},
             true},
            {outside + QStringLiteral("/notes.txt"), QString(), {}, false},
            {outside + QStringLiteral("/missing.png"), QString(), {}, false},
        };
        for (const Case& c : cases) {
            const std::string before = uitest::ReadBytes(c.source);
            // Both outcomes are checked against the name: an import that succeeds fails the test
            // if the case expects a refusal, and a refusal fails it if the case expects a name.
            try {
                const teacher::ImportedPicture got =
                    teacher::ImportPicture(c.source, task, platform::TextEncoding::Cp1251);
                QVERIFY2(!c.name.isEmpty(), qPrintable(c.source));
                QCOMPARE(got.name, c.name);
                QCOMPARE(got.converted, c.converted);
                // Loaded through the pupil's picture library and by the returned name, relative to
                // the task's folder, just as a task refers to it.
                const QImage shown =
                    pictures::LoadPicture(uitest::Native(task + QStringLiteral("/") + got.name));
                QCOMPARE(shown.size(), c.size);
            } catch (const teacher::ImportFailed& failed) {
                QVERIFY2(c.name.isEmpty(), failed.what());
            }
            // Checked after a refusal as well as after a success: the chosen file is read and
            // never altered.
            QCOMPARE(uitest::ReadBytes(c.source), before);
        }
    }

    // What already lies in the task's folder under the names an import would take: a file named
    // "Рисунки" is refused, not passed by; a link to nowhere or a hidden file under the picture's
    // name makes it take the next free name.
    void PicturesAreNotPutWhereTheFolderOrTheNameIsTaken() {
        // `layOut` fills a fresh task folder before the import, so unlike the cases of the test
        // above these do not depend on their order. `what` is the text shown when a case fails.
        struct Case {
            const char* what;
            std::function<void(const QString& task)> layOut;
            QString name;  // empty: refused
        };
        const std::vector<Case> cases = {
            {"a file named Рисунки",
             [](const QString& task) {
                 uitest::WriteBytes(task + QStringLiteral("/Рисунки"), "not a folder");
             },
             QString()},
            {"a link named Рисунки to nowhere",
             [](const QString& task) {
                 // QFile::exists is false for a link whose target is missing, so a check by
                 // existence alone would take "Рисунки" for free. A failure here leaves just the
                 // lambda, and the import then runs on a folder that was not laid out.
                 QVERIFY(
                     QFile::link(task + QStringLiteral("/нет"), task + QStringLiteral("/Рисунки")));
             },
             QString()},
            {"a link to nowhere under the picture's name",
             [](const QString& task) {
                 // The name looks free to an existence check, yet writing to it would follow the
                 // link and create "нет.bmp" in the task's folder. The import must move on to
                 // "-2".
                 QVERIFY(QDir().mkpath(task + QStringLiteral("/Рисунки")));
                 QVERIFY(QFile::link(task + QStringLiteral("/нет.bmp"),
                                     task + QStringLiteral("/Рисунки/photo.bmp")));
             },
             QStringLiteral("Рисунки/photo-2.bmp")},
            {"a hidden name differing in case",
             [](const QString& task) {
                 QVERIFY(QDir().mkpath(task + QStringLiteral("/Рисунки")));
                 // Two obstacles in a row: "PHOTO.BMP" counts as "photo.bmp" because case is
                 // ignored, and "photo-2.bmp" is a link to nowhere. The first free name is
                 // therefore "photo-3.bmp".
                 uitest::WriteBytes(task + QStringLiteral("/Рисунки/PHOTO.BMP"), "x");
                 QVERIFY(QFile::link(task + QStringLiteral("/нет.bmp"),
                                     task + QStringLiteral("/Рисунки/photo-2.bmp")));
             },
             QStringLiteral("Рисунки/photo-3.bmp")},
        };
        for (const Case& c : cases) {
            QTemporaryDir dir;
            const QString task = dir.filePath(QStringLiteral("task"));
            QVERIFY(QDir().mkpath(task));
            const QString photo = dir.filePath(QStringLiteral("photo.png"));
            QImage image(60, 40, QImage::Format_RGB32);
            image.fill(Qt::red);
            QVERIFY(image.save(photo, "PNG"));
            c.layOut(task);
            // Taken after the case is laid out and before the import. QDir::System is needed for
            // links to nowhere, which entryList leaves out otherwise.
            const QStringList before = QDir(task).entryList(QDir::AllEntries | QDir::System |
                                                            QDir::Hidden | QDir::NoDotAndDotDot);
            try {
                const teacher::ImportedPicture got =
                    teacher::ImportPicture(photo, task, platform::TextEncoding::Cp1251);
                QVERIFY2(!c.name.isEmpty(), c.what);
                QCOMPARE(got.name, c.name);
                // 60 × 40 fits the picture area, so the PNG becomes a bitmap without being scaled.
                QCOMPARE(pictures::LoadPicture(uitest::Native(task + "/" + got.name)).size(),
                         QSize(60, 40));
            } catch (const teacher::ImportFailed& failed) {
                QVERIFY2(c.name.isEmpty(), failed.what());
                // The refusal has to name the folder that is in the way, as the teacher must
                // remove or rename it.
                QVERIFY2(
                    QString::fromStdString(failed.what()).contains(QStringLiteral("«Рисунки»")),
                    failed.what());
                // Nothing landed in the task's folder instead.
                QCOMPARE(QDir(task).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                              QDir::NoDotAndDotDot),
                         before);
            }
        }
    }

    void UndoRedoAndTheKeysPeopleKnow() {
        Editor editor;
        editor.Type("QuestionText", QStringLiteral("Один"));
        QLineEdit* text = editor.Field("QuestionText");
        // One Ctrl+Z takes back all four letters: keys typed one after another into a field form
        // one undo step. The model and the field are both checked, since undo changes the model
        // and the field has to follow.
        editor.Key(text, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor.ModelField(1, TaskField::Question), std::string());
        QCOMPARE(text->text(), QString());
        editor.Key(text, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(editor.ModelField(1, TaskField::Question), std::string("Один"));
        QCOMPARE(text->text(), QStringLiteral("Один"));

        // The copy becomes question 2 and is selected, so " два" is appended to the copy, giving
        // "Один два", and the first question keeps "Один". Moving it then takes the selection
        // along, to 1 and back to 2.
        editor.Click("DuplicateQuestion");
        editor.Type("QuestionText", QStringLiteral(" два"));
        editor.Click("MoveUp");
        QCOMPARE(editor.ModelField(1, TaskField::Question), std::string("Один два"));
        QCOMPARE(editor.page->CurrentQuestion(), 1);
        editor.Click("MoveDown");
        QCOMPARE(editor.ModelField(2, TaskField::Question), std::string("Один два"));

        // Delete in the list removes the question; in a field it removes a letter.
        auto* list = editor.Get<QListView>("QuestionList");
        // The field still shows question 2, so Home and Delete remove its first letter: "Один два"
        // becomes "дин два" and the number of questions stays 2.
        editor.Key(text, Qt::Key_Home);
        editor.Key(text, Qt::Key_Delete);
        QCOMPARE(editor.ModelField(2, TaskField::Question), std::string("дин два"));
        QCOMPARE(editor.page->Model().QuestionCount(), 2);
        // The same key now means the whole question, because the list has the focus. Undo must
        // bring the question back at its old place with the text it had at the moment of deletion.
        list->setFocus();
        editor.Key(list, Qt::Key_Delete);
        QCOMPARE(editor.page->Model().QuestionCount(), 1);
        QCOMPARE(list->model()->rowCount(), 1);
        editor.Key(list, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor.page->Model().QuestionCount(), 2);
        QCOMPARE(editor.ModelField(2, TaskField::Question), std::string("дин два"));
        QCOMPARE(list->model()->index(1, 0).data().toString(), QStringLiteral("2. дин два"));

        // Back to the start, step by step, and the task is unchanged again.
        while (editor.page->UndoStack().canUndo())
            editor.Key(list, Qt::Key_Z, Qt::ControlModifier);
        // Being modified is judged by the position in the undo history and not by whether anything
        // was ever typed: undoing every step makes the task unmodified again.
        QCOMPARE(editor.page->Model().QuestionCount(), 1);
        QVERIFY(!editor.page->IsModified());

        // A pasted text of two lines becomes one.
        text->setFocus();
        // Takes the place of a paste without using the clipboard. A line break in a field would
        // shift every later line of the file, so it has to become a space.
        text->insert(QStringLiteral("строка\nвторая"));
        QCOMPARE(editor.ModelField(1, TaskField::Question), std::string("строка вторая"));
    }

    void NewOpenAndSaveByTheirKeys() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.txt"));
        // The smallest complete task: one question with an empty picture line.
        uitest::WriteBytes(path, "q\r\na\r\nb\r\nc\r\nd\r\n\r\n");
        Editor editor;
        editor.prompts.openNames.push_back(path);
        QTest::keyClick(&editor.window, Qt::Key_O, Qt::ControlModifier);
        QTRY_COMPARE(editor.page->FilePath(), path);
        QCOMPARE(editor.Field("CorrectAnswer")->text(), QStringLiteral("a"));
        editor.Type("CorrectAnswer", QStringLiteral("!"));
        // Ctrl+N asks about the unsaved change; "Отмена" keeps the task.
        editor.prompts.saveAnswers.push_back(Prompts::SaveAnswer::Cancel);
        // The key goes to the window, not to a field, so it is the window's shortcut that is
        // tested. Cancel is already queued when the question comes.
        QTest::keyClick(&editor.window, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(editor.prompts.asked.size(), 1);
        QCOMPARE(editor.page->FilePath(), path);
        // "Сохранить" saves, then the new task comes.
        editor.prompts.saveAnswers.push_back(Prompts::SaveAnswer::Save);
        QTest::keyClick(&editor.window, Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(editor.page->FilePath(), QString());
        // "a!" in the file proves that the save came before the fields were emptied for the new
        // task.
        QCOMPARE(uitest::ReadBytes(path), std::string("q\r\na!\r\nb\r\nc\r\nd\r\n\r\n"));
        // Opened and then saved, the file is still listed once.
        QCOMPARE(editor.page->RecentFiles(), QStringList{path});

        // The recent files outlive the window.
        Editor again;
        // The first window still exists, so the new page finds the list in the stored settings and
        // not in anything written when a window closes.
        QCOMPARE(again.page->RecentFiles(), QStringList{path});
    }

    // An open's recent file reaches the disk a moment after the task is shown, not on the way
    // to its first frame; when the page goes first, at once.
    void TheRecentFilesReachTheDiskAfterTheFrame() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("recent.txt"));
        uitest::WriteBytes(path, "q\r\na\r\nb\r\nc\r\nd\r\n\r\n");
        const QString file =
            QSettings(QStringLiteral("schooltest"), QStringLiteral("schooltest-teacher"))
                .fileName();
        // Reads the file itself. A QSettings object would not do: objects in one process share
        // their values, so it would show the entry before it had been written.
        const auto onDisk = [&] {
            QFile settings(file);
            return settings.open(QIODevice::ReadOnly) && settings.readAll().contains("recent.txt");
        };
        {
            Editor editor;
            QVERIFY(editor.page->OpenTask(path));
            // Delivers the events already posted but fires no timers, so a write put off by a
            // timer must still be outstanding.
            QCoreApplication::sendPostedEvents();
            QVERIFY(!onDisk());
            QTRY_VERIFY(onDisk());
        }
        // The second round needs a disk without the entry; the removal succeeding also shows that
        // the first round wrote this very file.
        QVERIFY(QFile::remove(file));
        {
            // Here the scope ends while the write is still waiting, so the check after it passes
            // only if the page writes on its way out.
            Editor editor;
            QVERIFY(editor.page->OpenTask(path));
            QCoreApplication::sendPostedEvents();
            QVERIFY(!onDisk());
        }
        QVERIFY(onDisk());
    }

    void AFileThatSavingWillChangeSaysSo() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("linux.txt"));
        // Lines end in LF alone. The editor splits them into fields all the same, while the notice
        // warns that the pupil's program shows the file as a single question.
        uitest::WriteBytes(path, "q1\na1\nb1\nc1\nd1\n\n");
        Editor editor;
        QVERIFY(editor.page->OpenTask(path));
        auto* notice = editor.Get<QLabel>("OpenNotice");
        QVERIFY(notice->isVisible());
        QVERIFY(notice->text().contains(QStringLiteral("покажет весь файл как один вопрос")));
        QCOMPARE(editor.Field("CorrectAnswer")->text(), QStringLiteral("a1"));
        // Modified without a key being pressed, because saving would change the line ends. That is
        // also why closing asks in the next step.
        QVERIFY(editor.page->IsModified());

        // Closing asks; "Отмена" keeps the window, "Не сохранять" closes it.
        editor.prompts.saveAnswers = {Prompts::SaveAnswer::Cancel, Prompts::SaveAnswer::Discard};
        QVERIFY(!editor.window.close());
        QVERIFY(editor.window.isVisible());
        QCOMPARE(uitest::ReadBytes(path), std::string("q1\na1\nb1\nc1\nd1\n\n"));
        // The second queued answer, Discard, is used here. The file keeps its LF ends, which the
        // next window relies on when it opens the file again.
        QVERIFY(editor.window.close());

        Editor saving;
        QVERIFY(saving.page->OpenTask(path));
        QVERIFY(saving.page->SaveTask());
        QVERIFY(!saving.Get<QLabel>("OpenNotice")->isVisible());
        // Saving changes the line ends and nothing else: the same six lines, now with CR LF.
        QCOMPARE(uitest::ReadBytes(path), std::string("q1\r\na1\r\nb1\r\nc1\r\nd1\r\n\r\n"));
    }

    void AFailedSaveSaysWhatFailedAndKeepsTheFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.txt"));
        const std::string earlier = "q\r\na\r\nb\r\nc\r\nd\r\n\r\n";
        uitest::WriteBytes(path, earlier);
        // The folder stays writable, so replacing the file by renaming another over it would still
        // be possible. The refusal has to come from the file's own permissions.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup);
        Editor editor;
        QVERIFY(editor.page->OpenTask(path));
        editor.Type("QuestionText", QStringLiteral("?"));
        QVERIFY(!editor.page->SaveTask());
        QCOMPARE(editor.prompts.warned.size(), 1);
        QVERIFY2(editor.prompts.warned.first().contains(
                     QStringLiteral("нет права записи или это не файл (File access denied)")),
                 qPrintable(editor.prompts.warned.first()));
        QVERIFY(editor.prompts.warned.first().contains(QStringLiteral("Прежний файл не изменён")));
        QCOMPARE(uitest::ReadBytes(path), earlier);
        // After a failed save the change must still count as unsaved, or closing would lose it
        // without a question.
        QVERIFY(editor.page->IsModified());
        // Hidden files are listed too, so a temporary file left by the failed save would show up
        // here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"t.txt"});
    }

    void ACharacterWithoutACodePageFormAsksForUtf8() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.txt"));
        uitest::WriteBytes(path, Cp1251("Вопрос\r\nа\r\nб\r\nв\r\nг\r\n\r\n"));
        Editor editor;
        QVERIFY(editor.page->OpenTask(path));
        // "√" has no place in Windows-1251, the encoding this file was opened in. The correct
        // answer becomes "а√".
        editor.Type("CorrectAnswer", QStringLiteral("√"));
        // The check goes on past it, says what saving will do, and finds the rest.
        editor.Type("WrongAnswer2", QString());
        // Removes the old "в"; the empty Type before it has put the focus there and the cursor at
        // the end. With "а√" typed next, the answer equals the correct one, which is the second
        // finding expected below.
        editor.Key(editor.Field("WrongAnswer2"), Qt::Key_Backspace);
        editor.Type("WrongAnswer2", QStringLiteral("а√"));
        editor.page->CheckNow();
        // The check runs on a thread of its own and may be slow, so the wait is generous; it ends
        // as soon as the check does.
        QTRY_VERIFY_WITH_TIMEOUT(!editor.page->IsChecking(), 120000);
        auto* findings = editor.Get<teacher::FindingsList>("Findings");
        QStringList found;
        for (int i = 0; i < findings->Count(); ++i)
            found << findings->At(i).text;
        QCOMPARE(found.size(), 2);
        QVERIFY2(found.at(0).contains(QStringLiteral("знака «√» (вопрос 1)")) &&
                     found.at(0).contains(QStringLiteral("предложит сохранить файл в кодировке "
                                                         "UTF-8")),
                 qPrintable(found.at(0)));
        QVERIFY2(found.at(1).contains(QStringLiteral("одинаков")), qPrintable(found.at(1)));
        QVERIFY(
            editor.Get<QLabel>("FindingsSummary")
                ->text()
                .contains(QStringLiteral("При сохранении программа предложит кодировку UTF-8")));
        QVERIFY(!editor.Get<QLabel>("FindingsSummary")->text().contains(QStringLiteral("нельзя")));
        // Two Backspaces for the two characters of "а√", then the original "в": what is left for
        // saving is the encoding question alone.
        editor.Key(editor.Field("WrongAnswer2"), Qt::Key_Backspace);
        editor.Key(editor.Field("WrongAnswer2"), Qt::Key_Backspace);
        editor.Type("WrongAnswer2", QStringLiteral("в"));
        // The first save is refused and must leave the old bytes; the second is accepted. The same
        // question comes twice, since a refusal is not remembered.
        editor.prompts.confirms = {false, true};
        QVERIFY(!editor.page->SaveTask());
        QVERIFY(editor.prompts.asked.last().contains(QStringLiteral("знака «√» (вопрос 1)")));
        QCOMPARE(uitest::ReadBytes(path), Cp1251("Вопрос\r\nа\r\nб\r\nв\r\nг\r\n\r\n"));
        QVERIFY(editor.page->SaveTask());
        // The three bytes in front are the UTF-8 byte order mark, and the whole file changes its
        // encoding, not just the line with "√".
        QCOMPARE(uitest::ReadBytes(path),
                 std::string("\xEF\xBB\xBFВопрос\r\nа√\r\nб\r\nв\r\nг\r\n\r\n"));
    }

    void AnUnloadablePictureShowsThePupilsError() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.txt"));
        // Starts like a bitmap but ends before the header is complete, so the loader fails while
        // reading and not on the file's type.
        uitest::WriteBytes(dir.filePath(QStringLiteral("bad.bmp")), "BMxx");
        uitest::WriteBytes(
            path, "q\r\na\r\nb\r\nc\r\nd\r\nbad.bmp\r\nq2\r\na\r\nb\r\nc\r\nd\r\nmap.png\r\n");
        Editor editor;
        QVERIFY(editor.page->OpenTask(path));
        auto* note = editor.Get<QLabel>("PictureNote");
        QCOMPARE(note->text(),
                 QStringLiteral("Ученик увидит вместо рисунка сообщение: «Stream read error.»"));
        editor.page->SelectQuestion(2);
        // There is no "map.png" in the folder either, yet the note speaks of the extension: that
        // is examined before the file is looked for.
        QCOMPARE(note->text(), QStringLiteral("Ученик увидит вместо рисунка сообщение: "
                                              "«Unknown picture file extension (.png)»"));
        // The preview says it in the same words, for a missing picture too.
        editor.page->ShowPreview();
        auto* previewNote = uitest::Get<QLabel>(*editor.page->Preview(), "PreviewNote");
        // Compared by its ending, since the preview's note has text of its own in front of the
        // shared message.
        QVERIFY2(previewNote->text().endsWith(note->text()), qPrintable(previewNote->text()));
        // Three Backspaces take "png" off "map.png" and leave "map.", to which "bmp" is then
        // added.
        for (int i = 0; i < 3; ++i)
            editor.Key(editor.Field("PictureName"), Qt::Key_Backspace);
        editor.Type("PictureName", QStringLiteral("bmp"));  // map.bmp: no such file
        QVERIFY2(note->text().startsWith(QStringLiteral("Ученик увидит вместо рисунка")),
                 qPrintable(note->text()));
        QVERIFY2(previewNote->text().endsWith(note->text()),
                 qPrintable(previewNote->text() + " / " + note->text()));
        // In a task not saved yet.
        editor.prompts.saveAnswers.push_back(Prompts::SaveAnswer::Discard);
        QVERIFY(editor.page->NewTask());
        editor.Type("PictureName", QStringLiteral("p.bmp"));
        // A task without a path has no folder to look for pictures in, so the note says to wait
        // instead of reporting an error. Discard was needed to get here, as the picture name had
        // been changed.
        QCOMPARE(note->text(), teacher::PictureWaitsNote());
        QVERIFY2(previewNote->text().endsWith(note->text()), qPrintable(previewNote->text()));
    }

    // The check looks at the task as it stands, before it is saved; a finding leads to its
    // question and field.
    void TheCheckIsLive() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.txt"));
        uitest::WriteBytes(path, "q1\r\na\r\nb\r\nc\r\nd\r\nmap.png\r\n");
        Editor editor;
        QVERIFY(editor.page->OpenTask(path));
        auto* findings = editor.Get<teacher::FindingsList>("Findings");
        // The row of the first finding whose text holds `part`, or -1.
        const auto findingFor = [&](const QString& part) {
            // Rows move as questions are edited and checked again, so tests look a finding up by
            // its text each time instead of keeping its row.
            for (int i = 0; i < findings->Count(); ++i) {
                if (findings->At(i).text.contains(part))
                    return i;
            }
            return -1;
        };
        // Nobody asked for this check: for a small task it starts by itself after opening, and the
        // wait covers its pause and its thread.
        QTRY_VERIFY(findingFor(QStringLiteral("рисунки .png программа не показывает")) >= 0);
        // An error's row, with an error's icon.
        QVERIFY(
            findings->At(findingFor(QStringLiteral("рисунки .png программа не показывает"))).error);

        editor.Click("AddQuestion");
        editor.Type("QuestionText", QStringLiteral("Второй"));
        QTRY_VERIFY(findingFor(QStringLiteral("Вопрос 2, правильный ответ: ответ пуст")) >= 0);
        // The list marks both questions as holding an error: 1 its picture, 2 its empty answer.
        auto* list = editor.Get<QListView>("QuestionList");
        // The role holds the row's mark as a number: 2 for an error, and 0 for a row with nothing
        // to mark, as the large task shows.
        QCOMPARE(list->model()->index(0, 0).data(Qt::UserRole).toInt(), 2);
        QCOMPARE(list->model()->index(1, 0).data(Qt::UserRole).toInt(), 2);
        // QIcon has no comparison of its own, so both icons are drawn at 16 pixels and compared as
        // images.
        QCOMPARE(
            list->model()->index(1, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage(),
            list->style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(16).toImage());
        // Nothing of it is saved.
        QCOMPARE(uitest::ReadBytes(path), std::string("q1\r\na\r\nb\r\nc\r\nd\r\nmap.png\r\n"));

        // Going back to question 1 makes the jump visible: the click on the finding must change
        // both the question and the focused field.
        editor.page->SelectQuestion(1);
        const int empty = findingFor(QStringLiteral("Вопрос 2, неверный ответ 2"));
        QVERIFY(empty >= 0);
        // Item views receive the mouse in their viewport, and visualRect gives positions in it, so
        // the click goes there and not to the list itself.
        QTest::mouseClick(findings->viewport(), Qt::LeftButton, {},
                          findings->visualRect(findings->model()->index(empty, 0)).center());
        QCOMPARE(editor.page->CurrentQuestion(), 2);
        QCOMPARE(QApplication::focusWidget(), editor.Field("WrongAnswer2"));

        editor.Type("CorrectAnswer", QStringLiteral("да"));
        QTRY_VERIFY(findingFor(QStringLiteral("Вопрос 2, правильный ответ: ответ пуст")) < 0);
        QVERIFY(editor.Get<QLabel>("FindingsSummary")
                    ->text()
                    .startsWith(QStringLiteral("Проверка: ошибок")));
    }

    // A question nobody has written in yet is a question to fill in, not empty lines at the end
    // of a file: a new task and each "Добавить" say so, and nothing else about it.
    void AnEmptyNewQuestionIsOneToFillIn() {
        Editor editor;
        auto* findings = editor.Get<teacher::FindingsList>("Findings");
        const auto texts = [&] {
            QStringList out;
            for (int i = 0; i < findings->Count(); ++i)
                out << findings->At(i).text;
            return out;
        };
        // The whole list is compared, so a second finding about the same blank question would
        // fail. It is a warning and not an error: zero errors, one warning in the summary.
        QTRY_COMPARE(texts(), QStringList{"Вопрос 1 пуст: напишите вопрос и ответы."});
        QVERIFY(!findings->At(0).error);
        QVERIFY(editor.Get<QLabel>("FindingsSummary")
                    ->text()
                    .startsWith(QStringLiteral("Проверка: ошибок 0, предупреждений 1.")));
        editor.Type("QuestionText", QStringLiteral("Первый"));
        editor.Click("AddQuestion");
        QTRY_VERIFY(texts().contains(QStringLiteral("Вопрос 2 пуст: напишите вопрос и ответы.")));
        // Question 1 now has a text but no answers, so it gets findings of its own that begin with
        // "Вопрос 1,". The untouched question 2 must stay at its single line and not be taken for
        // blank lines at the end of the file.
        for (const QString& text : texts()) {
            QVERIFY2(!text.contains(QStringLiteral("пустые строки")), qPrintable(text));
            QVERIFY2(text.startsWith(QStringLiteral("Вопрос 1,")) ||
                         text == QStringLiteral("Вопрос 2 пуст: напишите вопрос и ответы."),
                     qPrintable(text));
        }
        // Its line leads to the question's text.
        editor.page->SelectQuestion(1);
        // A hit limit of -1 returns every match and not just the first, so the size of 1 also
        // proves that the finding is not repeated.
        const QModelIndexList blank =
            findings->model()->match(findings->model()->index(0, 0), Qt::DisplayRole,
                                     QStringLiteral("Вопрос 2 пуст"), -1, Qt::MatchStartsWith);
        QCOMPARE(blank.size(), 1);
        QTest::mouseClick(findings->viewport(), Qt::LeftButton, {},
                          findings->visualRect(blank.front()).center());
        QCOMPARE(editor.page->CurrentQuestion(), 2);
        QCOMPARE(QApplication::focusWidget(), editor.Field("QuestionText"));
    }

    void ALargeTaskIsCheckedWhenAsked() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.txt"));
        std::string bytes;
        for (int q = 1; q <= 100000; ++q)
            bytes += "q" + std::to_string(q) + "\r\na\r\nb\r\nc\r\nd\r\n\r\n";
        // Question 100001 is the one with a fault, two equal answers, so finding it proves that
        // the check went through the whole file.
        bytes += "last\r\na\r\na\r\nc\r\nd\r\n\r\n";
        uitest::WriteBytes(path, bytes);
        Editor editor;
        // The findings of the task open before are gone with it.
        const QString small = dir.filePath(QStringLiteral("small.txt"));
        // Has a finding of its own, which must first appear and then be gone when the large task
        // opens; otherwise the later count of 0 would prove nothing.
        uitest::WriteBytes(small, "q\r\na\r\na\r\nc\r\nd\r\n\r\n");
        QVERIFY(editor.page->OpenTask(small));
        editor.page->CheckNow();
        QTRY_VERIFY_WITH_TIMEOUT(editor.Get<teacher::FindingsList>("Findings")->Count() > 0,
                                 120000);
        QVERIFY(editor.page->OpenTask(path));
        auto* summary = editor.Get<QLabel>("FindingsSummary");
        QVERIFY(summary->text().contains(QStringLiteral("по кнопке «Проверить»")));
        // Longer than the pause after which a smaller task is checked: nothing happens by itself.
        QTest::qWait(400);
        auto* findings = editor.Get<teacher::FindingsList>("Findings");
        // Still empty after the pause, and not merely because the check has not finished: the wait
        // has given an automatic check its chance to start.
        QCOMPARE(findings->Count(), 0);
        editor.Click("CheckNow");
        // On its own thread, which a build with sanitizers makes slow.
        QTRY_COMPARE_WITH_TIMEOUT(findings->Count(), 1, 120000);
        QVERIFY(findings->At(0).text.startsWith(QStringLiteral("Вопрос 100001:")));
        // A row without a mark keeps the room of one, so that every row's text starts alike.
        auto* list = editor.Get<QListView>("QuestionList");
        // Rows count from 0, so row 100000 is question 100001 with its error, and row 0 is a
        // question without one.
        QCOMPARE(list->model()->index(100000, 0).data(Qt::UserRole).toInt(), 2);
        QCOMPARE(list->model()->index(0, 0).data(Qt::UserRole).toInt(), 0);
        const QIcon blank = list->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>();
        // The unmarked row carries an icon that is empty but 16 pixels wide and high; with no icon
        // at all its text would start further left.
        QCOMPARE(blank.actualSize(QSize(16, 16)), QSize(16, 16));
        QCOMPARE(list->visualRect(list->model()->index(0, 0)).height(),
                 list->visualRect(list->model()->index(100000, 0)).height());
    }

    // A long task's rows are laid out in batches after it is opened; until the last one the
    // list scrolls, and its scroll bar is, as it will be.
    void ALongTaskScrollsWhileItsRowsAreLaidOut() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.txt"));
        constexpr int kRows = 10000;
        std::string bytes;
        for (int q = 1; q <= kRows; ++q)
            bytes += "q" + std::to_string(q) + "\r\na\r\nb\r\nc\r\nd\r\n\r\n";
        uitest::WriteBytes(path, bytes);
        Editor editor;
        // The batches are known to the program's own list class, so the QListView found by name is
        // cast to it to reach IsLaidOut.
        auto* list =
            dynamic_cast<teacher::QuestionListView*>(editor.Get<QListView>("QuestionList"));
        QVERIFY(list != nullptr);
        // Asked for afresh each time, because opening a task again can make an index kept from
        // before invalid.
        const auto last = [&] { return list->model()->index(kRows - 1, 0); };
        // The whole row has to lie inside the viewport; a row cut off at the edge does not count
        // as in sight.
        const auto inSight = [&](const QModelIndex& index) {
            return list->viewport()->rect().contains(list->visualRect(index));
        };
        QVERIFY(editor.page->OpenTask(path));
        // Asking for a rectangle makes the view do the layout it has put off. The first batch is
        // then in place and, with no event loop run, the later ones are not.
        QVERIFY(list->visualRect(list->model()->index(0, 0)).isValid());
        QVERIFY(!list->IsLaidOut());
        // Read while rows are still missing and compared after the last batch: an equal value
        // means that the bar's handle does not jump as the rows come in.
        const int maximum = list->verticalScrollBar()->maximum();
        QTRY_VERIFY(list->IsLaidOut());
        QCOMPARE(list->verticalScrollBar()->maximum(), maximum);

        // The keys and a question chosen elsewhere do not wait for the last batch.
        QVERIFY(editor.page->OpenTask(path));
        QVERIFY(!list->IsLaidOut());
        list->setFocus();
        // The task was opened again to have rows not yet laid out. End must reach row 9999 at
        // once, without waiting for the batches in between.
        editor.Key(list, Qt::Key_End);
        QCOMPARE(list->currentIndex().row(), kRows - 1);
        QVERIFY(inSight(last()));
        QVERIFY(editor.page->OpenTask(path));
        QVERIFY(list->visualRect(list->model()->index(0, 0)).isValid());
        // Question 9000 lies far beyond the first batch. The selection moves to row 8999, counted
        // from 0, and the list scrolls to it.
        editor.page->SelectQuestion(9000);
        QCOMPARE(list->currentIndex().row(), 8999);
        QVERIFY(inSight(list->currentIndex()));
    }

    void ThePreviewIsThePupilsWindow() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.txt"));
        uitest::WriteBytes(dir.filePath(QStringLiteral("p.bmp")), uitest::BitmapBytes(40, 30));
        uitest::WriteBytes(path, "Question\r\nR&&D\r\nb\r\nc\r\nd\r\np.bmp\r\n");
        Editor editor;
        QVERIFY(editor.page->OpenTask(path));
        editor.page->ShowPreview();
        teacher::PreviewWindow* preview = editor.page->Preview();
        QVERIFY(preview != nullptr);
        QTRY_VERIFY(preview->isVisible());
        // The form inside the preview is the pupil's own class, so its widgets are looked up by
        // the names they have in the pupil's program.
        ui::TForm1& form = preview->Form();
        QCOMPARE(uitest::Get<QPlainTextEdit>(form, "Memo1")->toPlainText(),
                 QStringLiteral("Question"));
        // File order: the correct answer on button 1, with the file's "&&".
        QCOMPARE(form.AnswerButton(1)->text(), QStringLiteral("R&&D"));
        QCOMPARE(form.AnswerButton(2)->text(), QStringLiteral("b"));
        QVERIFY(form.AnswerButton(4)->isVisible());
        QCOMPARE(uitest::Get<QLabel>(form, "Label5")->text(), QStringLiteral("Рисунок"));
        QVERIFY(uitest::Get<QLabel>(*preview, "PreviewNote")
                    ->text()
                    .contains(QStringLiteral("на кнопке 1")));

        // Shuffled, the buttons hold the same four answers.
        uitest::Get<QCheckBox>(*preview, "PreviewShuffled")->setChecked(true);
        QStringList shown;
        // The order after shuffling is left to chance and may even equal the file's, so the four
        // texts are sorted before comparing. "R&&D" comes first because capitals sort before small
        // letters.
        for (int k = 1; k <= 4; ++k)
            shown << form.AnswerButton(k)->text();
        shown.sort();
        QCOMPARE(shown, (QStringList{"R&&D", "b", "c", "d"}));

        // It follows the editor, and nothing is saved.
        editor.Type("QuestionText", QStringLiteral("?"));
        // The preview takes over the typing directly from the editor's model; the file is compared
        // afterwards to show that it did not go by way of a save.
        QCOMPARE(uitest::Get<QPlainTextEdit>(form, "Memo1")->toPlainText(),
                 QStringLiteral("Question?"));
        QCOMPARE(uitest::ReadBytes(path),
                 std::string("Question\r\nR&&D\r\nb\r\nc\r\nd\r\np.bmp\r\n"));
    }

    // The preview's engine is the pupil's, but its result is never written: not even where the
    // class folder is there to take it.
    void ThePreviewSavesNothing() {
        QTemporaryDir root;
        const engine::Settings settings{uitest::Native(root.path()), "teacher"};
        // The class folder is made beforehand so that the failure below cannot be put down to a
        // missing folder.
        QVERIFY(QDir().mkpath(QString::fromStdString(engine::ResultsShareFolder(settings)) +
                              QStringLiteral("/7а")));
        ScriptedPrompts prompts;
        teacher::PreviewWindow preview(prompts, settings);
        teaching::TaskQuestion question;
        question.fields = {"Вопрос", "да", "нет", "может быть", "не знаю", ""};
        // The preview is used alone here, without an editor: the question is handed to it directly
        // and becomes the only one in its engine's store.
        preview.ShowQuestion(1, question, {});
        engine::Engine& engine = preview.Form().TestEngine();
        QCOMPARE(engine.Store().QuestionCount(), 1);
        // Class and name are filled in as a pupil would, so that the refusal to save is not due to
        // an incomplete result.
        engine.SetStudentClass("7а");
        engine.SetStudentName("Иванов");
        // Saving must fail with an exception and not pass in silence, and the folder must stay
        // empty, hidden files included.
        QVERIFY_THROWS_EXCEPTION(platform::EInOutError, engine.SaveResult());
        QCOMPARE(QDir(QString::fromStdString(engine::ResultsShareFolder(settings)) +
                      QStringLiteral("/7а"))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }
};

int main(int argc, char** argv) {
    // The setup is built before the QApplication, which reads its platform settings while it is
    // constructed, and so is also destroyed after it. The fonts are substituted before the first
    // window is made. The result of qExec is 0 when no test fails and becomes the exit code.
    testsupport::QtTestOptions options;
    options.screen = QSize(1280, 900);
    testsupport::QtTestSetup setup(options);
    QApplication app(argc, argv);
    layout::SubstituteFonts();
    EditorTest tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "EditorTest.moc"
