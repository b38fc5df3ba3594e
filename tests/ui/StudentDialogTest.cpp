// The student data dialog: its layout, and what each way of using it stores and leaves.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "UiTestKit.h"
#include "ui/Program.h"

namespace {

// A marker that no row types. It tells "nothing was stored" apart from an empty name or class that
// was stored.
const QString kNothing = QStringLiteral("<nothing stored>");

// The main window with a task loaded and the dialog just opened by "Начать".
struct Asking {
    // The task file is written and its path set before Open(), because the action starts the test
    // from that file. Two questions are enough for the tests here.
    Asking() {
        forms.Form1.ShowFillingScreen();
        const QString task = share.Folder("t") + "/task.txt";
        uitest::WriteBytes(task, uitest::TaskBytes(uitest::PlainQuestions(2)));
        Engine().SetTaskFilePath(uitest::Native(task));
        Open();
    }

    // "Начать" again; the entries are marked as not stored yet.
    void Open() {
        // The dialog is not modal, so trigger() returns with it open and the steps can follow. The
        // markers are set after that, so whatever opening may store is overwritten and a later
        // change comes from the steps.
        uitest::Get<QAction>(forms.Form1, "N2")->trigger();
        Engine().SetStudentName(uitest::Native(kNothing));
        Engine().SetStudentClass(uitest::Native(kNothing));
    }

    template <class T>
    T* Get(const char* name) {
        return uitest::Get<T>(forms.Form2(), name);
    }
    engine::Engine& Engine() { return forms.Form1.TestEngine(); }
    QString Name() { return QString::fromStdString(Engine().StudentName()); }
    QString Class() { return QString::fromStdString(Engine().StudentClass()); }

    // Members are built in this order and destroyed in reverse. `forms` uses the shell and the
    // settings of the share, so it has to stay last.
    uitest::RecordingShell shell;
    uitest::Share share;
    ui::Forms forms{shell, share.Settings(), uitest::ZeroDraws()};
};

// Carries out one step of a row: "type:<text>", "backspace", "enter", "click", "esc", "close",
// "class:<text>" (typed over the class), "pick:<index>", "enter in class".
void Step(Asking& a, const QString& step) {
    auto* name = a.Get<QLineEdit>("Edit1");
    auto* klass = a.Get<QComboBox>("ComboBox1");
    if (step.startsWith("type:")) {
        // mid(5) drops the five characters of "type:", so "type:Оля" types "Оля". The text goes in
        // at the cursor and does not clear the field first.
        uitest::TypeText(name, step.mid(5));
    } else if (step == "backspace") {
        QTest::keyClick(name, Qt::Key_Backspace);
    } else if (step == "enter") {
        QTest::keyClick(name, Qt::Key_Return);
    } else if (step == "keypad enter") {
        // Qt has separate key codes for the main Enter (Key_Return) and the keypad one
        // (Key_Enter), so each needs its own step.
        QTest::keyClick(name, Qt::Key_Enter, Qt::KeypadModifier);
    } else if (step == "click") {
        QTest::mouseClick(a.Get<QPushButton>("Button1"), Qt::LeftButton);
    } else if (step == "esc") {
        QTest::keyClick(name, Qt::Key_Escape);
    } else if (step == "esc in class") {
        QTest::keyClick(klass->lineEdit(), Qt::Key_Escape);
    } else if (step == "close") {
        // close() sends a close event, as a request from the window system does, so this works
        // although the dialog has no close button.
        a.forms.Form2().close();
    } else if (step.startsWith("class:")) {
        // The old class is deleted before typing, so that "class:" with nothing after it leaves
        // the box empty.
        klass->lineEdit()->selectAll();
        QTest::keyClick(klass->lineEdit(), Qt::Key_Delete);
        uitest::TypeText(klass->lineEdit(), step.mid(6));
    } else if (step.startsWith("pick:")) {
        // The index counts from zero: "pick:3" selects "10кл", the fourth item.
        klass->setCurrentIndex(step.mid(5).toInt());
    } else if (step == "enter in class") {
        QTest::keyClick(klass->lineEdit(), Qt::Key_Return);
    } else {
        // QFAIL returns from Step() only. The test is marked as failed, but the caller goes on
        // with its next step.
        QFAIL(qPrintable("unknown step " + step));
    }
}

}  // namespace

