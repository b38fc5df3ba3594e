// The editor's "Импорт…", "Экспорт…", "Варианты…" and paper copy, offscreen, with the file
// choices answered by the test: an import adds what the task file holds as one undo step and
// names what it left out; an export reads back as the same task; the variants and the PDF are
// written where the teacher said.
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <deque>
#include <memory>

#include "../ui/UiTestKit.h"
#include "layout/Fonts.h"
#include "pictures/PictureLoader.h"
#include "platform/CodePage.h"
#include "teacher/EditorPage.h"
#include "teacher/Prompts.h"
#include "teacher/TaskTransfer.h"
#include "teacher/TeacherWindow.h"
#include "teaching/Quiz.h"
#include "tests/support/QtTestSetup.h"

using teaching::QuizFormat;
using teaching::TaskField;

namespace {

// Answers the editor's dialogs at once, so a modal box cannot stop a test run, and keeps the text
// of each message. The editor page works with this same object, so a test reads told and warned
// after an action to learn what the teacher would have seen and whether it came as news or as a
// warning.
class QuietPrompts final : public teacher::Prompts {
  public:
    SaveAnswer AskSave(QWidget*, const QString&) override { return SaveAnswer::Discard; }
    bool Confirm(QWidget*, const QString&) override { return true; }
    void Inform(QWidget*, const QString& text) override { told << text; }
    void Warn(QWidget*, const QString& text) override { warned << text; }
    // The three task and picture dialogs give an empty name. The tests do not go through them:
    // they hand the page a path with OpenTask.
    QString ChooseTaskToOpen(QWidget*, const QString&) override { return {}; }
    QString ChooseTaskToSave(QWidget*, const QString&) override { return {}; }
    QString ChoosePicture(QWidget*, const QString&) override { return {}; }
    QStringList told, warned;
};

// Returns whatever the test has put into its fields, so a field must be set before the action is
// triggered. It stays set for later actions until the test changes it, and a field left alone
// gives no choice at all. Import and export share the one field file.
class ScriptedChooser final : public teacher::TransferChooser {
  public:
    std::optional<teacher::QuizFile> ImportFile(QWidget*, const QString&) override { return file; }
    std::optional<teacher::QuizFile> ExportFile(QWidget*, const QString&) override { return file; }
    std::optional<teacher::VariantsRequest> Variants(QWidget*, int bankSize,
                                                     const QString&) override {
        // Kept so that a test can check the number of questions the editor passed to the dialog,
        // which the answer alone would not show.
        askedBank = bankSize;
        return variants;
    }
    QString PaperFile(QWidget*, const QString&) override { return paper; }

    std::optional<teacher::QuizFile> file;
    std::optional<teacher::VariantsRequest> variants;
    QString paper;
    int askedBank = 0;
};

// A shown window with one editor page, its dialogs answered by prompts and chooser. Each test
// makes its own, so undo steps and messages do not pass from one test to another.
struct Editor {
    Editor() {
        page = new teacher::EditorPage(prompts, {"/net", "teacher"});
        window.AddPage(page, QStringLiteral("Задания"));
        auto owned = std::make_unique<ScriptedChooser>();
        // The plain pointer is taken before the move, because owned is null afterwards. It lets
        // the test go on setting answers in an object that now belongs to the page's transfer
        // part.
        chooser = owned.get();
        page->Transfer().SetChooser(std::move(owned));
        window.show();
        // An exception ends the test here. QVERIFY would just return from the constructor, and the
        // test would go on with a window that is not shown.
        if (!QTest::qWaitForWindowExposed(&window))
            throw std::runtime_error("the window is not shown");
    }
    // Finds a command by its object name, so a changed menu text does not break the tests that
    // trigger it. It looks at the actions placed directly in the page's menus, not inside
    // submenus, and gives null when none has the name.
    QAction* Action(const char* name) {
        for (QMenu* menu : page->Menus()) {
            for (QAction* action : menu->actions()) {
                if (action->objectName() == QLatin1String(name))
                    return action;
            }
        }
        return nullptr;
    }

