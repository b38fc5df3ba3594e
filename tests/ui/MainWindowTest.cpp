// The main window as a pupil uses it: its layout, a whole test from the file dialog to the result
// file, the state of the controls at each moment, the result line's colours and centring, the
// pictures and their errors, the notices, and the two ways the program ends.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <memory>

#include "UiTestKit.h"
#include "layout/Layout.h"
#include "ui/PictureBox.h"
#include "ui/Program.h"

using uitest::Question;

namespace {

const QColor kBlack(0, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

// One program run against a temporary share, with every draw 0.
struct Run {
    Run() {
        forms.Form1.ShowFillingScreen();
        if (!QTest::qWaitForWindowExposed(&forms.Form1))
            throw std::runtime_error("the main window is not shown");
    }

    template <class T>
    T* Get(const char* name) {
        return uitest::Get<T>(forms.Form1, name);
    }
    template <class T>
    T* Dialog(const char* name) {
        return uitest::Get<T>(forms.Form2(), name);
    }
    engine::Engine& Engine() { return forms.Form1.TestEngine(); }
    QAbstractButton* Answer(int n) { return forms.Form1.AnswerButton(n); }

    // Writes a task into the folder <share root>/<folder> and returns its path.
    QString WriteTask(const QString& folder, const std::vector<Question>& questions,
                      const QString& name = QStringLiteral("task.txt")) {
        const QString path = share.Folder(folder) + "/" + name;
        uitest::WriteBytes(path, uitest::TaskBytes(questions));
        return path;
    }

    // "..." and the file dialog, answered with `fileName` (or cancelled).
    bool Choose(std::optional<QString> fileName) {
        uitest::FileDialogAnswer answer(std::move(fileName));
        QTest::mouseClick(Get<QPushButton>("Button1"), Qt::LeftButton);
        lastDialog = answer.directory;
        lastFilters = answer.nameFilters;
        return answer.Answered();
    }

    void Start() { Get<QAction>("N2")->trigger(); }

    // The dialog's click action after typing the name.
    void GiveName(const QString& name) {
        auto* edit = Dialog<QLineEdit>("Edit1");
        uitest::TypeText(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // Answers the questions in turn: true for a correct answer.
    void Answers(std::initializer_list<bool> correct) {
        for (bool right : correct)
            QTest::mouseClick(Answer(right ? uitest::kCorrectButton : uitest::kWrongButton),
                              Qt::LeftButton);
    }

    // A whole test of the task at `path`, up to the result.
    void TakeTest(const QString& path, std::initializer_list<bool> correct) {
        Engine().SetTaskFilePath(uitest::Native(path));
        Start();
        GiveName(QStringLiteral("Ученик"));
        Answers(correct);
    }

    uitest::RecordingShell shell;
    uitest::Share share;
    ui::Forms forms{shell, share.Settings(), uitest::ZeroDraws()};
    QString lastDialog;
    QStringList lastFilters;
};

QString Visibility(const QWidget* widget) {
    return widget->isVisible() ? QStringLiteral("visible") : QStringLiteral("hidden");
}

// What a pupil sees of the controls that change during a test, as one line.
QString Snapshot(Run& run) {
    QStringList answers;
    for (int n = 1; n <= 4; ++n)
        answers << Visibility(run.Answer(n)) + " " + run.Answer(n)->text();
    auto* image = run.Get<ui::PictureBox>("Image2");
    auto* save = run.Get<QPushButton>("Button2");
    const QSize picture = image->Picture().size();
    return QStringLiteral(
               "answers %1 | Image2 %2 %3x%4 | Label5 '%5' | Memo2 %6 | Button2 %7 %8 "
               "| Label1 '%9' | Label6 '%10'")
        .arg(answers.join(", "), Visibility(image))
        .arg(picture.width())
        .arg(picture.height())
        .arg(run.Get<QLabel>("Label5")->text(), Visibility(run.Get<QPlainTextEdit>("Memo2")),
             Visibility(save), save->isEnabledTo(&run.forms.Form1) ? "enabled" : "disabled",
             run.Get<QLabel>("Label1")->text(), run.Get<QLabel>("Label6")->text());
}

QColor TextColor(QWidget* widget) {
    return widget->palette().color(QPalette::WindowText);
}

// The rows of the tests of a picture that fails: what the picture area showed before it (the
// picture of the question shown before, or none and the area hidden).
void PictureBeforeFailureRows() {
    QTest::addColumn<QString>("before");   // the picture on screen before the failure, if any
    QTest::addColumn<QString>("caption");  // Label5 before and after the failure
    QTest::newRow("after a picture") << "first.bmp"
                                     << "Рисунок";
    QTest::newRow("after a hidden area") << ""
                                         << "";
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { QDir::setCurrent(QDir::tempPath()); }

    void layout_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("box");  // an empty size: the label fits its text
        QTest::addColumn<int>("fontHeight");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("visible");
        const auto row = [](const char* name, QRect box, int font, bool bold, bool visible) {
            QTest::newRow(name) << QString::fromLatin1(name) << box << font << bold << visible;
        };
        // Literal pixels, not Layout.h's names: an edit of that table must fail here.
        const auto at = [](int x, int y) { return QRect(x, y, 0, 0); };
        row("Label3", at(192, 16), 13, false, true);
        row("Button1", QRect(184, 40, 17, 17), 11, false, true);
        row("Label2", at(209, 42), 11, false, true);
        row("Memo1", QRect(15, 56, 780, 105), 19, false, true);
        row("Label4", at(152, 160), 16, true, true);
        row("Label5", at(416, 162), 16, true, true);
        row("Button2", QRect(688, 165, 75, 21), 11, false, false);
        row("SpeedButton1", QRect(8, 190, 401, 28), 16, true, false);
        row("SpeedButton2", QRect(8, 255, 401, 28), 16, true, false);
        row("SpeedButton3", QRect(8, 318, 401, 28), 16, true, false);
        row("SpeedButton4", QRect(8, 383, 401, 28), 16, true, false);
        row("Image2", QRect(416, 191, 353, 218), 11, false, true);
        row("Memo2", QRect(416, 192, 353, 217), 11, false, false);
        row("Label6", at(112, 469), 16, false, true);
        row("Label1", at(112, 512), 16, false, true);
    }

    void layout() {
        QFETCH(QString, name);
        QFETCH(QRect, box);
        QFETCH(int, fontHeight);
        QFETCH(bool, bold);
        QFETCH(bool, visible);
        Run run;
        auto* control = run.Get<QWidget>(name.toLatin1().constData());
        if (box.size().isEmpty()) {
            QCOMPARE(control->pos(), box.topLeft());
            auto* label = qobject_cast<QLabel*>(control);
            QVERIFY(label);
            if (!label->text().isEmpty()) {
                QCOMPARE(label->width(),
                         label->fontMetrics().size(Qt::TextSingleLine, label->text()).width());
            }
        } else {
            QCOMPARE(control->geometry(), box);
        }
        QCOMPARE(control->font().pixelSize(), fontHeight);
        QCOMPARE(control->font().bold(), bold);
        QCOMPARE(QFontInfo(control->font()).family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(control->isVisible(), visible);
    }

    void window() {
        Run run;
        QWidget& form = run.forms.Form1;
        QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(form.geometry(), QGuiApplication::primaryScreen()->geometry());
        QCOMPARE(form.geometry(), QRect(0, 0, 1024, 768));
        QCOMPARE(form.windowTitle(), QString());
        QCOMPARE(run.Get<QWidget>("ClientArea")->palette().color(QPalette::Window),
                 QColor(0, 255, 255));
        QCOMPARE(run.Get<QWidget>("ClientArea")->y(), run.Get<QMenuBar>("MainMenu1")->height());

        auto* menu = run.Get<QMenu>("N1");
        QCOMPARE(menu->title(), QStringLiteral("Тестирование"));
        QCOMPARE(run.Get<QMenuBar>("MainMenu1")->actions(), QList<QAction*>{menu->menuAction()});
        QCOMPARE(menu->actions(),
                 (QList<QAction*>{run.Get<QAction>("N2"), run.Get<QAction>("N3")}));
        QCOMPARE(run.Get<QAction>("N2")->text(), QStringLiteral("Начать"));
        QCOMPARE(run.Get<QAction>("N3")->text(), QStringLiteral("Выход"));

        QCOMPARE(run.Get<QLabel>("Label3")->text(), QStringLiteral("Выбор задания"));
        QCOMPARE(run.Get<QPushButton>("Button1")->text(), QStringLiteral("..."));
        QCOMPARE(run.Get<QPushButton>("Button2")->text(), QStringLiteral("Сохранить"));

        auto* question = run.Get<QPlainTextEdit>("Memo1");
        QVERIFY(question->isReadOnly());
        QCOMPARE(question->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(question->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(question->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(question->palette().color(QPalette::Text), kRed);
        QCOMPARE(question->palette().color(QPalette::Base), QColor(0, 255, 255));
        auto* errors = run.Get<QPlainTextEdit>("Memo2");
        QVERIFY(errors->isReadOnly());
        QCOMPARE(errors->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(errors->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        for (int n = 1; n <= 4; ++n) {
            QCOMPARE(run.Answer(n)->focusPolicy(), Qt::NoFocus);
            QCOMPARE(run.Answer(n)->palette().color(QPalette::ButtonText), QColor(128, 0, 0));
        }
    }

    // The arrow a menu bar shows when its menus do not fit is loaded only when it is drawn; it
    // is the platform style's own arrow all the same, drawn the same at every size and state.
    void menuBarExtensionArrow() {
        auto* program = qobject_cast<QProxyStyle*>(QApplication::style());
        QVERIFY(program != nullptr);
        const auto arrow = QStyle::SP_ToolBarHorizontalExtensionButton;
        const QIcon deferred = program->standardIcon(arrow);
        const QIcon own = program->baseStyle()->standardIcon(arrow);
        QVERIFY(!own.isNull());
        QVERIFY(!deferred.isNull());
        QCOMPARE(deferred.availableSizes(), own.availableSizes());
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
            for (const int side : {8, 12, 16, 32}) {
                const QSize size(side, side);
                QCOMPARE(deferred.actualSize(size, mode), own.actualSize(size, mode));
                QCOMPARE(deferred.pixmap(size, mode).toImage(), own.pixmap(size, mode).toImage());
                QImage painted[2];
                const QIcon* icons[2] = {&deferred, &own};
                for (int i = 0; i < 2; ++i) {
                    painted[i] = QImage(40, 40, QImage::Format_ARGB32);
                    painted[i].fill(Qt::cyan);
                    QPainter painter(&painted[i]);
                    icons[i]->paint(&painter, QRect(3, 5, side + 7, side + 2), Qt::AlignCenter,
                                    mode);
                }
                QCOMPARE(painted[0], painted[1]);
            }
        }

        // A menu bar too narrow for its menus shows the arrow.
        QMainWindow narrow;
        for (int i = 0; i < 5; ++i)
            narrow.menuBar()->addMenu(QStringLiteral("Тестирование"));
        narrow.setGeometry(0, 0, 120, 80);
        narrow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&narrow));
        QToolButton* extension = nullptr;
        for (auto* button : narrow.menuBar()->findChildren<QToolButton*>()) {
            if (button->isVisible())
                extension = button;
        }
        QVERIFY(extension != nullptr);
        QCOMPARE(extension->icon().pixmap(extension->iconSize()).toImage(),
                 own.pixmap(extension->iconSize()).toImage());
    }

    // Tab goes Memo1, Button1, Memo2, Button2 and round again, skipping what is hidden.
    void tabOrder() {
        Run run;
        QWidget& form = run.forms.Form1;
        const auto tabs = [&](int count) {
            run.Get<QWidget>("Memo1")->setFocus();
            QStringList visited;
            for (int i = 0; i < count; ++i) {
                QTest::keyClick(form.focusWidget(), Qt::Key_Tab);
                visited << form.focusWidget()->objectName();
            }
            return visited;
        };
        QCOMPARE(tabs(2), (QStringList{"Button1", "Memo1"}));
        run.TakeTest(run.WriteTask("t", uitest::PlainQuestions(1)), {false});
        QCOMPARE(tabs(4), (QStringList{"Button1", "Memo2", "Button2", "Memo1"}));
    }

    // The answer buttons are found by "speedButton" + n, ASCII letters in any case, the first in
    // creation order; no other folding of letters counts.
    void findComponent() {
        Run run;
        ui::TForm1& form = run.forms.Form1;
        QCOMPARE(form.AnswerButton(1), run.Get<QAbstractButton>("SpeedButton1"));
        QCOMPARE(form.AnswerButton(4), run.Get<QAbstractButton>("SpeedButton4"));
        QCOMPARE(form.FindComponent("LABEL1"), run.Get<QObject>("Label1"));
        QCOMPARE(form.FindComponent("memo2"), run.Get<QObject>("Memo2"));
        QCOMPARE(form.FindComponent(QStringLiteral("\u212Aabel1")), nullptr);  // Kelvin sign
        QCOMPARE(form.FindComponent("SpeedButton5"), nullptr);
    }

    void wholeTestThroughTheWindows() {
        Run run;
        const QString folder = run.share.Folder(QStringLiteral("net/teacher/тесты"));
        uitest::WriteBytes(folder + "/Рисунок.bmp", uitest::BitmapBytes(120, 80));
        uitest::WriteBytes(folder + "/clock.ico", uitest::IconBytes());
        uitest::WriteBytes(folder + "/scheme.wmf", uitest::MetafileBytes());
        uitest::WriteBytes(folder + "/Diagram.emf", uitest::EnhancedMetafileBytes());
        const QString task =
            run.WriteTask(QStringLiteral("net/teacher/тесты"),
                          {{"Столица России?", "Москва", "Казань", "Тула", "Омск", "Рисунок.bmp"},
                           {"Сколько минут в часе?", "60", "100", "24", "30", "clock.ico"},
                           {"Что на схеме?", "Цепь", "Дом", "Сад", "Река", "SCHEME.WMF"},
                           {"2 + 2 = ?", "4", "5", "3", "22", "diagram.emf"}},
                          QStringLiteral("Тест.txt"));

        // The file dialog starts in the teacher's network root and takes a typed name.
        QVERIFY(run.Choose(task));
        QCOMPARE(run.lastDialog, run.share.NetworkRoot() + "/teacher");
        QCOMPARE(run.lastFilters, QStringList{"Text files (*.txt)"});
        QCOMPARE(run.Get<QLabel>("Label2")->text(), task);
        QCOMPARE(run.Engine().TaskFilePath(), uitest::Native(task));
        QCOMPARE(QDir::currentPath(), folder);

        run.Start();
        QVERIFY(run.forms.Form2().isVisible());
        QVERIFY(!run.forms.Form1.isEnabled());
        QCOMPARE(run.Get<QPlainTextEdit>("Memo1")->toPlainText(),
                 QStringLiteral("Столица России?"));
        QCOMPARE(run.Answer(4)->text(), QStringLiteral("Москва"));
        QCOMPARE(run.Get<QLabel>("Label4")->text(), QStringLiteral("Варианты ответов"));
        QCOMPARE(run.Get<QLabel>("Label5")->text(), QStringLiteral("Рисунок"));
        QCOMPARE(run.Get<ui::PictureBox>("Image2")->Picture().size(), QSize(120, 80));

        // A click on the disabled window counts nothing.
        QTest::mouseClick(run.Answer(4), Qt::LeftButton);
        QCOMPARE(run.Engine().Run().CorrectCount, 0);

        auto* klass = run.Dialog<QComboBox>("ComboBox1");
        klass->lineEdit()->selectAll();
        uitest::TypeText(klass->lineEdit(), QStringLiteral("9кл"));
        run.GiveName(QStringLiteral("Иванов Петя"));
        QVERIFY(!run.forms.Form2().isVisible());
        QVERIFY(run.forms.Form1.isEnabled());

        run.Answers({true});
        QVERIFY2(run.shell.boxes.empty(), qPrintable(run.shell.TakeTexts().join("; ")));
        QCOMPARE(run.Get<ui::PictureBox>("Image2")->Picture().size(), QSize(32, 32));
        run.Answers({false});
        QVERIFY(!run.Get<ui::PictureBox>("Image2")->Picture().isNull());
        run.Answers({true});
        QVERIFY(!run.Get<ui::PictureBox>("Image2")->Picture().isNull());
        QVERIFY2(run.shell.boxes.empty(), qPrintable(run.shell.TakeTexts().join("; ")));
        run.Answers({true});

        QCOMPARE(run.Get<QLabel>("Label1")->text(), QStringLiteral("Ваша оценка - 4"));
        QCOMPARE(TextColor(run.Get<QLabel>("Label1")), kBlue);
        QCOMPARE(run.Get<QLabel>("Label6")->text(),
                 QStringLiteral("Количество вопросов - 4   Количестов ошибок - 1"));
        QCOMPARE(run.Get<QPlainTextEdit>("Memo2")->toPlainText(),
                 QStringLiteral("Сколько минут в часе?\n"));
        QCOMPARE(run.Get<QLabel>("Label5")->text(), QStringLiteral("Список ошибок"));
        QCOMPARE(run.Get<QPlainTextEdit>("Memo1")->toPlainText(), QString());

        run.forms.Form1.grab().save(QCoreApplication::applicationDirPath() + "/result-screen.png");

        QTest::mouseClick(run.Get<QPushButton>("Button2"), Qt::LeftButton);
        QVERIFY2(run.shell.boxes.empty(), qPrintable(run.shell.TakeTexts().join("; ")));
        QVERIFY(!run.Get<QPushButton>("Button2")->isEnabled());
        QCOMPARE(
            uitest::ReadBytes(run.share.ClassFolder(QStringLiteral("9кл")) + "/Иванов Петя.txt"),
            uitest::Cp1251("Сколько минут в часе?\r\nВаша оценка - 4\r\n"));
    }

    // The controls at each moment of a test: start, test started, next question, result shown,
    // after a successful save.
    void stateTable() {
        Run run;
        uitest::WriteBytes(run.share.Folder("t") + "/a.bmp", uitest::BitmapBytes(20, 10));
        const QString task = run.WriteTask("t", {{"Первый", "да", "нет", "нет", "нет", "a.bmp"},
                                                 {"Второй", "да", "нет", "нет", "нет", ""}});
        QStringList seen;
        seen << Snapshot(run);
        run.Engine().SetTaskFilePath(uitest::Native(task));
        run.Start();
        seen << Snapshot(run);
        run.GiveName("Маша");
        run.Answers({true});
        seen << Snapshot(run);
        run.Answers({false});
        seen << Snapshot(run);
        QTest::mouseClick(run.Get<QPushButton>("Button2"), Qt::LeftButton);
        seen << Snapshot(run);

        const QString stats = "Количество вопросов - 2   Количестов ошибок - 1";
        const QStringList expected = {
            "answers hidden , hidden , hidden , hidden  | Image2 visible 0x0 | Label5 '' | Memo2 "
            "hidden | Button2 hidden enabled | Label1 '' | Label6 ''",
            "answers visible нет, visible нет, visible нет, visible да | Image2 visible 20x10 | "
            "Label5 'Рисунок' | Memo2 hidden | Button2 hidden enabled | Label1 '' | Label6 ''",
            "answers visible нет, visible нет, visible нет, visible да | Image2 hidden 20x10 | "
            "Label5 '' | Memo2 hidden | Button2 hidden enabled | Label1 '' | Label6 ''",
            "answers visible нет, visible нет, visible нет, visible да | Image2 hidden 20x10 | "
            "Label5 'Список ошибок' | Memo2 visible | Button2 visible enabled | Label1 'Ваша "
            "оценка - 2' | Label6 '" +
                stats + "'",
            "answers visible нет, visible нет, visible нет, visible да | Image2 hidden 20x10 | "
            "Label5 'Список ошибок' | Memo2 visible | Button2 visible disabled | Label1 'Ваша "
            "оценка - 2' | Label6 '" +
                stats + "'",
        };
        QCOMPARE(seen, expected);
        QVERIFY(run.shell.boxes.empty());

        // A new test hides the save button and enables it again.
        run.Start();
        QVERIFY(!run.Get<QPushButton>("Button2")->isVisible());
        QVERIFY(run.Get<QPushButton>("Button2")->isEnabledTo(&run.forms.Form1));
        QVERIFY(!run.Get<QPlainTextEdit>("Memo2")->isVisible());
    }

    void resultColors_data() {
        QTest::addColumn<QList<int>>("tests");  // correct answers of each test, of 4 questions
        QTest::addColumn<QColor>("color");      // invalid: the window-text colour
        QTest::newRow("first mark 2") << QList<int>{1} << QColor();
        QTest::newRow("mark 4 blue") << QList<int>{3} << kBlue;
        QTest::newRow("mark 5 red") << QList<int>{4} << kRed;
        QTest::newRow("mark 2 after 5 stays red") << QList<int>{4, 0} << kRed;
        QTest::newRow("mark 2 after 4 stays blue") << QList<int>{3, 1} << kBlue;
    }

    void resultColors() {
        QFETCH(QList<int>, tests);
        QFETCH(QColor, color);
        Run run;
        auto* result = run.Get<QLabel>("Label1");
        const QColor windowText = TextColor(result);
        // Of four questions: 0 to 2 correct give mark 2, 3 give 4, 4 give 5; 2 of 3 give 3.
        const QString four = run.WriteTask("t", uitest::PlainQuestions(4));
        for (int correct : tests) {
            run.TakeTest(four, {correct > 0, correct > 1, correct > 2, correct > 3});
            QCOMPARE(TextColor(run.Get<QLabel>("Label6")), TextColor(result));
        }
        QCOMPARE(TextColor(result), color.isValid() ? color : windowText);

        const QString three = run.WriteTask("t", uitest::PlainQuestions(3), "three.txt");
        run.TakeTest(three, {true, true, false});
        QCOMPARE(result->text(), QStringLiteral("Ваша оценка - 3"));
        QCOMPARE(TextColor(result), kBlack);
        QCOMPARE(TextColor(run.Get<QLabel>("Label6")), kBlack);
    }

    void centring_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("left");
        QTest::newRow("155") << 155 << 322;
        QTest::newRow("153") << 153 << 324;
        QTest::newRow("154") << 154 << 323;
        QTest::newRow("151, half to even up") << 151 << 324;
        QTest::newRow("157, half to even down") << 157 << 322;
        QTest::newRow("0") << 0 << 400;
    }

    void centring() {
        QFETCH(int, width);
        QFETCH(int, left);
        QCOMPARE(ui::CentredLeft(width, 400), left);
    }

    // Both lines fit their text and stand centred on x = 400, the wider one further left.
    void centredLines() {
        Run run;
        run.TakeTest(run.WriteTask("t", uitest::PlainQuestions(1)), {true});
        for (const char* name : {"Label1", "Label6"}) {
            auto* label = run.Get<QLabel>(name);
            QCOMPARE(label->width(),
                     label->fontMetrics().size(Qt::TextSingleLine, label->text()).width());
            QCOMPARE(label->x(), ui::CentredLeft(label->width(), 400));
        }
        QCOMPARE(run.Get<QLabel>("Label1")->y(), 512);
        QCOMPARE(run.Get<QLabel>("Label6")->y(), 469);
        QVERIFY(run.Get<QLabel>("Label6")->x() < run.Get<QLabel>("Label1")->x());
    }

    // Qt's own dialog lists *.txt in any case, takes a typed name of a file that does not exist,
    // and changes nothing when cancelled.
    void fileDialog() {
        Run run;
        const QString folder = run.share.Folder("net/teacher/list");
        for (const char* name : {"a.txt", "B.TXT", "c.Txt", "d.dat", "e.txt.bak"})
            uitest::WriteBytes(folder + "/" + name, "x");

        QStringList listed;
        bool looked = false;
        QTimer::singleShot(0, [&] {
            // Closes the dialog however this ends.
            const auto close = qScopeGuard([] {
                if (auto* open = QApplication::activeModalWidget())
                    open->close();
            });
            QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // Qt's own dialog, as here, also on a desktop that has a native one.
            QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
            dialog->setDirectory(folder);
            auto* view = dialog->findChild<QListView*>("listView");
            QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 3);
            for (int row = 0; row < 3; ++row)
                listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
            looked = true;
        });
        QTest::mouseClick(run.Get<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(looked);
        listed.sort(Qt::CaseInsensitive);
        QCOMPARE(listed, (QStringList{"a.txt", "B.TXT", "c.Txt"}));
        QCOMPARE(run.Get<QLabel>("Label2")->text(), QString());
        QCOMPARE(run.Engine().TaskFilePath(), std::string());

        run.Start();
        QCOMPARE(run.shell.TakeTexts(), QStringList{"Укажите файл с заданием!!!"});

        const QString missing = folder + "/нет такого.txt";
        QVERIFY(run.Choose(missing));
        QCOMPARE(run.Get<QLabel>("Label2")->text(), missing);
        QCOMPARE(QDir::currentPath(), folder);
        run.Start();
        QCOMPARE(run.shell.TakeTexts(), QStringList{"Не правильно указан файл с заданием!!!"});
        QVERIFY(!run.forms.Form2().isVisible());
        QVERIFY(run.forms.Form1.isEnabled());

        // The same in a folder that is missing or is a file: the current folder stays.
        for (const QString& name : {folder + "/нет папки/t.txt", folder + "/a.txt/t.txt"}) {
            QVERIFY(run.Choose(name));
            QVERIFY2(run.shell.boxes.empty(), qPrintable(run.shell.TakeTexts().join("; ")));
            QCOMPARE(run.Get<QLabel>("Label2")->text(), name);
            QCOMPARE(run.Engine().TaskFilePath(), uitest::Native(name));
            QCOMPARE(QDir::currentPath(), folder);
            run.Start();
            QCOMPARE(run.shell.TakeTexts(), QStringList{"Не правильно указан файл с заданием!!!"});
        }
    }

    // Enter in the file dialog's name box right after typing: the completion list, filled once
    // the folder has been read, must not stay up and take the next click on the menu.
    void clickAfterTheFileDialog() {
        Run run;
        const QString folder = run.share.Folder(QStringLiteral("net/teacher/новая"));
        const QString task = run.WriteTask(QStringLiteral("net/teacher/новая"),
                                           uitest::PlainQuestions(1), QStringLiteral("тест.txt"));
        uitest::WriteBytes(folder + "/тема.txt", "x");
        QFileSystemModel* model = nullptr;
        std::unique_ptr<QSignalSpy> loaded;
        QTimer::singleShot(0, [&] {
            // Closes the dialog if it is still open however this ends.
            const auto close = qScopeGuard([] {
                if (auto* open = QApplication::activeModalWidget())
                    open->close();
            });
            QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            model = dialog->findChild<QFileSystemModel*>();
            QVERIFY(model != nullptr);
            loaded = std::make_unique<QSignalSpy>(model, &QFileSystemModel::directoryLoaded);
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // The folder is read from now on; the name is typed as a pupil types it, so that
            // the completion follows each key.
            dialog->setDirectory(folder);
            uitest::TypeText(name, QFileInfo(task).fileName());
            QTest::keyClick(name, Qt::Key_Return);
        });
        QTest::mouseClick(run.Get<QPushButton>("Button1"), Qt::LeftButton);
        QCOMPARE(run.Get<QLabel>("Label2")->text(), task);
        QVERIFY(loaded != nullptr);
        QTRY_VERIFY(loaded->contains(QVariantList{folder}));
        QCoreApplication::processEvents();

        run.forms.Form1.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&run.forms.Form1));
        QMenuBar* bar = run.forms.Form1.menuBar();
        auto* menu = run.Get<QMenu>("N1");
        const QPoint at = bar->actionGeometry(menu->menuAction()).center();
        QTest::mouseClick(run.forms.Form1.windowHandle(), Qt::LeftButton, {},
                          bar->mapTo(&run.forms.Form1, at));
        QTRY_VERIFY(menu->isVisible());
        menu->close();
    }

    // A failed save is shown and can be repeated; the button stays enabled until one succeeds.
    void saveFailure() {
        Run run;
        const QString task = run.WriteTask("t", uitest::PlainQuestions(1));
        run.Engine().SetTaskFilePath(uitest::Native(task));
        run.Start();
        auto* klass = run.Dialog<QComboBox>("ComboBox1");
        klass->lineEdit()->selectAll();
        uitest::TypeText(klass->lineEdit(), QStringLiteral("5а"));
        run.GiveName("Петя");
        run.Answers({true});
        auto* save = run.Get<QPushButton>("Button2");
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(run.shell.TakeTexts(), QStringList{"Invalid filename."});
        QVERIFY(save->isVisible());
        QVERIFY(save->isEnabled());

        run.share.ClassFolder(QStringLiteral("5а"));
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(run.shell.boxes.empty());
        QVERIFY(!save->isEnabled());
        QCOMPARE(uitest::ReadBytes(run.share.ClassFolder(QStringLiteral("5а")) + "/Петя.txt"),
                 uitest::Cp1251("Ваша оценка - 5\r\n"));
    }

    // "&" in an answer makes the next letter its shortcut; "&&" is a plain "&".
    void answerShortcuts() {
        Run run;
        const QString task = run.WriteTask("t", {{"Вопрос", "&Yes", "A&&B", "C", "D", ""},
                                                 {"Ещё", "a", "b", "c", "d", ""},
                                                 {"И ещё", "a", "b", "c", "d", ""}});
        run.Engine().SetTaskFilePath(uitest::Native(task));
        run.Start();
        run.GiveName("Петя");
        QCOMPARE(run.Answer(4)->text(), QStringLiteral("&Yes"));
        QCOMPARE(run.Answer(1)->text(), QStringLiteral("A&&B"));
        run.forms.Form1.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&run.forms.Form1));

        // Had Alt+B clicked "A&&B", that wrong answer would have come before the right one.
        QTest::keyClick(&run.forms.Form1, Qt::Key_B, Qt::AltModifier);
        QTest::keyClick(&run.forms.Form1, Qt::Key_Y, Qt::AltModifier);
        QTRY_COMPARE(run.Engine().Run().CorrectCount, 1);
        QCOMPARE(run.Engine().Run().ErrorCount, 0);
        QCOMPARE(run.Engine().Run().CurrentQuestion, 2);
    }

    void pictures_data() {
        QTest::addColumn<QString>("file");  // as it lies in the task's folder
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("named");  // as the task names it
        QTest::addColumn<QSize>("shown");    // the picture shown afterwards; invalid: any
        QTest::addColumn<QString>("error");  // the error box's text, if any
        const QSize first(40, 30);
        const auto bytes = [](const std::string& b) { return QByteArray::fromStdString(b); };
        const QByteArray bmp = bytes(uitest::BitmapBytes(50, 20));
        QTest::newRow("bmp") << "b.bmp" << bmp << "b.bmp" << QSize(50, 20) << "";
        QTest::newRow("BMP") << "B.BMP" << bmp << "B.BMP" << QSize(50, 20) << "";
        QTest::newRow("Bmp") << "b.Bmp" << bmp << "b.Bmp" << QSize(50, 20) << "";
        QTest::newRow("name in another case")
            << "pic.bmp" << bmp << "PIC.BMP" << QSize(50, 20) << "";
        QTest::newRow("Windows folder")
            << "sub/pic.bmp" << bmp << "SUB\\pic.bmp" << QSize(50, 20) << "";
        QTest::newRow("larger than the area") << "big.bmp" << bytes(uitest::BitmapBytes(500, 400))
                                              << "big.bmp" << QSize(500, 400) << "";
        QTest::newRow("empty bitmap") << "e.bmp" << QByteArray() << "e.bmp" << QSize(0, 0) << "";
        QTest::newRow("ico") << "i.ico" << bytes(uitest::IconBytes()) << "i.ico" << QSize(32, 32)
                             << "";
        QTest::newRow("wmf") << "m.wmf" << bytes(uitest::MetafileBytes()) << "m.wmf"
                             << QSize(240, 144) << "";
        QTest::newRow("emf") << "m.emf" << bytes(uitest::EnhancedMetafileBytes()) << "m.emf"
                             << QSize(240, 144) << "";
        // A failed picture leaves the area empty; the texts name it as the task file does.
        const QSize none(0, 0);
        QTest::newRow("jpg") << "p.jpg" << bmp << "p.jpg" << none
                             << "Unknown picture file extension (.jpg)";
        QTest::newRow("JPG found as jpg")
            << "p.jpg" << bmp << "P.JPG" << none << "Unknown picture file extension (.JPG)";
        QTest::newRow("no extension")
            << "p" << bmp << "p" << none << "Unknown picture file extension (.)";
        QTest::newRow("dot in a Windows folder")
            << "d.x/p" << bmp << "D.X\\p" << none << "Unknown picture file extension (.)";
        QTest::newRow("missing") << "other.bmp" << bmp << "missing.bmp" << none
                                 << "Cannot open file missing.bmp.";
        QTest::newRow("missing in a Windows folder")
            << "sub/other.bmp" << bmp << "SUB\\missing.bmp" << none
            << "Cannot open file SUB\\missing.bmp.";
        QTest::newRow("not a bitmap") << "n.bmp" << QByteArray("XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX")
                                      << "n.bmp" << none << "Bitmap image is not valid.";
        QTest::newRow("bitmap cut short")
            << "s.bmp" << bmp.left(bmp.size() / 2) << "s.bmp" << none << "Stream read error.";
        QTest::newRow("not an icon") << "n.ico" << QByteArray("XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX")
                                     << "n.ico" << none << "Icon image is not valid.";
        QTest::newRow("not a metafile") << "n.wmf" << QByteArray("XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX")
                                        << "n.wmf" << none << "Metafile is not valid.";
    }

    // Question 1 shows a picture from the task's folder; question 2's picture, looked up from the
    // current folder, either replaces it or fails, and then the area stays visible and empty
    // and the caption as it was.
    void pictures() {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, named);
        QFETCH(QSize, shown);
        QFETCH(QString, error);
        Run run;
        const QString folder = run.share.Folder("t");
        QDir(folder).mkpath(QFileInfo(file).path());
        uitest::WriteBytes(folder + "/first.bmp", uitest::BitmapBytes(40, 30));
        uitest::WriteBytes(folder + "/" + file, bytes.toStdString());
        const QString task =
            run.WriteTask("t", {{"Один", "да", "нет", "нет", "нет", "first.bmp"},
                                {"Два", "да", "нет", "нет", "нет", named.toStdString()}});
        QVERIFY(run.Choose(task));
        run.Start();
        run.GiveName("Петя");
        auto* image = run.Get<ui::PictureBox>("Image2");
        QCOMPARE(image->Picture().size(), QSize(40, 30));
        run.shell.TakeTexts();
        run.Answers({true});

        QVERIFY(image->isVisible());
        QCOMPARE(image->size(), QSize(353, 218));
        QCOMPARE(run.Get<QLabel>("Label5")->text(), QStringLiteral("Рисунок"));
        QCOMPARE(run.shell.TakeTexts(), error.isEmpty() ? QStringList() : QStringList{error});
        QCOMPARE(image->Picture().size(), shown);
        // Also after a failure the next click answers the question on screen.
        QCOMPARE(run.Get<QPlainTextEdit>("Memo1")->toPlainText(), QStringLiteral("Два"));
        QCOMPARE(run.Engine().Run().CurrentQuestion, 2);

        // The area shows the picture from its top-left corner at its own size, cut at the
        // area's edge, over the area's empty background.
        const QImage drawn = image->grab().toImage();
        const QImage picture = image->Picture();
        image->SetPicture(QImage());
        QImage expected = image->grab().toImage();
        QPainter(&expected).drawImage(QPoint(0, 0), picture);
        QVERIFY(drawn == expected);
    }

