// The check's measures against the pupil's real window: the answer buttons' caption room and
// widths, and the question box's text area and line breaks, as TForm1 lays them out.
#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "UiTestKit.h"
#include "layout/Layout.h"
#include "teaching/fit/Fit.h"
#include "ui/Program.h"

namespace {

// The ampersands matter because a button caption treats them as mnemonic marks: "&&" is drawn as
// one "&", and the "&" before "К" is not drawn at all. A measure that counted the raw characters
// would come out too wide for these texts.
const QStringList kAnswers = {
    QStringLiteral("Четыре"),
    QStringLiteral("Ток & напряжение"),
    QStringLiteral("R&&D, &Кот и пёс"),
    QStringLiteral("Очень длинный ответ, который никак не поместится на кнопке ответа"),
    QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"),
};

// These cover a text without forced breaks, one that wraps between words, 300 letters with no
// space to break at, and explicit newlines, where each of the five parts becomes a text block of
// its own.
const QStringList kQuestions = {
    QStringLiteral("Сколько будет 2 + 2?"),
    QStringLiteral("Вопрос, в котором слов так много, что они не поместятся в поле вопроса даже в "
                   "четыре строки, ведь поле вопроса шириной всего 780 точек, а высотой 105, и "
                   "прокрутки в нём нет, так что конец этого вопроса ученик не увидит никогда, как "
                   "бы он ни старался его прочесть до конца, до самой последней строки"),
    QString(300, QChar(u'ж')),
    QStringLiteral("Первая строка\nвторая строка\nтретья\nчетвёртая\nпятая"),
};

}  // namespace

class TaskCheckFitTest : public QObject {
    Q_OBJECT

  private slots:
    void AnswerButtonsMatch() {
        uitest::RecordingShell shell;
        const uitest::Share share;
        ui::Forms forms(shell, share.Settings());
        forms.Form1.ShowFillingScreen();
        // The style and geometry are read from a window already on screen, so that the layout has
        // been applied before anything is measured.
        QVERIFY(QTest::qWaitForWindowExposed(&forms.Form1));
        const teaching::fit::WindowFonts fonts;
        for (int n = 1; n <= 4; ++n) {
            QAbstractButton* button = forms.Form1.AnswerButton(n);
            QStyleOptionButton option;
            option.initFrom(button);
            const QRect caption =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            // The caption room does not depend on the text, so an empty answer is enough to ask
            // for it, and one value has to hold for all four buttons.
            QCOMPARE(fonts.Answer("").room, caption.width());
        }
        QAbstractButton* button = forms.Form1.AnswerButton(1);
        for (const QString& text : kAnswers) {
            button->setText(text);
            // Measured with the button's own font and the mnemonic flag, so a different font or a
            // different reading of "&" in the fit code shows up as another width.
            const int width =
                button->fontMetrics().size(Qt::TextSingleLine | Qt::TextShowMnemonic, text).width();
            QCOMPARE(fonts.Answer(text.toStdString()).width, width);
        }
    }

    void QuestionBoxMatches() {
        uitest::RecordingShell shell;
        const uitest::Share share;
        ui::Forms forms(shell, share.Settings());
        forms.Form1.ShowFillingScreen();
        QVERIFY(QTest::qWaitForWindowExposed(&forms.Form1));
        auto* memo = uitest::Get<QPlainTextEdit>(forms.Form1, "Memo1");
        // Frame and margin are compared first because the line count below starts from
        // kQuestionMargin and would be off if the box used another value.
        QCOMPARE(memo->frameWidth(), teaching::fit::kQuestionFrame);
        QCOMPARE(memo->document()->documentMargin(), qreal(teaching::fit::kQuestionMargin));
        const teaching::fit::WindowFonts fonts;
        for (const QString& text : kQuestions) {
            memo->setPlainText(text);
            // Handles the events queued by the new text before its line layout is read.
            QCoreApplication::processEvents();
            int lines = 0;
            int visible = 0;
            const int height = memo->viewport()->height();
            // Blocks and their lines lie one under another from the top margin down.
            qreal top = teaching::fit::kQuestionMargin;
            for (QTextBlock block = memo->document()->firstBlock(); block.isValid();
                 block = block.next()) {
                QTextLayout* layout = block.layout();
                qreal blockHeight = 0;
                for (int i = 0; i < layout->lineCount(); ++i) {
                    ++lines;
                    const QTextLine line = layout->lineAt(i);
                    // A line counts as visible only when it fits whole: in a viewport 100 high, a
                    // line ending at 100 counts and one ending at 101 does not. line.y() is
                    // relative to its block, hence the added top.
                    if (top + line.y() + line.height() <= height)
                        ++visible;
                    // After the loop this holds the bottom of the block's last line, which is how
                    // far the next block moves down.
                    blockHeight = line.y() + line.height();
                }
                top += blockHeight;
            }
            const auto fit = fonts.Question(text.toStdString());
            QCOMPARE(fit.lines, lines);
            QCOMPARE(fit.visibleLines, visible);
        }
    }
};

// The test class is defined in this .cpp, so the moc output has to be included after it.
UITEST_MAIN(TaskCheckFitTest)
#include "TaskCheckFitTest.moc"