    // Declared before the window so that it is destroyed after it: members go in reverse order,
    // and the page keeps using the prompts it was given.
    QuietPrompts prompts;
    teacher::TeacherWindow window;
    teacher::EditorPage* page;
    ScriptedChooser* chooser;
};

// Three questions of six lines each: the question, the right answer, three wrong answers and an
// empty picture line. The literal is UTF-8, so the tests convert it to code page 1251 before
// writing the file.
const char kTask[] =
    "Столица России?\r\nМосква\r\nКиев\r\nМинск\r\nРига\r\n\r\n"
    "2 + 2 = ?\r\n4\r\n5\r\n3\r\n22\r\n\r\n"
    "Три?\r\n3\r\n1\r\n2\r\n4\r\n\r\n";

}  // namespace

// The test class lives in a .cpp file, so its moc output has to be included at the end. Qt Test
// runs the private slots one after another, and each slot builds its own editor and folder.
class TransferTest : public QObject {
    Q_OBJECT

  private slots:
    void MenuHoldsTheCommands() {
        Editor editor;
        const std::pair<const char*, const char*> items[] = {
            {"ImportQuiz", "Импорт…"},
            {"ExportQuiz", "Экспорт…"},
            {"MakeVariants", "Варианты…"},
            {"PaperCopy", "Печатный вариант (PDF)…"}};
        for (const auto& [name, text] : items) {
            QAction* action = editor.Action(name);
            // The null check must come before the text is read; the name in the message tells
            // which command is absent.
            QVERIFY2(action != nullptr, name);
            QCOMPARE(action->text(), QString::fromUtf8(text));
        }
    }