    void laterPictureFails_data() { PictureBeforeFailureRows(); }

    // A picture that fails at a later question is told; the area stays visible, empty, with
    // its caption as it was; the answer counts once and the test runs to a result that saves.
    void laterPictureFails() {
        QFETCH(QString, before);
        QFETCH(QString, caption);
        Run run;
        uitest::WriteBytes(run.share.Folder("t") + "/first.bmp", uitest::BitmapBytes(40, 30));
        const QString task =
            run.WriteTask("t", {{"Один", "да", "нет", "нет", "нет", before.toStdString()},
                                {"Два", "да", "нет", "нет", "нет", "Нет\\такого.bmp"},
                                {"Три", "да", "нет", "нет", "нет", ""}});
        QVERIFY(run.Choose(task));
        run.Start();
        run.GiveName("Петя");
        auto* image = run.Get<ui::PictureBox>("Image2");
        auto* label5 = run.Get<QLabel>("Label5");
        QCOMPARE(label5->text(), caption);
        QCOMPARE(image->isVisible(), !before.isEmpty());

        run.Answers({true});
        QCOMPARE(run.shell.TakeTexts(), QStringList{"Cannot open file Нет\\такого.bmp."});
        QCOMPARE(run.Get<QPlainTextEdit>("Memo1")->toPlainText(), QStringLiteral("Два"));
        QVERIFY(image->isVisible());
        QVERIFY(image->Picture().isNull());
        QCOMPARE(label5->text(), caption);
        QCOMPARE(run.Engine().Run().CorrectCount, 1);

        run.Answers({false, true});
        QVERIFY(run.shell.boxes.empty());
        QCOMPARE(run.Get<QLabel>("Label1")->text(), QStringLiteral("Ваша оценка - 3"));
        QCOMPARE(run.Get<QLabel>("Label6")->text(),
                 QStringLiteral("Количество вопросов - 3   Количестов ошибок - 1"));
        QCOMPARE(run.Get<QPlainTextEdit>("Memo2")->toPlainText(), QStringLiteral("Два\n"));
        QTest::mouseClick(run.Get<QPushButton>("Button2"), Qt::LeftButton);
        QVERIFY(run.shell.boxes.empty());
        QCOMPARE(uitest::ReadBytes(run.share.ClassFolder(QStringLiteral("7кл")) + "/Петя.txt"),
                 uitest::Cp1251("Два\r\nВаша оценка - 3\r\n"));
    }

