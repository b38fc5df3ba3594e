// The main window's frames, pixel for pixel against pictures taken of them and kept beside this
// file (frames/*.png): the first frame at start-up, the question with the student dialog over it,
// the question once the pupil has given a name, and the result. Start-up work that is left out
// or put off (fonts asked for by the installed name, labels that are sized at their first caption)
// must leave every pixel where it was. A frame that differs is written next to the build's
// test output, with the count of differing pixels in the message.
#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "UiTestKit.h"
#include "ui/Program.h"

namespace {

QImage Frame(QWidget& window) {
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Compares the frame with frames/<name>.png; on a difference writes it as <name>.actual.png and
// gives back what differs (empty when every pixel is the same).
QString CompareFrame(QWidget& window, const char* name) {
    const QImage actual = Frame(window);
    const QString expectedPath =
        QStringLiteral(SCHOOLTEST_FRAMES_DIR "/%1.png").arg(QString::fromLatin1(name));
    const QString actualPath = QDir::current().filePath(QStringLiteral("%1.actual.png").arg(name));
    const QImage expected = QImage(expectedPath).convertToFormat(QImage::Format_RGB32);
    long differing = 0;
    if (!expected.isNull() && expected.size() == actual.size()) {
        for (int y = 0; y < actual.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
            const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
            for (int x = 0; x < actual.width(); ++x)
                differing += a[x] != e[x];
        }
        if (differing == 0)
            return {};
    }
    actual.save(actualPath);
    if (expected.isNull())
        return QStringLiteral("no picture %1; this frame is in %2\n").arg(expectedPath, actualPath);
    return QStringLiteral("%1 pixels differ from %2; this frame is in %3\n")
        .arg(differing)
        .arg(expectedPath, actualPath);
}

}  // namespace

class FrameTest : public QObject {
    Q_OBJECT

  private slots:
    void frames() {
        uitest::RecordingShell shell;
        uitest::Share share;
        ui::Forms forms{shell, share.Settings(), uitest::ZeroDraws()};
        QString differences;
        forms.Form1.ShowFillingScreen();
        QVERIFY(QTest::qWaitForWindowExposed(&forms.Form1));
        differences += CompareFrame(forms.Form1, "start");

        std::vector<uitest::Question> questions = uitest::PlainQuestions(2);
        questions[0].text = "Сколько будет дважды два?";
        questions[0].correct = "Четыре";
        const QString path = share.Folder(QStringLiteral("tasks")) + "/task.txt";
        uitest::WriteBytes(path, uitest::TaskBytes(questions));
        forms.Form1.TestEngine().SetTaskFilePath(uitest::Native(path));
        uitest::Get<QAction>(forms.Form1, "N2")->trigger();
        QTRY_VERIFY(forms.Form2().isVisible());
        differences += CompareFrame(forms.Form1, "dialog");

        auto* edit = uitest::Get<QLineEdit>(forms.Form2(), "Edit1");
        uitest::TypeText(edit, QStringLiteral("Ученик"));
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_VERIFY(!forms.Form2().isVisible());
        QTRY_VERIFY(forms.Form1.isEnabled());
        differences += CompareFrame(forms.Form1, "question");

        QTest::mouseClick(forms.Form1.AnswerButton(uitest::kWrongButton), Qt::LeftButton);
        QTest::mouseClick(forms.Form1.AnswerButton(uitest::kCorrectButton), Qt::LeftButton);
        differences += CompareFrame(forms.Form1, "result");
        QVERIFY(shell.boxes.empty());
        QVERIFY2(differences.isEmpty(), qPrintable(differences));
    }
};

UITEST_MAIN(FrameTest)
#include "FrameTest.moc"
