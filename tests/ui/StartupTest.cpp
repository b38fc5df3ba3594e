// Start-up and the ways the program speaks outside its windows: the error box and its full-stop
// rule, the notice, handlers that fail, the icon, the fonts, the display check.
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <stdexcept>

#include "UiTestKit.h"
#include "layout/Fonts.h"
#include "platform/Errors.h"
#include "ui/Program.h"
#include "ui/ProgramIcon.h"
#include "ui/Shell.h"

namespace {

// An object whose events throw, to reach the application's last net.
class Thrower : public QObject {
  public:
    // Only QEvent::User throws, so the other events an object gets in its life are handled by
    // QObject as usual. lastNet() sends that one type.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User)
            throw platform::EReadError("Stream read error");
        return QObject::event(event);
    }
};

// Runs `answer` on the modal window once it is up; closes it however the answer ends.
void WhenModal(std::function<void(QWidget*)> answer) {
    // The zero timer fires once an event loop runs, so this has to be called before a blocking
    // exec(), whose own loop then runs the answer. Locals that the answer captures by reference
    // must live until exec() returns.
    QTimer::singleShot(0, [answer = std::move(answer)] {
        // The guard is set before the wait because QTRY_VERIFY leaves the lambda when it fails.
        // Without the guard, a failed wait or check could leave the dialog open and exec()
        // blocked. If the answer has already closed the dialog, no modal widget is found and
        // nothing happens.
        const auto close = qScopeGuard([] {
            if (QWidget* open = QApplication::activeModalWidget())
                open->close();
        });
        QTRY_VERIFY(QApplication::activeModalWidget());
        answer(QApplication::activeModalWidget());
    });
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table, and the slot of
// the same name without that ending runs once per row. The error handling tests read texts back
// from a recording shell, while errorBox() and notice() open real modal windows and need a timer
// to answer them. lastNet() also needs the running application to be a ui::Application that
// reports to a RecordingShell.
class StartupTest : public QObject {
    Q_OBJECT

  private slots:
    void fullStop_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const auto row = [](const char* name, const char* text, const char* shown) {
            QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(shown);
        };
        // The rows fit one rule: a full stop is added when the last character's code is above that
        // of the full stop, 0x2E. Letters and digits are above it. The Cyrillic row ends in the
        // UTF-8 byte 0xB0, which would fall below if bytes were compared as signed numbers.
        row("letter", "File not found", "File not found.");
        row("digit", "I/O error 53", "I/O error 53.");
        row("Cyrillic letter", "Ошибка", "Ошибка.");
        // Colon (0x3A) and question mark (0x3F) are also above 0x2E, so they get a full stop
        // although the text already ends in punctuation.
        row("colon", "Путь:", "Путь:.");
        row("question mark", "Что?", "Что?.");
        row("slash, just above the full stop", "a/", "a/.");
        // From here the last character is 0x2E or lower, for example the bracket at 0x29, and the
        // text must come back unchanged.
        row("closing bracket", "Unknown picture file extension (.jpg)",
            "Unknown picture file extension (.jpg)");
        row("full stop", "Stream read error.", "Stream read error.");
        row("exclamation mark", "Стоп!", "Стоп!");
        row("comma", "a,", "a,");
        row("hyphen", "a-", "a-");
        row("double quote", "\"a\"", "\"a\"");
        row("single quote", "'a'", "'a'");
        row("space", "a ", "a ");
        row("empty", "", "");
    }

    void fullStop() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(QString::fromStdString(ui::ErrorBoxText(text.toStdString())), shown);
    }

    // An error ends the handler at the failing step; the box comes after the stack has unwound.
    void failingHandler() {
        uitest::RecordingShell shell;
        bool unwound = false;
        bool unwoundWhenShown = false;
        // The shell calls this while the box is up. The flag is copied at that moment because
        // `unwound` is true after RunHandler in any case; only the copy shows that the destructor
        // ran before the box.
        shell.whileShown = [&](const uitest::Box&) { unwoundWhenShown = unwound; };
        struct Mark {
            bool& flag;
            ~Mark() { flag = true; }
        };
        QStringList steps;
        ui::RunHandler(shell, [&] {
            Mark mark{unwound};
            steps << "before";
            throw platform::EInOutError(platform::code::kFileNotFound);
            steps << "after";
        });
        QCOMPARE(steps, QStringList{"before"});
        QVERIFY(unwoundWhenShown);
        QCOMPARE(shell.TakeTexts(), QStringList{"File not found."});

        // A standard exception is shown by its own text under the full-stop rule, "Сбой" becoming
        // "Сбой.". A thrown int carries no text and gets the general message, and a handler that
        // succeeds shows nothing, so three calls leave two texts.
        ui::RunHandler(shell, [] { throw std::runtime_error("Сбой"); });
        ui::RunHandler(shell, [] { throw 7; });
        ui::RunHandler(shell, [] {});
        QCOMPARE(shell.TakeTexts(), (QStringList{"Сбой.", "Непредвиденная ошибка в программе."}));
    }

    // An error that escapes a handler's own net is shown by the application, which goes on.
    void lastNet() {
        auto* app = dynamic_cast<ui::Application*>(qApp);
        QVERIFY(app);
        // A cast to a reference throws std::bad_cast if the application reports to another kind of
        // shell, so no null check is needed here.
        auto& shell = dynamic_cast<uitest::RecordingShell&>(app->ReportsTo());
        Thrower thrower;
        QEvent event(QEvent::User);
        // sendEvent delivers at once through the application's notify() and does not take
        // ownership, which is why the event can live on the stack. That this call returns at all
        // is part of the test: an exception let through would skip the comparison below.
        QCoreApplication::sendEvent(&thrower, &event);
        QCOMPARE(shell.TakeTexts(), QStringList{"Stream read error."});
    }

    void errorBox() {
        const auto box = ui::MakeErrorBox(QStringLiteral("File access denied."));
        QCOMPARE(box->windowTitle(), QString());
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->text(), QStringLiteral("File access denied."));
        // With Qt's default, AutoText, a message that looks like markup would be rendered as rich
        // text.
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->buttons().first()->text(), QStringLiteral("OK"));
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);

        // The desktop shell shows the box and the notice and waits until each is closed.
        // The timers go with `scope`, so that none fires after this test.
        QStringList shown;
        QObject scope;
        // Must be called before each blocking call, since the timer is served by the event loop
        // that the box runs. `shown` is declared before `scope` and so outlives it, which keeps
        // the captured reference valid for any timer still pending.
        const auto closeWhenShown = [&] {
            QTimer::singleShot(0, &scope, [&] {
                QWidget* modal = QApplication::activeModalWidget();
                if (modal == nullptr) {
                    shown << "nothing shown";
                    return;
                }
                const auto* label = modal->findChild<QLabel*>(QStringLiteral("NoticeText"));
                const auto* message = qobject_cast<QMessageBox*>(modal);
                // The notice is no QMessageBox, so its text is read from the label. The label is
                // used only when the cast to QMessageBox gave null.
                shown << modal->objectName() + ": " + (message ? message->text() : label->text());
                modal->close();
            });
        };
        ui::DesktopShell shell;
        closeWhenShown();
        shell.ErrorBox(QStringLiteral("File access denied."));
        closeWhenShown();
        shell.NoticeBox(QStringLiteral("Укажите файл с заданием!!!"));
        QCOMPARE(shown, (QStringList{"ErrorBox: File access denied.",
                                     "NoticeDialog: Укажите файл с заданием!!!"}));
    }

    void notice_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("Esc") << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }

    // The notice: empty caption, no icon, the text as passed, one centred "OK" that Enter and Esc
    // press; the dialog is centred on the screen and modal for the whole program.
    void notice() {
        QFETCH(int, key);
        QFETCH(int, result);
        const auto dialog = ui::MakeNoticeDialog(QStringLiteral("Укажите файл с заданием!!!"));
        QCOMPARE(dialog->windowTitle(), QString());
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        const auto labels = dialog->findChildren<QLabel*>();
        // findChildren searches all levels, so a separate icon label would make the count two.
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->text(), QStringLiteral("Укажите файл с заданием!!!"));
        QVERIFY(labels.first()->pixmap().isNull());
        const auto buttons = dialog->findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 1);
        QPushButton* ok = buttons.first();
        QCOMPARE(ok->text(), QStringLiteral("OK"));

        QRect okBox;
        QRect dialogBox;
        bool sawOneLine = false;
        // The sizes are taken while the dialog is on screen and before the key is sent, because
        // the key ends exec().
        WhenModal([&](QWidget* shown) {
            dialogBox = shown->geometry();
            // The button's position is mapped to the dialog, as its own geometry is relative to
            // its direct parent.
            okBox = QRect(ok->mapTo(shown, QPoint(0, 0)), ok->size());
            sawOneLine = labels.first()->height() < 2 * labels.first()->fontMetrics().lineSpacing();
            QTest::keyClick(ok, Qt::Key(key));
        });
        QCOMPARE(dialog->exec(), result);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY(qAbs(dialogBox.center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(dialogBox.center().y() - screen.center().y()) <= 1);
        // One pixel of tolerance covers integer rounding: a box from 0 to 99 has its centre at 49,
        // while half its width of 100 is 50.
        QVERIFY(qAbs(okBox.center().x() - dialogBox.width() / 2) <= 1);
        QVERIFY(sawOneLine);
    }

    // A long text wraps at half the screen's width.
    void longNotice() {
        const QString text = QString("слово ").repeated(200);
        const auto dialog = ui::MakeNoticeDialog(text);
        auto* label = dialog->findChild<QLabel*>();
        // The dialog is not shown in this test, so MakeNoticeDialog must already have given the
        // label its final size.
        QVERIFY(label->width() <= QGuiApplication::primaryScreen()->geometry().width() / 2);
        QVERIFY(label->height() > 3 * label->fontMetrics().lineSpacing());
    }

    void icon() {
        const QImage image = ui::ProgramIconImage();
        QCOMPARE(image.size(), QSize(32, 32));
        QCOMPARE(image.format(), QImage::Format_Indexed8);
        // QImage has no four-bit format, so a 16-colour picture is held as Indexed8 with a table
        // of 16 entries.
        QCOMPARE(image.colorCount(), 16);
        QVERIFY(QApplication::windowIcon().availableSizes().contains(QSize(32, 32)));
    }

    void fonts() {
        // QFontInfo reports the font that was really matched, not the one asked for, so this fails
        // where the family cannot be found.
        QCOMPARE(QFontInfo(layout::ProgramFont(11)).family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(QFontInfo(layout::ProgramFont(16, true)).bold(), true);
        // The font names the stand-in alone; the design's family is looked for as the stand-in,
        // and only a machine without the stand-in looks for the design's family in its place.
        const QString design = QStringLiteral("MS Sans Serif");
        const QString standIn = QStringLiteral("Liberation Sans");
        QCOMPARE(layout::ProgramFont(19).families(), QStringList{standIn});
        QCOMPARE(QFont::substitutes(design), QStringList{standIn.toLower()});
        QCOMPARE(QFont::substitutes(standIn), QStringList());
        QFont::removeSubstitutions(design);
        layout::SubstituteFonts(false);
        QCOMPARE(QFont::substitutes(design), QStringList{standIn.toLower()});
        QCOMPARE(QFont::substitutes(standIn), QStringList{design.toLower()});
        // Both entries are cleared and the normal substitution is set up again, so that later
        // tests do not run with the table of the other case.
        QFont::removeSubstitutions(standIn);
        QFont::removeSubstitutions(design);
        layout::SubstituteFonts();
        QCOMPARE(QFont::substitutes(standIn), QStringList());
        QCOMPARE(QFontInfo(layout::ProgramFont(11)).family(), standIn);
        QCOMPARE(QApplication::font().pixelSize(), 11);
    }

    void display_data() {
        QTest::addColumn<QByteArray>("x11");
        QTest::addColumn<QByteArray>("wayland");
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<bool>("named");
        // The first row holds null arrays and the second empty ones that are not null. Neither
        // names a display, while any one filled value is enough.
        QTest::newRow("nothing") << QByteArray() << QByteArray() << QByteArray() << false;
        QTest::newRow("all empty") << QByteArray("") << QByteArray("") << QByteArray("") << false;
        QTest::newRow("X11") << QByteArray(":0") << QByteArray() << QByteArray() << true;
        QTest::newRow("Wayland") << QByteArray() << QByteArray("wayland-0") << QByteArray() << true;
        QTest::newRow("Qt platform")
            << QByteArray() << QByteArray() << QByteArray("offscreen") << true;
    }

    void display() {
        QFETCH(QByteArray, x11);
        QFETCH(QByteArray, wayland);
        QFETCH(QByteArray, platform);
        QFETCH(bool, named);
        // constData() of a null QByteArray points to an empty string, so null has to be passed
        // explicitly or the first two rows would test the same thing.
        const auto arg = [](const QByteArray& v) { return v.isNull() ? nullptr : v.constData(); };
        QCOMPARE(ui::DisplayNamed(arg(x11), arg(wayland), arg(platform)), named);
    }
};

UITEST_MAIN(StartupTest)
#include "StartupTest.moc"