    void firstPictureFails_data() { PictureBeforeFailureRows(); }

    // Question 1's picture fails in the middle of another test: the new task's question 1 is
    // shown beside the area as it was, the test does not start, and no click counts.
    void firstPictureFails() {
        QFETCH(QString, before);
        QFETCH(QString, caption);
        Run run;
        uitest::WriteBytes(run.share.Folder("t") + "/first.bmp", uitest::BitmapBytes(40, 30));
        const QString running =
            run.WriteTask("t", {{"Один", "да", "нет", "нет", "нет", ""},
                                {"Два", "да", "нет", "нет", "нет", before.toStdString()},
                                {"Три", "да", "нет", "нет", "нет", ""}});
        QVERIFY(run.Choose(running));
        run.Start();
        run.GiveName("Петя");
        run.Answers({false});
        QVERIFY(run.shell.boxes.empty());
        const QString broken = run.WriteTask("t",
                                             {{"Новый", "да", "нет", "нет", "нет", "НЕТ.BMP"},
                                              {"Ещё", "да", "нет", "нет", "нет", ""}},
                                             QStringLiteral("broken.txt"));
        run.Engine().SetTaskFilePath(uitest::Native(broken));
        run.Start();
        QCOMPARE(run.shell.TakeTexts(),
                 QStringList{"Cannot open file " + run.share.Folder("t") + "/НЕТ.BMP."});
        QVERIFY(!run.forms.Form2().isVisible());
        auto* image = run.Get<ui::PictureBox>("Image2");
        QVERIFY(image->isVisible());
        QCOMPARE(image->Picture().size(), before.isEmpty() ? QSize(0, 0) : QSize(40, 30));
        QCOMPARE(run.Get<QLabel>("Label5")->text(), caption);

        for (int n = 1; n <= 4; ++n)
            QTest::mouseClick(run.Answer(n), Qt::LeftButton);
        QVERIFY(run.shell.boxes.empty());
        QCOMPARE(run.Get<QPlainTextEdit>("Memo1")->toPlainText(), QStringLiteral("Новый"));
        QCOMPARE(run.Engine().Run().CurrentQuestion, 1);
        QCOMPARE(run.Engine().Run().CorrectCount, 0);
        QCOMPARE(run.Engine().Run().ErrorCount, 1);
        QVERIFY(!run.Get<QPushButton>("Button2")->isVisible());
    }

