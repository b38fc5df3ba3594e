// What a screen reader gets from the windows through Qt's accessibility interface: a name and a
// role for every control a pupil uses, at each moment of a test, and a whole test taken through
// nothing but that interface (reading the question, pressing an answer, typing the name).
#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QTest>
#include <QWidget>

#include <map>

#include "UiTestKit.h"
#include "ui/Program.h"

using uitest::Question;

namespace {

// What the interface says of one object, as one line, so that a table compares whole answers.
QString Spoken(QAccessibleInterface* node) {
    if (node == nullptr)
        return QStringLiteral("<no accessible interface>");
    QString line = QStringLiteral("role %1 name '%2'")
                       .arg(static_cast<int>(node->role()))
                       .arg(node->text(QAccessible::Name));
    const QString value = node->text(QAccessible::Value);
    if (!value.isEmpty())
        line += QStringLiteral(" value '%1'").arg(value);
    const auto labels = node->relations(QAccessible::Label);
    for (const auto& [label, relation] : labels)
        line += QStringLiteral(" labelled by '%1'").arg(label->text(QAccessible::Name));
    return line;
}

QString Spoken(QObject* object) {
    return Spoken(QAccessible::queryAccessibleInterface(object));
}

QString Line(QAccessible::Role role, const QString& name) {
    return QStringLiteral("role %1 name '%2'").arg(static_cast<int>(role)).arg(name);
}

// The child of `node` whose accessible name is `name`, or nullptr.
QAccessibleInterface* ChildNamed(QAccessibleInterface* node, const QString& name) {
    for (int i = 0; node != nullptr && i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (child != nullptr && child->text(QAccessible::Name) == name)
            return child;
    }
    return nullptr;
}

// Presses the object as a screen reader does: through its press action.
bool Press(QAccessibleInterface* node) {
    if (node == nullptr || node->actionInterface() == nullptr ||
        !node->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
        return false;
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

// A task with a picture on question 1 and an "&" in an answer, against a temporary share; every
// draw 0, so the correct answer stands on answer button 4.
struct Run {
    Run() {
        questions = {
            {"Сколько будет 2 + 2?", "четыре", "три", "пять", "два", "pic.bmp"},
            {"Столица России?", "Москва", "Тула", "Омск", "Казань", ""},
            {"Что пишут через &?", "Чёрное && белое", "Ничего", "Всё", "Кое-что", ""},
        };
        const QString folder = share.Folder(QStringLiteral("tests"));
        uitest::WriteBytes(folder + "/task.txt", uitest::TaskBytes(questions));
        uitest::WriteBytes(folder + "/pic.bmp", uitest::BitmapBytes(60, 40));
        QDir::setCurrent(folder);
        forms.Form1.TestEngine().SetTaskFilePath(uitest::Native(folder + "/task.txt"));
        forms.Form1.ShowFillingScreen();
        if (!QTest::qWaitForWindowExposed(&forms.Form1))
            throw std::runtime_error("the main window is not shown");
    }

    QWidget* Main(const char* name) { return uitest::Get<QWidget>(forms.Form1, name); }
    QWidget* Dialog(const char* name) { return uitest::Get<QWidget>(forms.Form2(), name); }
    QAccessibleInterface* Of(QObject* object) {
        return QAccessible::queryAccessibleInterface(object);
    }
    // "Тестирование" > `item` of the menu bar, as the interface offers it.
    QAccessibleInterface* MenuItem(const QString& item) {
        QAccessibleInterface* entry =
            ChildNamed(Of(Main("MainMenu1")), QStringLiteral("Тестирование"));
        QAccessibleInterface* menu =
            entry != nullptr && entry->childCount() == 1 ? entry->child(0) : nullptr;
        return ChildNamed(menu, item);
    }

    std::vector<Question> questions;
    uitest::RecordingShell shell;
    uitest::Share share;
    ui::Forms forms{shell, share.Settings(), uitest::ZeroDraws()};
};

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { QDir::setCurrent(QDir::tempPath()); }

    // Every control a pupil uses, by what the interface says of it: at program start, with the
    // first question up and the student dialog open, and with the result shown.
    void namesAndRoles() {
        Run run;
        using A = QAccessible;
        struct Row {
            QWidget* control;
            QString spoken;
        };
        // The rows whose control says something else, each with what it says.
        const auto mismatches = [](const std::vector<Row>& rows) {
            QStringList wrong;
            for (const Row& row : rows) {
                if (Spoken(row.control) != row.spoken)
                    wrong << row.control->objectName() + ": " + Spoken(row.control) +
                                 " instead of " + row.spoken;
            }
            return wrong.join("; ");
        };
        QString wrong = mismatches({
            {run.Main("Label3"), Line(A::StaticText, "Выбор задания")},
            {run.Main("Button1"), Line(A::Button, "Выбор задания")},
            {run.Main("Memo1"), Line(A::EditableText, "Вопрос")},
        });
        QVERIFY2(wrong.isEmpty(), qPrintable("start: " + wrong));
        QCOMPARE(Spoken(run.MenuItem(QStringLiteral("Начать"))), Line(A::MenuItem, "Начать"));
        QCOMPARE(Spoken(run.MenuItem(QStringLiteral("Выход"))), Line(A::MenuItem, "Выход"));

        uitest::Get<QAction>(run.forms.Form1, "N2")->trigger();
        QVERIFY2(run.shell.boxes.empty(), qPrintable(run.shell.TakeTexts().join("; ")));
        wrong = mismatches({
            {run.Main("Memo1"), Line(A::EditableText, "Вопрос") + " value 'Сколько будет 2 + 2?'"},
            {run.Main("Label4"), Line(A::StaticText, "Варианты ответов")},
            {run.Main("SpeedButton1"), Line(A::Button, "три")},
            {run.Main("SpeedButton2"), Line(A::Button, "пять")},
            {run.Main("SpeedButton3"), Line(A::Button, "два")},
            {run.Main("SpeedButton4"), Line(A::Button, "четыре")},
            {run.Main("Label5"), Line(A::StaticText, "Рисунок")},
            {run.Main("Image2"), Line(A::Client, "Рисунок")},
            {&run.forms.Form2(), Line(A::Dialog, "Данные об ученике")},
            {run.Dialog("Label1"), Line(A::StaticText, "Введите ваше имя")},
            {run.Dialog("Edit1"),
             Line(A::EditableText, "Введите ваше имя") + " labelled by 'Введите ваше имя'"},
            // On Linux a combo box's name is its text; its caption comes as its label.
            {run.Dialog("ComboBox1"),
             Line(A::ComboBox, "7кл") + " value '7кл' labelled by 'Класс'"},
            {run.Dialog("Button1"), Line(A::Button, "Далее>>")},
        });
        QVERIFY2(wrong.isEmpty(), qPrintable("question 1, student dialog open: " + wrong));

        uitest::TypeText(run.Dialog("Edit1"), QStringLiteral("Петя"));
        QTest::keyClick(run.Dialog("Edit1"), Qt::Key_Return);
        QTest::mouseClick(run.forms.Form1.AnswerButton(uitest::kWrongButton), Qt::LeftButton);
        QTest::mouseClick(run.forms.Form1.AnswerButton(uitest::kCorrectButton), Qt::LeftButton);
        // "&" marks a shortcut letter and is not read; "&&" is read as one "&".
        QCOMPARE(Spoken(run.Main("SpeedButton4")), Line(A::Button, "Чёрное & белое"));
        QTest::mouseClick(run.forms.Form1.AnswerButton(uitest::kCorrectButton), Qt::LeftButton);
        QVERIFY2(run.shell.boxes.empty(), qPrintable(run.shell.TakeTexts().join("; ")));

        wrong = mismatches({
            {run.Main("Label1"), Line(A::StaticText, "Ваша оценка - 3")},
            {run.Main("Label6"),
             Line(A::StaticText, "Количество вопросов - 3   Количестов ошибок - 1")},
            {run.Main("Label5"), Line(A::StaticText, "Список ошибок")},
            {run.Main("Memo2"),
             Line(A::EditableText, "Список ошибок") + " value 'Сколько будет 2 + 2?\n'"},
            {run.Main("Button2"), Line(A::Button, "Сохранить")},
        });
        QVERIFY2(wrong.isEmpty(), qPrintable("result: " + wrong));
        // The texts are there to read, not to change.
        for (const char* memo : {"Memo1", "Memo2"})
            QVERIFY(run.Of(run.Main(memo))->state().readOnly);
    }

    // A pupil who hears the windows through a screen reader takes a whole test: "Начать" from
    // the menu, the name typed into the field, each question read and its answer pressed by
    // name, the mark read, the result saved.
    void screenReaderTakesTest() {
        Run run;
        std::map<QString, QString> correct;
        for (const Question& q : run.questions) {
            correct[QString::fromStdString(q.text)] =
                QString::fromStdString(q.correct).replace("&&", "&");
        }

        QVERIFY(Press(run.MenuItem(QStringLiteral("Начать"))));
        QTRY_VERIFY(run.forms.Form2().isVisible());
        QAccessibleInterface* name = run.Of(run.Dialog("Edit1"));
        QVERIFY(name->editableTextInterface() != nullptr);
        name->editableTextInterface()->insertText(0, QStringLiteral("Петя"));
        QVERIFY(Press(run.Of(run.Dialog("Button1"))));
        QTRY_VERIFY(!run.forms.Form2().isVisible());
        QVERIFY(run.forms.Form1.isEnabled());

        QAccessibleInterface* questionArea = run.Of(run.Main("Memo1"));
        for (std::size_t asked = 0; asked < run.questions.size(); ++asked) {
            const QString question = questionArea->text(QAccessible::Value);
            QVERIFY2(correct.count(question) == 1, qPrintable(question));
            QAccessibleInterface* answer = nullptr;
            for (int n = 1; n <= 4; ++n) {
                QAccessibleInterface* button = run.Of(run.forms.Form1.AnswerButton(n));
                if (button->text(QAccessible::Name) == correct[question])
                    answer = button;
            }
            QVERIFY2(answer != nullptr, qPrintable(question));
            QVERIFY(Press(answer));
            if (asked + 1 < run.questions.size())
                QTRY_VERIFY(questionArea->text(QAccessible::Value) != question);
        }
        QTRY_COMPARE(run.Of(run.Main("Label1"))->text(QAccessible::Name),
                     QStringLiteral("Ваша оценка - 5"));

        QVERIFY(Press(run.Of(run.Main("Button2"))));
        QTRY_VERIFY(!run.Main("Button2")->isEnabled());
        QVERIFY2(run.shell.boxes.empty(), qPrintable(run.shell.TakeTexts().join("; ")));
        QCOMPARE(uitest::ReadBytes(run.share.ClassFolder(QStringLiteral("7кл")) + "/Петя.txt"),
                 uitest::Cp1251("Ваша оценка - 5\r\n"));
    }
};

UITEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
