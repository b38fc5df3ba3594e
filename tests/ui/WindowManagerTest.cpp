// The student dialog under a real window manager: run by openbox-check.sh on Xvfb with openbox,
// on the xcb platform. What the window manager offers for the dialog is read back with xprop.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "UiTestKit.h"
#include "tests/support/QtTestSetup.h"
#include "ui/Program.h"

namespace {

// The value of one property of an X window as xprop prints it ("NAME(TYPE) = value"), or an
// empty text while the window has none.
QString Property(WId window, const char* name) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window), QString::fromLatin1(name)});
    if (!xprop.waitForFinished(10000) || xprop.exitCode() != 0)
        return QString();
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const qsizetype equals = out.indexOf(QStringLiteral(" = "));
    return equals < 0 ? QString() : out.mid(equals + 3);
}

// The main window with a task loaded and the dialog just opened by "Начать".
struct Asking {
    Asking() {
        forms.Form1.ShowFillingScreen();
        const QString task = share.Folder("t") + "/task.txt";
        uitest::WriteBytes(task, uitest::TaskBytes(uitest::PlainQuestions(2)));
        forms.Form1.TestEngine().SetTaskFilePath(uitest::Native(task));
        Open();
    }
    void Open() { uitest::Get<QAction>(forms.Form1, "N2")->trigger(); }

    uitest::RecordingShell shell;
    uitest::Share share;
    ui::Forms forms{shell, share.Settings(), uitest::ZeroDraws()};
};

}  // namespace

class WindowManagerTest : public QObject {
    Q_OBJECT

  private slots:
    // A title bar with the dialog's title, and neither minimise (which would hide the whole
    // program) nor maximise among what the window manager offers.
    void titleBarWithoutMinimiseOrMaximise() {
        Asking a;
        QDialog& dialog = a.forms.Form2();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const WId id = dialog.winId();
        QTRY_VERIFY(!Property(id, "_NET_WM_ALLOWED_ACTIONS").isEmpty());
        const QStringList actions =
            Property(id, "_NET_WM_ALLOWED_ACTIONS").split(QStringLiteral(", "));
        QVERIFY2(actions.contains(QStringLiteral("_NET_WM_ACTION_MOVE")),
                 qPrintable(actions.join(' ')));
        for (const char* refused : {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                    "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_FULLSCREEN"}) {
            QVERIFY2(!actions.contains(QString::fromLatin1(refused)),
                     qPrintable(QString::fromLatin1(refused) + " in " + actions.join(' ')));
        }
        // The Motif hints ask for moving and resizing alone (0x1 functions: 0x2 resize, 0x4 move).
        QCOMPARE(Property(id, "_MOTIF_WM_HINTS").split(QStringLiteral(", ")).mid(0, 2),
                 (QStringList{"0x1", "0x6"}));
        // left, right, top, bottom: the top edge is a title bar.
        const QStringList frame = Property(id, "_NET_FRAME_EXTENTS").split(QStringLiteral(", "));
        QCOMPARE(frame.size(), 4);
        QVERIFY2(frame[2].toInt() > frame[0].toInt(), qPrintable(frame.join(' ')));
        QCOMPARE(Property(id, "_NET_WM_NAME"), QStringLiteral("\"Данные об ученике\""));
        QTRY_COMPARE(dialog.frameGeometry().size(), QSize(356, 103));

        // The same at the next showing.
        QTest::keyClick(a.forms.Form2().findChild<QLineEdit*>("Edit1"), Qt::Key_Return);
        QTRY_VERIFY(!dialog.isVisible());
        a.Open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTRY_VERIFY(!Property(id, "_NET_WM_ALLOWED_ACTIONS").isEmpty());
        QVERIFY(!Property(id, "_NET_WM_ALLOWED_ACTIONS").contains(QStringLiteral("MINIMIZE")));
    }

    // Esc while the class box has the focus: at the next showing the name box has the focus.
    void nameBoxHasTheFocusAgain() {
        Asking a;
        QDialog& dialog = a.forms.Form2();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* klass = dialog.findChild<QComboBox*>("ComboBox1");
        klass->setFocus();
        QTRY_VERIFY(klass->hasFocus());
        QTest::keyClick(klass->lineEdit(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog.isVisible());
        a.Open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The control that has the focus whenever the dialog is the active window.
        QCOMPARE(dialog.focusWidget(), dialog.findChild<QWidget*>("Edit1"));
    }
};

int main(int argc, char** argv) {
    testsupport::QtTestOptions options;
    options.platform = "xcb";
    testsupport::QtTestSetup setup(options);
    uitest::RecordingShell lastNet;
    ui::Application app(argc, argv, lastNet);
    ui::PrepareApplication(app);
    WindowManagerTest tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "WindowManagerTest.moc"