    void ImportAddsWhatFitsAsOneUndoStep() {
        QTemporaryDir dir;
        const QString task = dir.filePath(QStringLiteral("task.txt"));
        uitest::WriteBytes(task, platform::Utf8ToCp1251(kTask).value());
        const QString gift = dir.filePath(QStringLiteral("quiz.gift"));
        uitest::WriteBytes(gift,
                           "// из системы обучения\n"
                           "::1:: Чётные? {=2 =4 =6 =8 ~3 ~5}\n\n"
                           "::2:: Какой город на Неве? {=Санкт-Петербург ~Москва ~Казань ~Омск}\n\n"
                           "::3:: Деньги Англии? {=£ ~$ ~€ ~₽}\n");
        Editor editor;
        QVERIFY(editor.page->OpenTask(task));
        editor.chooser->file = teacher::QuizFile{gift, QuizFormat::Gift};
        editor.Action("ImportQuiz")->trigger();
        // Three questions from the task and one of the three imported: 3 + 1 = 4. The new one goes
        // to the end and becomes the current one.
        QCOMPARE(editor.page->Model().QuestionCount(), 4);
        QCOMPARE(editor.page->Model().Question(4)[TaskField::Question],
                 std::string("Какой город на Неве?"));
        QCOMPARE(editor.page->CurrentQuestion(), 4);
        QVERIFY(editor.page->IsModified());
        // Both refusals and the count of added questions come in a single message, and as a
        // warning because something was left out.
        QCOMPARE(editor.prompts.warned.size(), 1);
        const QString& told = editor.prompts.warned.front();
        QVERIFY2(told.contains(QStringLiteral("добавлено: 1 вопрос")), qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("quiz.gift:2: ошибка: Вопрос 1: у вопроса 4 "
                                              "правильных ответа")),
                 qPrintable(told));
        // The task is in code page 1251, which has no "£".
        QVERIFY2(told.contains(QStringLiteral("quiz.gift:6: ошибка: Вопрос 3: в правильном ответе "
                                              "знак «£»")),
                 qPrintable(told));
        // One undo must take back the whole import and also return the page to its unmodified
        // state. An import split into several steps would fail here.
        editor.page->UndoStack().undo();
        QCOMPARE(editor.page->Model().QuestionCount(), 3);
        QVERIFY(!editor.page->IsModified());
    }

    // Pictures of a Moodle XML file go into "Рисунки" beside the task, as bitmaps that fit; a
    // task without a file has no folder for them yet.
    void ImportedPicturesGoBesideTheTask() {
        // Larger than a task's picture may be, and not square, so the size check at the end shows
        // both the shrinking and the kept proportions.
        QImage photo(700, 300, QImage::Format_RGB32);
        photo.fill(Qt::darkGreen);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "PNG");
        // The image's source names the file element by its name after @@PLUGINFILE@@, and the
        // bytes are inside that element in base64. One answer of 100 and three of 0 make a
        // question that fits the six lines of a task.
        const std::string xml =
            "<?xml version=\"1.0\"?><quiz><question type=\"multichoice\"><questiontext "
            "format=\"html\"><text><![CDATA[<p>Что это?</p><img src=\"@@PLUGINFILE@@/лес.png\">]]>"
            "</text><file name=\"лес.png\" path=\"/\" encoding=\"base64\">" +
            png.toBase64().toStdString() +
            "</file></questiontext><answer fraction=\"100\"><text>Лес</text></answer>"
            "<answer fraction=\"0\"><text>Море</text></answer><answer fraction=\"0\"><text>"
            "Горы</text></answer><answer fraction=\"0\"><text>Поле</text></answer></question>"
            "</quiz>";
        QTemporaryDir dir;
        const QString quiz = dir.filePath(QStringLiteral("quiz.xml"));
        uitest::WriteBytes(quiz, xml);

        Editor unsaved;
        const int before = unsaved.page->Model().QuestionCount();
        // Import is called directly here because its result tells success from refusal, which
        // triggering the action would not return. The count is compared with the one taken before,
        // so the test does not depend on how many questions a new page has.
        QVERIFY(!unsaved.page->Transfer().Import({quiz, QuizFormat::MoodleXml}));
        QCOMPARE(unsaved.page->Model().QuestionCount(), before);
        QVERIFY(unsaved.prompts.warned.back().contains(QStringLiteral("сначала сохраните")));

        const QString task = dir.filePath(QStringLiteral("task.txt"));
        uitest::WriteBytes(task, platform::Utf8ToCp1251(kTask).value());
        Editor editor;
        QVERIFY(editor.page->OpenTask(task));
        QVERIFY(editor.page->Transfer().Import({quiz, QuizFormat::MoodleXml}));
        // The name is written relative to the task's folder with a forward slash, and its
        // extension follows the new format, not the PNG in the quiz.
        QCOMPARE(editor.page->Model().Question(4)[TaskField::Picture],
                 std::string("Рисунки/лес.bmp"));
        const QImage stored =
            pictures::LoadPicture(uitest::Native(dir.filePath(QStringLiteral("Рисунки/лес.bmp"))));
        // 700 by 300 scaled to a width of 353 gives a height of 353 * 300 / 700 = 151.28, so 151.
        QCOMPARE(stored.size(), QSize(353, 151));
    }

    void ExportReadsBackAsTheSameTask() {
        QTemporaryDir dir;
        const QString task = dir.filePath(QStringLiteral("task.txt"));
        uitest::WriteBytes(task, platform::Utf8ToCp1251(kTask).value());
        Editor editor;
        QVERIFY(editor.page->OpenTask(task));
        // Export leaves the model alone, so each format is compared with the same three questions.
        // They have no pictures and fit all four formats without a finding.
        for (const auto& [format, name] :
             {std::pair{QuizFormat::MoodleXml, "quiz.xml"}, std::pair{QuizFormat::Csv, "q.csv"},
              std::pair{QuizFormat::Gift, "q.gift"}, std::pair{QuizFormat::Aiken, "q.txt"}}) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            editor.chooser->file = teacher::QuizFile{path, format};
            editor.Action("ExportQuiz")->trigger();
            // The file is read by the same reader an import uses, then turned into task questions,
            // so the comparison covers text, answers and their order.
            const teaching::TaskImport back = teaching::ToTask(
                teaching::ReadQuiz(format, uitest::ReadBytes(path)), std::nullopt, nullptr);
            QVERIFY2(back.questions == editor.page->Model().Questions(), name);
        }
        // One piece of news for each of the four exports, and no warning.
        QCOMPARE(editor.prompts.told.size(), 4);
        QVERIFY(editor.prompts.warned.isEmpty());
    }

    // An error past the findings the box lists still makes it a warning.
    void AnErrorPastTheListedFindingsIsAWarning() {
        QTemporaryDir dir;
        std::string text;
        // Sixteen questions naming a picture come first, and the empty first wrong answer of
        // question 17 comes last. Its error therefore falls among the two findings the box counts
        // without listing, and must still decide how the message is shown.
        for (int q = 1; q <= 16; ++q)
            text += "Вопрос " + std::to_string(q) + "\r\nа\r\nб\r\nв\r\nг\r\nрис.bmp\r\n";
        text += "Вопрос 17\r\nа\r\n\r\nв\r\nг\r\n\r\n";
        const QString task = dir.filePath(QStringLiteral("task.txt"));
        uitest::WriteBytes(task, platform::Utf8ToCp1251(text).value());
        Editor editor;
        QVERIFY(editor.page->OpenTask(task));
        editor.chooser->file =
            teacher::QuizFile{dir.filePath(QStringLiteral("q.txt")), QuizFormat::Aiken};
        editor.Action("ExportQuiz")->trigger();
        QVERIFY(editor.prompts.told.isEmpty());
        QCOMPARE(editor.prompts.warned.size(), 1);
        QVERIFY2(editor.prompts.warned.front().contains(QStringLiteral("… и ещё 2 находки")),
                 qPrintable(editor.prompts.warned.front()));
    }

    void VariantsAndPaperCopy() {
        QTemporaryDir dir;
        const QString task = dir.filePath(QStringLiteral("task.txt"));
        uitest::WriteBytes(task, platform::Utf8ToCp1251(kTask).value());
        Editor editor;
        QVERIFY(editor.page->OpenTask(task));
        // Two variants of two questions each, made with the number 5. The last field is the start
        // of the file names, to which -1.txt and -2.txt are added.
        editor.chooser->variants =
            teacher::VariantsRequest{2, 2, 5, dir.filePath(QStringLiteral("в"))};
        editor.Action("MakeVariants")->trigger();
        QCOMPARE(editor.chooser->askedBank, 3);
        for (const char* name : {"в-1.txt", "в-2.txt"}) {
            const teaching::TaskModel variant =
                teaching::TaskModel::Open(uitest::Native(dir.filePath(QString::fromUtf8(name))));
            QCOMPARE(variant.QuestionCount(), 2);
        }
        QVERIFY(editor.prompts.told.back().contains(QStringLiteral("с числом 5")));

        // More questions a variant than the task holds: refused, nothing written.
        editor.chooser->variants =
            teacher::VariantsRequest{2, 4, 5, dir.filePath(QStringLiteral("x"))};
        editor.Action("MakeVariants")->trigger();
        // The first variant's file is looked for, since it would be the first trace of a refusal
        // that came after writing had begun.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x-1.txt"))));
        QVERIFY(editor.prompts.warned.back().contains(QStringLiteral("дважды")));

        editor.chooser->paper = dir.filePath(QStringLiteral("paper.pdf"));
        editor.Action("PaperCopy")->trigger();
        // A PDF file starts with these five bytes; the pages themselves are not examined.
        QCOMPARE(uitest::ReadBytes(editor.chooser->paper).substr(0, 5), std::string("%PDF-"));
        QVERIFY(editor.prompts.told.back().contains(QStringLiteral("paper.pdf")));
    }
};

// The setup object comes before QApplication, because Qt chooses its platform while the
// application is being constructed. The fonts are substituted after it, as Qt's font database
// needs a running application. The exit code is the result of qExec, which is 0 when every test
// passes.
int main(int argc, char** argv) {
    testsupport::QtTestSetup setup;
    QApplication app(argc, argv);
    layout::SubstituteFonts();
    TransferTest tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "TransferTest.moc"