    // The list of a second test holds only its own questions.
    void errorListOfASecondTest() {
        Run run;
        const QString task = run.WriteTask("t", uitest::PlainQuestions(3));
        run.TakeTest(task, {false, false, true});
        QCOMPARE(run.Get<QPlainTextEdit>("Memo2")->toPlainText(),
                 QStringLiteral("Вопрос 1\n\nВопрос 2\n"));
        run.TakeTest(task, {true, true, false});
        QCOMPARE(run.Get<QPlainTextEdit>("Memo2")->toPlainText(), QStringLiteral("Вопрос 3\n"));
        QCOMPARE(run.Get<QLabel>("Label5")->text(), QStringLiteral("Список ошибок"));
    }

    // The second press of a double-click on an answer does nothing; separate clicks, one
    // right after the other, each answer once.
    void doubleClickAnswersOnce() {
        Run run;
        run.Engine().SetTaskFilePath(uitest::Native(run.WriteTask("t", uitest::PlainQuestions(4))));
        run.Start();
        run.GiveName("Петя");
        run.forms.Form1.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&run.forms.Form1));
        QWindow* window = run.forms.Form1.windowHandle();
        QAbstractButton* answer = run.Answer(uitest::kCorrectButton);
        const QPoint at = answer->mapTo(&run.forms.Form1, answer->rect().center());

        QTest::mouseDClick(window, Qt::LeftButton, {}, at);
        QCOMPARE(run.Engine().Run().CurrentQuestion, 2);
        QCOMPARE(run.Engine().Run().CorrectCount, 1);
        QCOMPARE(run.Engine().Run().ErrorCount, 0);

        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        QCOMPARE(run.Engine().Run().CurrentQuestion, 4);
        QCOMPARE(run.Engine().Run().CorrectCount, 3);
        QCOMPARE(run.Engine().Run().ErrorCount, 0);
    }

    // "Выход" ends the program at once without FormClose; closing the window runs FormClose,
    // which releases the task, and then ends the program. Neither asks anything.
    void exitAndClose() {
        Run run;
        const QString task = run.WriteTask("t", uitest::PlainQuestions(2));
        run.TakeTest(task, {true});
        run.Get<QAction>("N3")->trigger();
        QCOMPARE(run.shell.endRequests, 1);
        QCOMPARE(run.Engine().Store().QuestionCount(), 2);
        QVERIFY(run.forms.Form1.isVisible());

        run.forms.Form1.close();
        QCOMPARE(run.shell.endRequests, 2);
        QCOMPARE(run.Engine().Store().QuestionCount(), 0);
        QVERIFY(run.forms.Form1.isVisible());
        QVERIFY(run.shell.boxes.empty());

        // Closing works while the student dialog has the main window disabled.
        Run asking;
        asking.Engine().SetTaskFilePath(
            uitest::Native(asking.WriteTask("t", uitest::PlainQuestions(2))));
        asking.Start();
        QVERIFY(!asking.forms.Form1.isEnabled());
        asking.forms.Form1.close();
        QCOMPARE(asking.shell.endRequests, 1);
        QCOMPARE(asking.Engine().Store().QuestionCount(), 0);
    }
};

UITEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