// Each test run builds its own Asking, so no entries carry over between tests or rows. Steps act
// on the dialog's widgets, and the results are read from the engine, from the state of both
// windows and from the recording shell.
class StudentDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void firstShowing() {
        Asking a;
        QDialog& dialog = a.forms.Form2();
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.isModal());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Данные об ученике"));
        // frameGeometry() includes the window frame, so 356 by 103 is the outer size, not the
        // client area.
        QCOMPARE(dialog.frameGeometry(), QRect(274, 119, 356, 103));
        QVERIFY(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
        QVERIFY(
            !(dialog.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)));
        // The dialog is not modal, so Qt does not block the main window by itself; it has to be
        // disabled while the dialog is up.
        QVERIFY(!a.forms.Form1.isEnabled());
        QVERIFY(dialog.isEnabled());

        const struct {
            const char* name;
            QRect box;
            QString text;
        } controls[] = {
            {"Label1", {16, 11, 94, 13}, "Введите ваше имя"},
            {"Label2", {192, 11, 31, 13}, "Класс"},
            {"Edit1", {16, 27, 145, 21}, ""},
            {"ComboBox1", {187, 27, 49, 21}, "7кл"},
            {"Button1", {255, 27, 75, 23}, "Далее>>"},
        };
        for (const auto& control : controls) {
            auto* widget = a.Get<QWidget>(control.name);
            QCOMPARE(widget->geometry(), control.box);
            QCOMPARE(widget->font().pixelSize(), 11);
            // Reading the text as a property lets one loop serve labels, the edit, the button and
            // the combo box, whose text is named "currentText".
            QCOMPARE(widget->property(qobject_cast<QComboBox*>(widget) ? "currentText" : "text")
                         .toString(),
                     control.text);
        }
        auto* klass = a.Get<QComboBox>("ComboBox1");
        QVERIFY(klass->isEditable());
        QStringList items;
        for (int i = 0; i < klass->count(); ++i)
            items << klass->itemText(i);
        QCOMPARE(items, (QStringList{"7кл", "8кл", "9кл", "10кл", "11кл"}));

        auto* next = a.Get<QPushButton>("Button1");
        QVERIFY(!next->isEnabled());
        // QDialog clicks a default or autoDefault button when Enter reaches it. With either set,
        // Enter in the class box could close the dialog, which actions() rules out.
        QVERIFY(!next->isDefault());
        QVERIFY(!next->autoDefault());
        QCOMPARE(dialog.focusWidget(), a.Get<QWidget>("Edit1"));
        QCOMPARE(a.Get<QWidget>("Edit1")->nextInFocusChain(), klass);
        // The line edit inside the editable combo box may stand in the focus chain between the box
        // and the button, so both orders are accepted.
        QVERIFY(klass->nextInFocusChain() == next || klass->lineEdit()->nextInFocusChain() == next);
    }

    void actions_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("shown");        // the dialog afterwards
        QTest::addColumn<bool>("nextEnabled");  // "Далее>>" afterwards
        QTest::addColumn<QString>("name");      // what is stored
        QTest::addColumn<QString>("klass");
        const QStringList none;
        QTest::newRow("untouched") << none << true << false << kNothing << kNothing;
        QTest::newRow("a character enables the button")
            << QStringList{"type:а"} << true << true << kNothing << kNothing;
        // The button follows the fact of a change, not the content: it stays enabled once the
        // field is empty again. The empty name is really stored, as the marker is gone.
        QTest::newRow("deleted again: still enabled, stores an empty name")
            << QStringList{"type:а", "backspace", "click"} << false << true << ""
            << "7кл";
        // Enter works while the button is still disabled, and leaves it so. A handler that only
        // called click() on the button would do nothing here, because Qt ignores click() on a
        // disabled button.
        QTest::newRow("Enter before any change goes on at once")
            << QStringList{"enter"} << false << false << ""
            << "7кл";
        QTest::newRow("keypad Enter")
            << QStringList{"type:Оля", "keypad enter"} << false << true << "Оля"
            << "7кл";
        QTest::newRow("Enter in the class box does nothing")
            << QStringList{"type:Оля", "enter in class"} << true << true << kNothing << kNothing;
        QTest::newRow("a typed class is stored as typed")
            << QStringList{"type:Петя", "class:Вечерний 7/", "click"} << false << true << "Петя"
            << "Вечерний 7/";
        QTest::newRow("a class from the list")
            << QStringList{"pick:3", "type:Оля", "enter"} << false << true << "Оля"
            << "10кл";
        QTest::newRow("spaces stay")
            << QStringList{"type:  Петя  ", "enter"} << false << true << "  Петя  "
            << "7кл";
        QTest::newRow("empty class")
            << QStringList{"class:", "type:Оля", "enter"} << false << true << "Оля"
            << "";
        // Esc is no cancel: the name and class are stored just as with the button.
        QTest::newRow("Esc counts as the click")
            << QStringList{"type:Коля", "esc"} << false << true << "Коля"
            << "7кл";
        QTest::newRow("the window system's close counts as the click")
            << QStringList{"type:Коля", "close"} << false << true << "Коля"
            << "7кл";
    }

    void actions() {
        QFETCH(QStringList, steps);
        QFETCH(bool, shown);
        QFETCH(bool, nextEnabled);
        QFETCH(QString, name);
        QFETCH(QString, klass);
        Asking a;
        for (const QString& step : steps)
            Step(a, step);
        QCOMPARE(a.forms.Form2().isVisible(), shown);
        QCOMPARE(a.Get<QPushButton>("Button1")->isEnabled(), nextEnabled);
        QCOMPARE(a.Name(), name);
        QCOMPARE(a.Class(), klass);
        // The main window must be enabled exactly when the dialog is hidden, or the pupil could
        // not go on with the test.
        QCOMPARE(a.forms.Form1.isEnabled(), !shown);
        QVERIFY(a.shell.boxes.empty());
    }

    // The next test brings the previous entries back, with "Далее>>" disabled again.
    void secondShowing() {
        Asking a;
        Step(a, "type:Петя");
        Step(a, "pick:2");
        Step(a, "click");
        // Open() puts the markers back in the engine, so the name and class compared at the end
        // must have been stored by the second Enter, from entries the dialog kept.
        a.Open();
        QVERIFY(a.forms.Form2().isVisible());
        QCOMPARE(a.Get<QLineEdit>("Edit1")->text(), QStringLiteral("Петя"));
        QCOMPARE(a.Get<QComboBox>("ComboBox1")->currentText(), QStringLiteral("9кл"));
        QVERIFY(!a.Get<QPushButton>("Button1")->isEnabled());
        QCOMPARE(a.forms.Form2().focusWidget(), a.Get<QWidget>("Edit1"));
        Step(a, "enter");
        QCOMPARE(a.Name(), QStringLiteral("Петя"));
        QCOMPARE(a.Class(), QStringLiteral("9кл"));
    }

    void focusAtEachShowing_data() {
        QTest::addColumn<QString>("closing");  // a step of Step()
        QTest::newRow("Esc in the class box") << "esc in class";
        QTest::newRow("closed by the window system") << "close";
        QTest::newRow("Далее>> clicked") << "click";
    }

    // However the dialog was closed while the class box had the focus, the name box has it at
    // the next showing, so that the next pupil types the name where it belongs.
    void focusAtEachShowing() {
        QFETCH(QString, closing);
        Asking a;
        Step(a, "type:Петя");
        auto* klass = a.Get<QComboBox>("ComboBox1");
        // A widget has the focus only in an active window, so the test waits for activation before
        // it moves the focus to the class box.
        QVERIFY(QTest::qWaitForWindowActive(&a.forms.Form2()));
        klass->setFocus();
        QTRY_VERIFY(klass->hasFocus());
        Step(a, closing);
        QVERIFY(!a.forms.Form2().isVisible());
        a.Open();
        QVERIFY(a.forms.Form2().isVisible());
        QVERIFY(QTest::qWaitForWindowActive(&a.forms.Form2()));
        QCOMPARE(a.forms.Form2().focusWidget(), a.Get<QWidget>("Edit1"));
        // The text goes to whichever widget has the focus, as real typing would. "Петя" may be
        // replaced or added to, hence only the end is checked; the unchanged class shows that no
        // letter landed there.
        uitest::TypeText(QApplication::focusWidget(), QStringLiteral("Оля"));
        QVERIFY(a.Get<QLineEdit>("Edit1")->text().endsWith(QStringLiteral("Оля")));
        QCOMPARE(klass->currentText(), QStringLiteral("7кл"));
    }

    // While the dialog is up the main window takes no input, though it shows question 1.
    void mainWindowWaits() {
        Asking a;
        QCOMPARE(a.forms.Form1.findChild<QWidget*>("Memo1")->property("plainText").toString(),
                 QStringLiteral("Вопрос 1"));
        QVERIFY(!a.forms.Form1.menuBar()->isEnabled());
        QAbstractButton* answer = a.forms.Form1.AnswerButton(uitest::kCorrectButton);
        QVERIFY(answer->isVisible());
        // The button is visible but its window is disabled, so the click must not count as correct
        // or wrong. The same click after Enter counts as one correct answer, which shows that the
        // disabled window was what stopped it.
        QTest::mouseClick(answer, Qt::LeftButton);
        QCOMPARE(a.Engine().Run().CorrectCount + a.Engine().Run().ErrorCount, 0);
        Step(a, "enter");
        QTest::mouseClick(answer, Qt::LeftButton);
        QCOMPARE(a.Engine().Run().CorrectCount, 1);
    }
};

UITEST_MAIN(StudentDialogTest)
#include "StudentDialogTest.moc"
